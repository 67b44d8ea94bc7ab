# What `cmake --install` puts where: the program and its window module, its menu
# entry, its icons, its manual page and its shell completions, at the places a
# Linux desktop and the shells look for them.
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
# Each shell's completion where that shell (bash-completion, zsh's fpath, fish)
# looks for the completions of installed programs.
install(FILES ${PROJECT_SOURCE_DIR}/res/completions/msgscout.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME msgscout)
install(FILES ${PROJECT_SOURCE_DIR}/res/completions/_msgscout
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${PROJECT_SOURCE_DIR}/res/completions/msgscout.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# The licence, where Debian keeps each package's (share/doc/msgscout/copyright).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
