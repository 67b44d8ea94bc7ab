# What `cmake --install` puts where: the program, its menu entry, its icon and
# its manual page, at the places a Linux desktop looks for them.
include(GNUInstallDirs)

install(TARGETS msgscout RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/res/msgscout.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The theme takes the PNG; the 32 x 32 icon in its own .ico form stays beside
# the program's other data, since no icon theme reads .ico files.
install(FILES ${PROJECT_SOURCE_DIR}/res/msgscout.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES ${PROJECT_SOURCE_DIR}/res/msgscout.ico
    DESTINATION ${CMAKE_INSTALL_DATADIR}/msgscout)
install(FILES ${PROJECT_SOURCE_DIR}/res/msgscout.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
