# Run by cpack on the staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS):
# what dh_strip and dh_compress would do for a package built the Debian way.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY})

# Binaries without symbols, and without the sections that only say which
# compiler made them.
file(GLOB programs ${root}/usr/games/*)
foreach(program IN LISTS programs)
  file(READ ${program} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${CPACK_PALVO_STRIP} --remove-section=.comment
                            --remove-section=.note ${program}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

# Man pages and the changelog gzipped, without a name or time stamp so the
# same sources give the same package.
file(GLOB_RECURSE docs ${root}/usr/share/man/*)
list(APPEND docs ${root}/usr/share/doc/palvo-puzzle/changelog)
foreach(doc IN LISTS docs)
  if(EXISTS ${doc} AND NOT doc MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf ${doc} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
