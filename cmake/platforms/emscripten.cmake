# The browser, through Debian's emscripten: POSIX files on emscripten's
# in-memory file system (the page writes what it fetched there) and the
# page's own answers for the rest. The libraries come from
# tools/web/build_deps.sh (build-web/deps), linked statically (the preset
# passes --static to pkg-config). tools/make_web.sh makes the site.
set(palvo_os_dir ${PROJECT_SOURCE_DIR}/platform/os)
target_sources(palvo_platform PRIVATE
  ${palvo_os_dir}/posix/files.cpp
  ${palvo_os_dir}/web/process.cpp
  ${palvo_os_dir}/web/page.cpp
)
# Link options for whatever links the platform (the game):
# - the page (platform/os/web/page) writes files with FS and holds the run
#   until the title's files are in;
# - memory grows as the pictures decode;
# - SDL's audio calls two of emscripten's library functions, which its
#   own SDL port asks for and a library built apart cannot (in a response
#   file: their names start with a $, which no shell quoting keeps whole);
# - no shell of emscripten's: the page is our own.
target_link_options(palvo_platform INTERFACE
  -sENVIRONMENT=web
  @${palvo_os_dir}/web/sdl_library_funcs.rsp
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency
)
