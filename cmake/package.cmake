# The Debian package, made by CPack from whatever `cmake --install` puts in
# place, so a folder with its own install rules goes in too.
# tools/make_deb.sh makes it in one step: a release build with Debian's
# hardening flags and PALVO_PACKAGE=ON, then cpack.
if(NOT PALVO_PACKAGE)
  return()
endif()

# The changelog names the version it describes; a release must add its entry.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/changelog palvo_changelog_top LIMIT_COUNT 1)
string(REPLACE "." "\\." palvo_version_re ${PROJECT_VERSION})
if(NOT palvo_changelog_top MATCHES "^palvo-puzzle \\(${palvo_version_re}\\) ")
  message(FATAL_ERROR "data/changelog: the first entry is not for ${PROJECT_VERSION}; add one for this version")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME palvo-puzzle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# No address of the project's own exists yet: .invalid can never deliver.
set(PALVO_DEB_MAINTAINER "The PALVO puzzle developers <maintainers@palvo.invalid>"
    CACHE STRING "The package's Maintainer field")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PALVO_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "4 x 4 sliding picture puzzle")
set(CPACK_PACKAGE_DESCRIPTION
"Pick one of six pictures; its tiles are scrambled and the bottom-right one is
taken away, leaving a gap. Click a tile next to the gap to slide it in, and put
every tile back in its place before the four-minute countdown runs out. Hold
the hint button to see the whole picture. Your own pictures can replace the
game's.")
# The libraries come from the binary (dpkg-shlibdeps); the text needs a
# Japanese gothic font, and palvo-puzzle-picture is a python3-pil script.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-japanese-gothic, python3, python3-pil")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Strips the binaries and compresses man pages and the changelog as Debian
# wants them, whoever installed them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
set(CPACK_PALVO_STRIP ${CMAKE_STRIP})
include(CPack)
