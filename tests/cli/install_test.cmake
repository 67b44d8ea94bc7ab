# cmake -DBUILD_DIR=<build> -DSTAGING=<dir> -P install_test.cmake
# Installs the build into STAGING as the README says (stripped) and checks every
# file a desktop needs.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${STAGING}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGING}" --strip
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}\n${errors}")
endif()

set(binary "${STAGING}/bin/msgscout")
set(module "${STAGING}/lib/msgscout/msgscout-window.so")
set(desktop "${STAGING}/share/applications/msgscout.desktop")
set(icons "${STAGING}/share/icons/hicolor")
set(svg "${icons}/scalable/apps/msgscout.svg")
set(ico "${STAGING}/share/msgscout/msgscout.ico")
set(manual "${STAGING}/share/man/man1/msgscout.1")
set(completionsAndLicence "${STAGING}/share/bash-completion/completions/msgscout"
    "${STAGING}/share/zsh/site-functions/_msgscout" "${STAGING}/share/fish/vendor_completions.d/msgscout.fish"
    "${STAGING}/share/doc/msgscout/copyright")
set(sizes 16 24 32 48 64 128 256)
set(pngs "")
foreach(size IN LISTS sizes)
    list(APPEND pngs "${icons}/${size}x${size}/apps/msgscout.png")
endforeach()
foreach(path IN ITEMS "${binary}" "${module}" "${desktop}" "${svg}" ${pngs} "${ico}" "${manual}" ${completionsAndLicence})
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

# The installed program runs on its own.
execute_process(COMMAND "${binary}" --version
    RESULT_VARIABLE result OUTPUT_VARIABLE version ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT version MATCHES "^msgscout [0-9]+\\.[0-9]+")
    message(FATAL_ERROR "installed msgscout --version: ${result}: ${version}${errors}")
endif()

# The installed program finds its window module: without a display it gets as
# far as the module's own answer.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
        "${binary}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT errors MATCHES "^msgscout: cannot open a window: no display")
    message(FATAL_ERROR "installed msgscout without a display (${result}): ${errors}")
endif()

# The menu entry starts that program and names the themed icon.
file(STRINGS "${desktop}" entry)
foreach(line IN ITEMS "[Desktop Entry]" "Type=Application" "Exec=msgscout" "Icon=msgscout" "Terminal=false")
    if(NOT line IN_LIST entry)
        message(FATAL_ERROR "${desktop} lacks the line ${line}")
    endif()
endforeach()

# Each PNG in the folder of its size, its header saying that size.
foreach(size IN LISTS sizes)
    set(png "${icons}/${size}x${size}/apps/msgscout.png")
    file(READ "${png}" signature LIMIT 8 HEX)
    file(READ "${png}" dimensions OFFSET 16 LIMIT 8 HEX)
    math(EXPR side "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${side}" 2 -1 side)
    string(LENGTH "${side}" digits)
    math(EXPR pad "8 - ${digits}")
    string(REPEAT "0" ${pad} zeros)
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL "${zeros}${side}${zeros}${side}")
        message(FATAL_ERROR "${png} is not a ${size} x ${size} PNG (${signature}, ${dimensions})")
    endif()
endforeach()

# The scalable icon is an SVG drawing on the 32-unit grid of the window's icon.
file(READ "${svg}" drawing)
if(NOT drawing MATCHES "<svg [^>]*xmlns=\"http://www.w3.org/2000/svg\"" OR NOT drawing MATCHES "viewBox=\"0 0 32 32\""
   OR NOT drawing MATCHES "</svg>")
    message(FATAL_ERROR "${svg} is not an SVG drawing")
endif()

# An icon file with a 32 x 32 image among its images.
file(READ "${ico}" header LIMIT 6 HEX)
if(NOT header MATCHES "^00000100")
    message(FATAL_ERROR "${ico} is not an icon file (${header})")
endif()
string(SUBSTRING "${header}" 8 2 countLow)
string(SUBSTRING "${header}" 10 2 countHigh)
math(EXPR count "0x${countHigh}${countLow}")
set(found32 FALSE)
if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        math(EXPR offset "6 + 16 * ${i}")
        file(READ "${ico}" dimensions OFFSET ${offset} LIMIT 2 HEX)
        if(dimensions STREQUAL "2020")
            set(found32 TRUE)
        endif()
    endforeach()
endif()
if(NOT found32)
    message(FATAL_ERROR "${ico} holds no 32 x 32 image")
endif()

# The manual page formats without a warning, where groff is at hand.
find_program(GROFF groff)
if(GROFF)
    execute_process(COMMAND "${GROFF}" -man -ww -z "${manual}"
        RESULT_VARIABLE result ERROR_VARIABLE warnings)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
        message(FATAL_ERROR "${manual}: groff says:\n${warnings}")
    endif()
endif()
file(READ "${manual}" page)
foreach(topic IN ITEMS "msgscout.jnk" "INCLUDE" "TraceEnabled" "AFX.INI" "\\-\\-list" "EXIT STATUS")
    string(FIND "${page}" "${topic}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${manual} does not mention ${topic}")
    endif()
endforeach()
