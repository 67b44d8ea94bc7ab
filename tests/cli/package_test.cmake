# cmake -DBUILD_DIR=<build> -DOUT=<dir> -DCPACK=<cpack> -DDPKG_DEB=<dpkg-deb> -P package_test.cmake
# Builds the Debian package as the README says (cpack -G DEB in the build
# folder) and checks what it holds, what it depends on, and that the program
# in it runs and finds its window module.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" -G DEB -B "${OUT}" WORKING_DIRECTORY "${BUILD_DIR}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack -G DEB failed (${result}):\n${output}\n${errors}")
endif()
file(GLOB debs "${OUT}/msgscout_*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} packages named msgscout_*.deb in ${OUT}: ${debs}")
endif()

execute_process(COMMAND "${DPKG_DEB}" -c ${debs} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -c ${debs} failed")
endif()
foreach(path IN ITEMS
        usr/bin/msgscout
        usr/lib/msgscout/msgscout-window.so
        usr/share/man/man1/msgscout.1
        usr/share/applications/msgscout.desktop
        usr/share/icons/hicolor/scalable/apps/msgscout.svg
        usr/share/icons/hicolor/16x16/apps/msgscout.png
        usr/share/icons/hicolor/256x256/apps/msgscout.png
        usr/share/bash-completion/completions/msgscout
        usr/share/zsh/site-functions/_msgscout
        usr/share/fish/vendor_completions.d/msgscout.fish
        usr/share/doc/msgscout/copyright)
    string(FIND "${listing}" " ./${path}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package lacks /${path}:\n${listing}")
    endif()
endforeach()
# Nothing outside /usr: no build paths, no files of the build tree.
string(REGEX MATCHALL " \\./[^\n]*" entries "${listing}")
foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^ \\./(usr/.*)?$")
        message(FATAL_ERROR "the package installs outside /usr: ${entry}")
    endif()
endforeach()

# Its dependencies come from the binaries: Qt's libraries among them.
execute_process(COMMAND "${DPKG_DEB}" -f ${debs} Package Depends OUTPUT_VARIABLE fields)
foreach(needed IN ITEMS "Package: msgscout" "libqt6widgets6" "libqt6gui6" "libqt6core6" "libstdc++6" "libc6")
    string(FIND "${fields}" "${needed}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package's control lacks ${needed}:\n${fields}")
    endif()
endforeach()

# The program as the package installs it runs, and finds the module beside it:
# without a display it gets as far as the module's own answer.
set(root "${OUT}/root")
execute_process(COMMAND "${DPKG_DEB}" -x ${debs} "${root}" RESULT_VARIABLE result)
execute_process(COMMAND "${root}/usr/bin/msgscout" --version RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^msgscout [0-9]+\\.[0-9]+" OR NOT version MATCHES "License MIT")
    message(FATAL_ERROR "the packaged msgscout --version: ${result}: ${version}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
        "${root}/usr/bin/msgscout"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT errors MATCHES "^msgscout: cannot open a window: no display")
    message(FATAL_ERROR "the packaged msgscout without a display (${result}): ${errors}")
endif()
file(REMOVE_RECURSE "${OUT}")
