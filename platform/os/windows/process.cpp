// The process, its clock and threads, and the thread that takes quit
// requests (a console's Ctrl+C or close), as Windows offers them.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/os/os.h"

namespace plat::os {
namespace {

// The console's handler runs on a thread the system makes for each event;
// it hands the event to the watch's thread and waits there, since the
// system ends the process once a close event's handler returns.
struct QuitWatch {
    HANDLE wake = nullptr;            // auto-reset: a request, or a new deadline
    std::atomic<int> pending{0};      // the request not yet taken, 0 for none
    int64_t (*step)(int) = nullptr;
};
QuitWatch watch;

DWORD WINAPI WatchQuit(void*)
{
    int request = 0;
    for (;;) {
        const int64_t deadline = watch.step(request);
        DWORD wait = INFINITE;
        if (deadline) {
            const int64_t left = std::max<int64_t>(deadline - NowNs(), 0);
            wait = DWORD(std::min<int64_t>((left + 999'999) / 1'000'000, INFINITE - 1));
        }
        WaitForSingleObject(watch.wake, wait);
        request = watch.pending.exchange(0);
    }
}

// Requests are counted from 1: the console's event number plus one.
BOOL WINAPI ConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    watch.pending = int(event) + 1;
    SetEvent(watch.wake);
    // A close ends the process as soon as this returns: the game gets its
    // grace here, and the watch ends it after that.
    if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

// The C runtime buffers stderr when it is a file or a pipe: a line would
// be lost to a process ended at once, and come late to whoever watches.
void SteadyProcess()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

int64_t NowNs()
{
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return int64_t(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const int64_t ticks = now.QuadPart;
    return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}

// A high-resolution waitable timer where the system has one (Windows 10
// 1803 and later): Sleep's granularity is the timer tick, often 15.6 ms.
void SleepUntil(int64_t deadlineNs)
{
    static HANDLE timer = [] {
        HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* HIGH_RESOLUTION */,
                                          TIMER_ALL_ACCESS);
        return t ? t : CreateWaitableTimerW(nullptr, TRUE, nullptr);
    }();
    for (;;) {
        const int64_t left = deadlineNs - NowNs();
        if (left <= 0) return;
        LARGE_INTEGER due;
        due.QuadPart = -std::max<int64_t>(left / 100, 1);   // relative, in 100 ns
        if (!timer || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) ||
            WaitForSingleObject(timer, INFINITE) != WAIT_OBJECT_0)
            Sleep(DWORD(std::max<int64_t>(left / 1'000'000, 1)));
    }
}

void RunBeside(void (*work)())
{
    HANDLE t = CreateThread(nullptr, 0, [](void* w) -> DWORD { reinterpret_cast<void (*)()>(w)(); return 0; },
                            reinterpret_cast<void*>(work), 0, nullptr);
    if (t) CloseHandle(t);
    else work();
}

void WriteToStderr(const std::string& line)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written;
    if (err && err != INVALID_HANDLE_VALUE) WriteFile(err, line.data(), DWORD(line.size()), &written, nullptr);
}

void EndAtOnce(int status)
{
    TerminateProcess(GetCurrentProcess(), UINT(status));
    ExitProcess(UINT(status));
}

// The C runtime's heap gives freed pages back by itself.
void ReturnFreedMemory() {}

// Handles have no such limit that a window could run into.
bool OutOfDescriptors()
{
    return false;
}

int WatchQuitRequests(int64_t (*step)(int request))
{
    watch.step = step;
    if (watch.wake) {
        SetEvent(watch.wake);
        return 0;
    }
    watch.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!watch.wake) return -1;
    HANDLE t = CreateThread(nullptr, 0, WatchQuit, nullptr, 0, nullptr);
    if (!t) {
        CloseHandle(watch.wake);
        watch.wake = nullptr;
        return -1;
    }
    CloseHandle(t);
    SetConsoleCtrlHandler(ConsoleEvent, TRUE);   // fails harmlessly without a console
    return 1;
}

// As the console's default handler ends a process.
void EndByQuitRequest(int)
{
    TerminateProcess(GetCurrentProcess(), UINT(STATUS_CONTROL_C_EXIT));
    ExitProcess(UINT(STATUS_CONTROL_C_EXIT));
}

}  // namespace plat::os
