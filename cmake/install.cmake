# Installs like any Linux game: the binary, the assets in a data folder, a
# desktop entry, AppStream metadata, a man page and the icons. The game finds
# its data folder relative to its own binary, so any prefix works.
include(GNUInstallDirs)

# Names the desktop entry, the metainfo and the icons; tools/assets/icons.py
# has the same.
set(PALVO_APP_ID org.palvo.puzzle)

# The Debian package puts a game where Debian's games go, under /usr
# whatever the build's own prefix.
if(PALVO_PACKAGE)
  set(palvo_prefix /usr)
  set(palvo_bindir games)
  set(palvo_datadir share/games/palvo-puzzle)
else()
  set(palvo_prefix ${CMAKE_INSTALL_PREFIX})
  set(palvo_bindir ${CMAKE_INSTALL_BINDIR})
  set(palvo_datadir ${CMAKE_INSTALL_DATADIR}/palvo-puzzle)
endif()
set(PALVO_INSTALL_BINDIR ${palvo_bindir} CACHE STRING
    "Where the game is installed, relative to the prefix")
set(PALVO_INSTALL_DATADIR ${palvo_datadir} CACHE STRING
    "The folder that holds sozai/, relative to the prefix")
foreach(dir PALVO_INSTALL_BINDIR PALVO_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix, so a moved install still finds its data")
  endif()
endforeach()

# The lookup needs the data folder as seen from the binary's folder.
file(RELATIVE_PATH palvo_data_from_bindir
     /prefix/${PALVO_INSTALL_BINDIR} /prefix/${PALVO_INSTALL_DATADIR})
target_compile_definitions(palvo_platform PRIVATE
  "PALVO_DATA_FROM_BINDIR=\"${palvo_data_from_bindir}\"")

install(TARGETS palvo-puzzle RUNTIME DESTINATION ${PALVO_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sozai/
        DESTINATION ${PALVO_INSTALL_DATADIR}/sozai)
install(FILES ${PROJECT_SOURCE_DIR}/data/${PALVO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/icons/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The release in the metainfo and the man page's header follow project().
set(PALVO_SOZAI_DIR ${palvo_prefix}/${PALVO_INSTALL_DATADIR}/sozai)
configure_file(${PROJECT_SOURCE_DIR}/data/${PALVO_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${PALVO_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/palvo-puzzle.6.in
               ${PROJECT_BINARY_DIR}/palvo-puzzle.6 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${PALVO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_BINARY_DIR}/palvo-puzzle.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${PROJECT_SOURCE_DIR}/data/changelog
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/palvo-puzzle)
