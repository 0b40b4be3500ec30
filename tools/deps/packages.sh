# The Debian packages of each part beyond the Linux game, in one place:
# tools/setup.sh installs them all at once for ./test.sh (one apt-get
# update), and each part's own script installs its list when run alone.
# shellcheck disable=SC2034  # read by the scripts that source this file

# The -posix compilers: the win32-threads ones of GCC 12 lack std::thread and
# std::mutex, which the game and googletest's users need.
windows_build_packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake ninja-build make
  pkg-config dpkg-dev xz-utils bzip2)
windows_run_packages=(wine wine64)
# The packages carry the IPAGothic of Debian's package, as it is.
windows_package_packages=(nsis zip fonts-ipafont-gothic)

web_build_packages=(emscripten nodejs cmake ninja-build make pkg-config dpkg-dev xz-utils bzip2)
# The browser and the DevTools client are Debian's; ImageMagick reads the
# screenshots, as for the desktop tests.
web_test_packages=(chromium python3-websocket imagemagick)
