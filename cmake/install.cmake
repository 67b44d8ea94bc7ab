# What `cmake --install` puts where: the program and its window module, its menu
# entry, its icons and its manual page, at the places a Linux desktop looks for them.
include(GNUInstallDirs)

install(TARGETS msgscout RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window module, where the program looks for it from its own folder.
install(TARGETS msgscout_window_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/msgscout)
install(FILES ${PROJECT_SOURCE_DIR}/res/msgscout.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The theme takes the scalable SVG and the PNGs at 16 to 256 pixels (all drawn
# by res/make_icon.py); the window's own 32 x 32 icon in its .ico form stays
# beside the program's other data, since no icon theme reads .ico files.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/icons/hicolor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/res/msgscout.ico
    DESTINATION ${CMAKE_INSTALL_DATADIR}/msgscout)
install(FILES ${PROJECT_SOURCE_DIR}/res/msgscout.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
