# `cpack -G DEB` from the build folder: a Debian package of what
# cmake/install.cmake installs, under /usr. Its dependencies are worked out
# from the binaries by dpkg-shlibdeps (package dpkg-dev), so the Qt libraries
# the window module links come in with it and the program needs nothing else.
set(CPACK_PACKAGE_NAME msgscout)
set(CPACK_PACKAGE_VENDOR "The MSGSCOUT developers")
set(CPACK_PACKAGE_CONTACT "The MSGSCOUT developers <msgscout@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "looks up window messages in windows.h")
set(CPACK_PACKAGE_DESCRIPTION
    "For programmers who maintain and port 16- and 32-bit Windows code: type a
window-message number and it shows the name windows.h gives it, beside a
sorted list of every WM_ message; a command line answers the same questions
and wider ones over every header windows.h includes.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # msgscout_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt draws no text without a font; a desktop has one, a bare machine may not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
include(CPack)
