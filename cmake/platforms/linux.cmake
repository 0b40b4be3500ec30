# Linux: the POSIX backend shared with other Unix-like systems, and the
# desktop's own (X11 or Wayland, whichever the session runs; fontconfig).
# Included from platform/CMakeLists.txt once palvo_platform exists.
set(palvo_os_dir ${PROJECT_SOURCE_DIR}/platform/os)
target_sources(palvo_platform PRIVATE
  ${palvo_os_dir}/posix/process.cpp
  ${palvo_os_dir}/posix/files.cpp
  ${palvo_os_dir}/linux/lock.cpp
  ${palvo_os_dir}/linux/session.cpp
  ${palvo_os_dir}/linux/font.cpp
  ${palvo_os_dir}/linux/x11.cpp
  ${palvo_os_dir}/linux/wayland.cpp
)
# Xlib for what SDL does not offer; SDL loads the same library anyway.
pkg_check_modules(PALVO_X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(PALVO_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
find_package(Threads REQUIRED)
target_link_libraries(palvo_platform PRIVATE PkgConfig::PALVO_X11 PkgConfig::PALVO_FONTCONFIG
  Threads::Threads ${CMAKE_DL_LIBS})
