// Watches the real game from outside, as another X client, so that nothing in
// the game has to report on itself. Every frame the game presents is one
// image put into its window, which the X DAMAGE extension reports to us.
//
//   xprobe start RUNS DIR -- GAME [ARGS]
//       Starts the game RUNS times from DIR and prints, per run, the
//       milliseconds from just before fork() to the first whole-window put
//       (the first frame presented) and the CPU milliseconds the game had
//       used by then, all threads; then ends it with SIGTERM.
//   xprobe ready RUNS DIR -- GAME [ARGS]
//       The same, with a third figure: the milliseconds to the second
//       whole-window put. The game finishes loading every asset between its
//       first and second frame, so that is when all of them are ready.
//   xprobe frames PID WINDOW SECONDS
//       Over SECONDS, counts whole-window puts into WINDOW and the CPU time
//       and context switches (wake-ups) of every thread of PID.
//   xprobe window
//       Maps a plain window and waits, so the game can be made to lose focus.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Damage {
    Display* display;
    int eventBase;
};

Damage OpenDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xprobe: cannot open display\n");
        std::exit(1);
    }
    int eventBase, errorBase;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "xprobe: no DAMAGE extension\n");
        std::exit(1);
    }
    // A window may vanish between its creation and our request for it.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return {display, eventBase};
}

// Waits for the next event for at most timeoutMs; false on time-out.
bool NextEvent(Display* display, XEvent* event, double timeoutMs)
{
    const double until = NowMs() + timeoutMs;
    while (!XPending(display)) {
        const double left = until - NowMs();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, int(left) + 1);
    }
    XNextEvent(display, event);
    return true;
}

// A put covering at least half the window is a presented frame; exposes
// and partial updates are not.
bool IsFramePut(const XDamageNotifyEvent& e)
{
    return int64_t(e.area.width) * e.area.height * 2 >= int64_t(e.geometry.width) * e.geometry.height;
}

// CPU time of the whole process so far, threads that ended included, in
// clock ticks turned into milliseconds (10 ms steps).
double ProcessCpuMs(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char buffer[1024];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    const char* p = std::strrchr(buffer, ')');   // the name may hold spaces
    unsigned long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                          &stime) != 2)
        return -1;
    return (utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

int Start(int runs, const char* dir, char** command, bool untilReady)
{
    Damage x = OpenDisplay();
    const Window root = DefaultRootWindow(x.display);
    XSelectInput(x.display, root, SubstructureNotifyMask);
    XSync(x.display, False);
    std::vector<double> times;
    for (int run = 0; run < runs; run++) {
        while (XPending(x.display)) {
            XEvent stale;
            XNextEvent(x.display, &stale);
        }
        const double t0 = NowMs();
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir) != 0) _exit(127);
            execvp(command[0], command);
            _exit(127);
        }
        double firstFrame = -1, secondFrame = -1, cpuMs = -1;
        XEvent e;
        while ((firstFrame < 0 || (untilReady && secondFrame < 0)) &&
               NextEvent(x.display, &e, 10000)) {
            if (e.type == CreateNotify) {
                XDamageCreate(x.display, e.xcreatewindow.window, XDamageReportRawRectangles);
            } else if (e.type == x.eventBase + XDamageNotify) {
                if (IsFramePut(reinterpret_cast<XDamageNotifyEvent&>(e))) {
                    if (firstFrame < 0) {
                        firstFrame = NowMs() - t0;
                        cpuMs = ProcessCpuMs(pid);
                    } else {
                        secondFrame = NowMs() - t0;
                    }
                }
            }
        }
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
        if (firstFrame < 0) {
            std::fprintf(stderr, "xprobe: run %d presented no frame in 10 s\n", run);
            return 1;
        }
        times.push_back(firstFrame);
        if (untilReady)
            std::printf("%.1f %.0f %.1f\n", firstFrame, cpuMs, secondFrame);
        else
            std::printf("%.1f %.0f\n", firstFrame, cpuMs);
        std::fflush(stdout);
        usleep(100000);   // let the server settle between runs
    }
    return 0;
}

struct TaskTotals {
    double cpuMs = 0;
    long switches = 0;
    int threads = 0;
    std::vector<std::pair<std::string, long>> perThread;   // "tid:name", switches
};

// CPU time from schedstat (nanoseconds, not clock ticks) and both kinds of
// context switch, summed over every thread of the process.
TaskTotals ReadTasks(pid_t pid)
{
    TaskTotals totals;
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(base.c_str());
    if (!dir) return totals;
    while (dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.') continue;
        totals.threads++;
        const std::string task = base + "/" + d->d_name;
        if (FILE* f = std::fopen((task + "/schedstat").c_str(), "r")) {
            unsigned long long ns = 0;
            if (std::fscanf(f, "%llu", &ns) == 1) totals.cpuMs += ns / 1e6;
            std::fclose(f);
        }
        if (FILE* f = std::fopen((task + "/status").c_str(), "r")) {
            char line[256], name[64] = "?";
            long v, own = 0;
            while (std::fgets(line, sizeof line, f)) {
                std::sscanf(line, "Name: %63s", name);
                if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &v) == 1 ||
                    std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &v) == 1)
                    own += v;
            }
            std::fclose(f);
            totals.switches += own;
            totals.perThread.push_back({std::string(d->d_name) + ":" + name, own});
        }
    }
    closedir(dir);
    return totals;
}

int Frames(pid_t pid, Window window, double seconds)
{
    Damage x = OpenDisplay();
    XDamageCreate(x.display, window, XDamageReportRawRectangles);
    XSync(x.display, False);
    while (XPending(x.display)) {
        XEvent stale;
        XNextEvent(x.display, &stale);
    }
    const TaskTotals before = ReadTasks(pid);
    const double t0 = NowMs(), until = t0 + seconds * 1000;
    long frames = 0;
    XEvent e;
    for (double left; (left = until - NowMs()) > 0;) {
        if (NextEvent(x.display, &e, left) && e.type == x.eventBase + XDamageNotify &&
            IsFramePut(reinterpret_cast<XDamageNotifyEvent&>(e)))
            frames++;
    }
    const double elapsed = (NowMs() - t0) / 1000;
    const TaskTotals after = ReadTasks(pid);
    // Wake-ups per thread, so that a busy one can be named.
    std::string perThread;
    for (const auto& [task, count] : after.perThread) {
        long was = 0;
        for (const auto& [oldTask, oldCount] : before.perThread)
            if (oldTask == task) was = oldCount;
        perThread += (perThread.empty() ? "" : ",") + task + ":" + std::to_string(count - was);
    }
    std::printf("frames=%ld seconds=%.3f fps=%.3f cpu_ms=%.3f cpu_ms_per_frame=%.4f "
                "wakeups=%ld threads=%d per_thread_wakeups=%s\n",
                frames, elapsed, frames / elapsed, after.cpuMs - before.cpuMs,
                frames ? (after.cpuMs - before.cpuMs) / frames : 0.0,
                after.switches - before.switches, after.threads, perThread.c_str());
    return 0;
}

int PlainWindow()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0,
                                         0, WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, w, "xprobe-other");
    XMapWindow(display, w);
    XFlush(display);
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "start" || mode == "ready") && argc > 5 && !std::strcmp(argv[4], "--"))
        return Start(std::atoi(argv[2]), argv[3], argv + 5, mode == "ready");
    if (mode == "frames" && argc == 5)
        return Frames(std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 0), std::atof(argv[4]));
    if (mode == "window") return PlainWindow();
    std::fprintf(stderr,
                 "usage: xprobe start|ready RUNS DIR -- GAME [ARGS]\n"
                 "       xprobe frames PID WINDOW SECONDS\n"
                 "       xprobe window\n");
    return 2;
}
