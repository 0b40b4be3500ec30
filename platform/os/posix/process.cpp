// The process, its clock and threads, and the thread that takes quit
// requests, as POSIX systems offer them.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/os.h"

namespace plat::os {
namespace {

// SIGINT and SIGTERM are blocked everywhere but in the watch's thread,
// which takes them with sigwaitinfo; SIGRTMIN only wakes it.
struct QuitWatch {
    pid_t owner = 0;               // the process the thread runs in
    pthread_t thread{};
    sigset_t taken{}, before{};    // its signals; the mask before they were blocked
    int64_t (*step)(int) = nullptr;
};
QuitWatch watch;

void* WatchQuit(void*) {
    int request = 0;
    for (;;) {
        const int64_t deadline = watch.step(request);
        int sig;
        if (deadline) {
            const int64_t left = std::max<int64_t>(deadline - NowNs(), 0);
            const timespec wait{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
            sig = sigtimedwait(&watch.taken, nullptr, &wait);
        } else {
            sig = sigwaitinfo(&watch.taken, nullptr);
        }
        request = sig == SIGINT || sig == SIGTERM ? sig : 0;
    }
}

}  // namespace

void SteadyProcess() {
    // Otherwise the lock file could become stderr, its pid overwritten.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) < 0) break;
    // A lock that cannot be written (ulimit -f 0) still locks.
    signal(SIGXFSZ, SIG_IGN);
}

int64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void SleepUntil(int64_t deadlineNs) {
    const timespec until{static_cast<time_t>(deadlineNs / 1000000000), static_cast<long>(deadlineNs % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void RunBeside(void (*work)()) {
    pthread_t t;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&t, &attr, [](void* w) -> void* { reinterpret_cast<void (*)()>(w)(); return nullptr; },
                       reinterpret_cast<void*>(work)) != 0)
        work();
    pthread_attr_destroy(&attr);
}

void WriteToStderr(const std::string& line) {
    if (write(STDERR_FILENO, line.data(), line.size()) < 0) {}
}

void RunFrames(bool (*frame)(), void (*end)()) {
    while (frame()) {
    }
    end();
}

void EndAtOnce(int status) {
    _exit(status);
}

bool OutOfDescriptors() {
    // Opening a display takes a few descriptors; fewer than 8 left is out.
    int fds[8];
    int opened = 0, error = 0;
    while (opened < 8 && (fds[opened] = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0) ++opened;
    if (opened < 8) error = errno;
    while (opened > 0) close(fds[--opened]);
    return error == EMFILE || error == ENFILE;
}

int WatchQuitRequests(int64_t (*step)(int request)) {
    watch.step = step;
    if (watch.owner == getpid()) {
        pthread_kill(watch.thread, SIGRTMIN);
        return 0;
    }
    // A forked child (libdbus's, a test's) has no watch thread: it gets the
    // signals back, and a child that starts the game makes its own.
    static const bool once = pthread_atfork(nullptr, nullptr, [] {
        pthread_sigmask(SIG_SETMASK, &watch.before, nullptr);
        watch.owner = 0;
    }) == 0;
    (void)once;
    sigemptyset(&watch.taken);
    for (int sig : {SIGINT, SIGTERM, SIGRTMIN}) sigaddset(&watch.taken, sig);
    pthread_sigmask(SIG_BLOCK, &watch.taken, &watch.before);
    if (pthread_create(&watch.thread, nullptr, WatchQuit, nullptr) != 0) {
        pthread_sigmask(SIG_SETMASK, &watch.before, nullptr);
        return -1;
    }
    watch.owner = getpid();
    return 1;
}

void EndByQuitRequest(int sig) {
    struct sigaction fatal{};
    fatal.sa_handler = SIG_DFL;
    sigaction(sig, &fatal, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig);
}

}  // namespace plat::os
