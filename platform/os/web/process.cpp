// The process in a browser's page: one thread, the browser's clock, and a
// frame loop the browser paces (requestAnimationFrame, so a hidden tab
// runs no frames). Nothing here may block: the page would freeze.
#include <emscripten.h>

#include <cstdio>

#include "platform/os/os.h"

namespace plat::os {
namespace {

struct Loop {
    bool (*frame)() = nullptr;
    void (*end)() = nullptr;
};
Loop loop;

// The page (page/palvo-page.js) keeps the count for its tests and shows
// the ended page; a Module without the hooks (node) just runs.
EM_JS(void, TellPageFrameDone, (), {
    if (Module['palvoFrameDone']) Module['palvoFrameDone']();
});
EM_JS(void, TellPageLoopBegins, (), {
    if (Module['palvoLoopBegins']) Module['palvoLoopBegins']();
});
EM_JS(void, TellPageEnded, (), {
    if (Module['palvoEnded']) Module['palvoEnded']();
});

void Step() {
    const bool goOn = loop.frame();
    TellPageFrameDone();
    if (goOn) return;
    emscripten_cancel_main_loop();
    loop.end();
    TellPageEnded();
}

}  // namespace

void SteadyProcess() {}

int64_t NowNs() {
    return int64_t(emscripten_get_now() * 1e6);
}

// The browser paces the frames: a wait here would only freeze the page.
void SleepUntil(int64_t) {}

void RunBeside(void (*work)()) {
    work();
}

void WriteToStderr(const std::string& line) {
    std::fputs(line.c_str(), stderr);
}

void EndAtOnce(int status) {
    emscripten_force_exit(status);
    __builtin_unreachable();
}

void ReturnFreedMemory() {}

void RunFrames(bool (*frame)(), void (*end)()) {
    loop = Loop{frame, end};
    TellPageLoopBegins();
    // 0: at the browser's own pace; false: main returns, the page lives on.
    emscripten_set_main_loop(Step, 0, false);
}

// A page takes no signals: closing the tab is the only way out.
int WatchQuitRequests(int64_t (*)(int)) {
    return -1;
}

void EndByQuitRequest(int request) {
    emscripten_force_exit(128 + request);
    __builtin_unreachable();
}

}  // namespace plat::os
