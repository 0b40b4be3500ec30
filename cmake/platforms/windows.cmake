# Windows, cross-built with mingw-w64 (preset windows): the Windows backend,
# every library linked in statically (the .exe needs no DLL but Windows'
# own), and the .exe's icon, version and manifest.
# Included from platform/CMakeLists.txt once palvo_platform exists.
set(palvo_os_dir ${PROJECT_SOURCE_DIR}/platform/os)
target_sources(palvo_platform PRIVATE
  ${palvo_os_dir}/windows/process.cpp
  ${palvo_os_dir}/windows/files.cpp
  ${palvo_os_dir}/windows/lock.cpp
  ${palvo_os_dir}/windows/desktop.cpp
  ${palvo_os_dir}/windows/font.cpp
)
# UTF-16 W calls throughout; windows.h without its min/max macros.
target_compile_definitions(palvo_platform PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
  _WIN32_WINNT=0x0601
  # The sozai\ beside the .exe is the installed one.
  PALVO_DATA_FROM_BINDIR=".")

# The static flags of the cross-built libraries (pkg-config --static), after
# the platform's own objects on every link line.
pkg_check_modules(PALVO_WIN_LIBS REQUIRED sdl2 SDL2_ttf libpng libmpg123 zlib)
target_link_libraries(palvo_platform PUBLIC ${PALVO_WIN_LIBS_STATIC_LDFLAGS})
# libstdc++, libgcc and winpthread too; -mwindows comes with sdl2: a GUI
# program, with no console window of its own.
# A release .exe without its symbol table: a third smaller.
target_link_options(palvo_platform INTERFACE -static -mwindows $<$<CONFIG:Release>:-s>)

# The resources go into the game's .exe only (a static library would drop
# them, as nothing refers to them).
set(palvo_win_data ${PROJECT_SOURCE_DIR}/data/windows)
set(PALVO_ICON ${palvo_win_data}/palvo-puzzle.ico)
set(PALVO_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/palvo-puzzle.manifest)
set(PALVO_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(PALVO_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
configure_file(${palvo_win_data}/palvo-puzzle.manifest ${PALVO_MANIFEST} @ONLY)
configure_file(${palvo_win_data}/palvo-puzzle.rc.in ${CMAKE_CURRENT_BINARY_DIR}/palvo-puzzle.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/palvo-puzzle.rc PROPERTIES
  OBJECT_DEPENDS "${PALVO_ICON};${PALVO_MANIFEST}")
target_sources(palvo_platform INTERFACE
  $<$<STREQUAL:$<TARGET_PROPERTY:NAME>,palvo-puzzle>:${CMAKE_CURRENT_BINARY_DIR}/palvo-puzzle.rc>)
