// The game in-process on SDL's offscreen driver (software renderer, no
// window system; SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy):
// start-up, and a frame of steady play with every heap allocation counted.
// Frames keep the platform's own 60 Hz pace, so read CPU, not time. Runs
// from the repository's top so sozai/ is found.
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "game/boards.h"
#include "game/frame.h"
#include "game/game_state.h"
#include "game/layout.h"
#include "tests/support/hand.h"
#include "tests/support/alloc_count.h"

namespace {
using alloc_count::allocations;
using alloc_count::counting;
std::atomic<long>& mainAllocations = alloc_count::ownThread;   // the game's own thread

// PALVO_TRACE_ALLOCS=N prints where the first N counted allocations of the
// game's thread come from (addresses; resolve with addr2line or gdb).
long traceLeft = 0;
bool tracing = false;

void TraceAllocation()
{
    if (traceLeft <= 0 || tracing) return;
    tracing = true;
    traceLeft--;
    void* frames[24];
    const int n = backtrace(frames, 24);
    static const char line[] = "--- allocation in a frame:\n";
    if (write(2, line, sizeof line - 1) < 0) {}
    backtrace_symbols_fd(frames, n, 2);
    tracing = false;
}
}  // namespace

namespace {

void StartHeadless()
{
    hand::Reset();
    game = GameState{};
    if (StartGame() != 0) std::abort();
}

// Whole start-up: platform, every asset, the first frame, shutdown.
void BM_StartUpHeadless(benchmark::State& state)
{
    for (auto _ : state) {
        StartHeadless();
        RunFrame();
        EndGame();
    }
}
BENCHMARK(BM_StartUpHeadless)->Unit(benchmark::kMillisecond)->Iterations(20);

// Steady play on a landscape picture: the countdown text changes every
// 60th frame, and the button sweeps the board, moving tiles.
void BM_PlayFrame(benchmark::State& state)
{
    alloc_count::WatchThisThread();
    if (const char* n = std::getenv("PALVO_TRACE_ALLOCS")) {
        void* warm[1];
        backtrace(warm, 1);   // loads the unwinder now, not inside malloc
        traceLeft = std::atol(n);
        alloc_count::onOwnThread = TraceAllocation;
    }
    StartHeadless();
    const Rect& picture = PictureRects[1];   // a landscape picture
    hand::MoveCursor((picture.left + picture.right) / 2, (picture.top + picture.bottom) / 2);
    game.scene = SceneSelect;
    hand::SetButtons(1);
    RunFrame();
    hand::SetButtons(0);
    long frame = 0;
    auto step = [&] {
        const int cell = int(frame / 7 % 16);
        const Point at = CellOrigin(LandscapeLayout, cell);
        hand::MoveCursor(at.x + LandscapeLayout.cellWidth / 2, at.y + LandscapeLayout.cellHeight / 2);
        hand::SetButtons(frame % 7 < 2);
        game.scene = ScenePlay;   // should a sweep solve it
        RunFrame();
        frame++;
    };
    for (int i = 0; i < 120; i++) step();   // caches warm

    long framesWithAllocations = 0;
    allocations = 0;
    mainAllocations = 0;
    long last = 0;
    counting = true;
    for (auto _ : state) {
        step();
        const long now = mainAllocations.load();
        framesWithAllocations += now != last;
        last = now;
    }
    counting = false;
    const double frames = double(state.iterations());
    state.counters["allocs_per_frame"] = double(mainAllocations.load()) / frames;
    state.counters["all_threads_allocs_per_frame"] = double(allocations.load()) / frames;
    state.counters["frames_with_allocs_pct"] = 100.0 * double(framesWithAllocations) / frames;
    EndGame();
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMicrosecond)->Iterations(1200);

}  // namespace

BENCHMARK_MAIN();
