# The browser tree (emscripten) builds only the platform suites that mean
# something in a browser, and runs them under node (label web): drawing,
# pictures, text, frame pacing and the clock on SDL's offscreen video
# driver, as in build/. Not here: input and sound, which need a page (its
# listeners, Web Audio) and are tested in Chromium (test_web.py), and what
# a page does not have (processes, signals, the lock file).
# Included from tests/web/CMakeLists.txt.
set(node_dir ${CMAKE_CURRENT_LIST_DIR})
# A program that runs under node, on emscripten's in-memory files as in a
# page, with SDL's and GoogleTest's settings from the environment
# (node_env.js) and its exit status. These follow the libraries on the link
# line, after the platform's options for a page, so they win.
set(node_link -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
  -sWASM_ASYNC_COMPILATION=0 --pre-js ${node_dir}/node_env.js)

add_library(palvo_node_support STATIC ${PROJECT_SOURCE_DIR}/tests/support/png_writer.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/files.cpp ${PROJECT_SOURCE_DIR}/tests/support/processes.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/sdl_hand.cpp
  ${node_dir}/no_inflate_count.cpp)
target_include_directories(palvo_node_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(palvo_node_support PUBLIC PkgConfig::SDL GTest::gtest)

# palvo_node_test(NAME SOURCE FILTER [FILES file@path...]): one suite as
# the test node.NAME, with the cases of FILTER (GoogleTest's syntax) and the
# files a page would have put at those paths.
# run.sh builds palvo_node_tests, all of them, and not the game: the site
# has its own, from tools/make_web.sh.
add_custom_target(palvo_node_tests)
function(palvo_node_test name source filter)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  add_executable(node_${name} ${PROJECT_SOURCE_DIR}/tests/platform/${source})
  add_dependencies(palvo_node_tests node_${name})
  target_link_libraries(node_${name} PRIVATE palvo_platform palvo_node_support GTest::gtest_main
    ${node_link})
  foreach(file ${ARG_FILES})
    target_link_options(node_${name} PRIVATE "SHELL:--embed-file ${file}")
  endforeach()
  add_test(NAME node.${name}
           COMMAND ${NODE_JS_EXECUTABLE} $<TARGET_FILE:node_${name}> --gtest_filter=${filter})
  set_tests_properties(node.${name} PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    LABELS web TIMEOUT 120)
endfunction()

# Left out of each: the desktop's own (GDK_SCALE, the player's picture
# folders, the lock file and processes), and the count of zlib's work, whose
# wrapper needs a shared zlib to call on to.
palvo_node_test(platform_image image_test.cpp "*:-FractionalScaleTest.*:*NeverInflated*")
# The font where the page puts it.
palvo_node_test(platform_text text_test.cpp "*"
  FILES ${PROJECT_SOURCE_DIR}/data/web/palvo-gothic.otf@/font/palvo-gothic.otf)
palvo_node_test(platform_video video_test.cpp "FramePacing.*")
palvo_node_test(platform_system system_test.cpp "SystemTest.*")
