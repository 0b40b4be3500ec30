# CMake toolchain for 64-bit Windows with Debian's mingw-w64.
# The -posix compilers, because the win32-threads ones in Debian 12 (GCC 12)
# have no std::thread, std::mutex or std::condition_variable.
# Libraries are looked up only in mingw-w64's own tree and in the
# cross-built prefix (PALVO_WINDOWS_DEPS, default build-windows/deps).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT PALVO_WINDOWS_DEPS)
  if(DEFINED ENV{PALVO_WINDOWS_DEPS})
    set(PALVO_WINDOWS_DEPS "$ENV{PALVO_WINDOWS_DEPS}")
  else()
    get_filename_component(PALVO_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../../build-windows/deps" ABSOLUTE)
  endif()
endif()
# try_compile projects read this file again without the cache.
set(ENV{PALVO_WINDOWS_DEPS} "${PALVO_WINDOWS_DEPS}")

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} "${PALVO_WINDOWS_DEPS}")
list(APPEND CMAKE_PREFIX_PATH "${PALVO_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees only the cross-built .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${PALVO_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
