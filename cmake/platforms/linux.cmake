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
# Xlib and libwayland for what SDL does not offer; SDL loads the same
# libraries anyway.
pkg_check_modules(PALVO_X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(PALVO_WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(PALVO_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
find_package(Threads REQUIRED)
target_link_libraries(palvo_platform PRIVATE PkgConfig::PALVO_X11 PkgConfig::PALVO_WAYLAND
  PkgConfig::PALVO_FONTCONFIG Threads::Threads ${CMAKE_DL_LIBS})

# xdg-activation-v1, for the relaunch: its client glue, made from the
# protocol's XML (wayland-protocols) by wayland-scanner. The C tables are
# built as C++, after the header whose declarations give them their
# linkage: the project's compile options (a fuzzer's) are for its C++
# compiler.
pkg_get_variable(palvo_wayland_scanner wayland-scanner wayland_scanner)
pkg_get_variable(palvo_wayland_protocols wayland-protocols pkgdatadir)
set(palvo_activation_xml ${palvo_wayland_protocols}/staging/xdg-activation/xdg-activation-v1.xml)
if(NOT palvo_wayland_scanner OR NOT EXISTS "${palvo_activation_xml}")
  message(FATAL_ERROR "No wayland-scanner or no xdg-activation-v1.xml (Debian packages libwayland-dev, wayland-protocols)")
endif()
set(palvo_glue ${CMAKE_CURRENT_BINARY_DIR}/wayland)
add_custom_command(
  OUTPUT ${palvo_glue}/xdg-activation-v1-client-protocol.h ${palvo_glue}/xdg-activation-v1-protocol.c
  COMMAND ${CMAKE_COMMAND} -E make_directory ${palvo_glue}
  COMMAND ${palvo_wayland_scanner} client-header ${palvo_activation_xml} ${palvo_glue}/xdg-activation-v1-client-protocol.h
  COMMAND ${palvo_wayland_scanner} private-code ${palvo_activation_xml} ${palvo_glue}/xdg-activation-v1-protocol.c
  DEPENDS ${palvo_activation_xml})
# (Their hidden visibility, which the header's declarations lack, is
# nothing to an executable.)
file(WRITE ${palvo_glue}/xdg-activation-v1-protocol.cpp
  "#include \"xdg-activation-v1-client-protocol.h\"\n"
  "#pragma GCC diagnostic ignored \"-Wattributes\"\n"
  "#include \"xdg-activation-v1-protocol.c\"\n")
set_source_files_properties(${palvo_glue}/xdg-activation-v1-protocol.c PROPERTIES HEADER_FILE_ONLY TRUE)
target_sources(palvo_platform PRIVATE ${palvo_glue}/xdg-activation-v1-client-protocol.h
  ${palvo_glue}/xdg-activation-v1-protocol.c ${palvo_glue}/xdg-activation-v1-protocol.cpp)
target_include_directories(palvo_platform PRIVATE ${palvo_glue})
