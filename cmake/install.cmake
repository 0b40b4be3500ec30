# Installs like any Linux game: the binary in bin/, the assets in
# share/palvo-puzzle/sozai/, a desktop entry and a hicolor icon. The game
# looks for share/palvo-puzzle beside its own bin/ folder, so any prefix works.
include(GNUInstallDirs)

install(TARGETS palvo-puzzle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sozai/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/palvo-puzzle/sozai)
install(FILES ${PROJECT_SOURCE_DIR}/data/palvo-puzzle.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The icon comes from the asset generator; a tree without it still installs.
install(FILES ${PROJECT_SOURCE_DIR}/data/palvo-puzzle.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        OPTIONAL)
