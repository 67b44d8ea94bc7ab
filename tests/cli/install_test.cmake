# cmake -DBUILD_DIR=<build> -DSTAGING=<dir> -P install_test.cmake
# Installs the build into STAGING and checks every file a desktop needs.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${STAGING}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGING}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}\n${errors}")
endif()

set(binary "${STAGING}/bin/msgscout")
set(desktop "${STAGING}/share/applications/msgscout.desktop")
set(png "${STAGING}/share/icons/hicolor/32x32/apps/msgscout.png")
set(ico "${STAGING}/share/msgscout/msgscout.ico")
set(manual "${STAGING}/share/man/man1/msgscout.1")
foreach(path IN ITEMS "${binary}" "${desktop}" "${png}" "${ico}" "${manual}")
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

# The menu entry starts that program and names the themed icon.
file(STRINGS "${desktop}" entry)
foreach(line IN ITEMS "[Desktop Entry]" "Type=Application" "Exec=msgscout" "Icon=msgscout" "Terminal=false")
    if(NOT line IN_LIST entry)
        message(FATAL_ERROR "${desktop} lacks the line ${line}")
    endif()
endforeach()

# A PNG whose header says 32 x 32.
file(READ "${png}" signature LIMIT 8 HEX)
file(READ "${png}" size OFFSET 16 LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT size STREQUAL "0000002000000020")
    message(FATAL_ERROR "${png} is not a 32 x 32 PNG (${signature}, ${size})")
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
