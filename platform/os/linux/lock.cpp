// The one-copy lock: flock on a file in private folders, and an abstract
// socket a tmp cleaner cannot take away. On Wayland the socket also
// carries a second copy's activation token to the running copy.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/linux/wayland.h"
#include "platform/os/linux/x11.h"
#include "platform/os/os.h"

namespace plat::os {
namespace {

struct LockState {
    std::vector<int> fds;
    int socket = -1;
    bool outOfFds = false;   // a lock file could not be opened for want of a descriptor
    // What LetGoOfLockAtOnce lets go of: the lock files' descriptors, then
    // the socket's (-1: none).
    std::atomic<int> held[3] = {-1, -1, -1};
    // The thread that takes activation tokens on the socket, and what
    // wakes it to end.
    std::thread tokens;
    std::atomic<int> wake{-1};
};
LockState lock;

// A real folder (no link), ours, closed to everyone else.
bool PrivateFolder(const std::string& path, bool create) {
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

struct LockFolder {
    std::string path;
    bool create;    // ours to make (with its parent) when missing
    bool standIn;   // used only where the temporary folder's could not be
};

// A copy holds the lock in each of the first two places it can use, so
// copies started with and without XDG_RUNTIME_DIR still meet in the
// temporary folder's; the cache's stands in only where that one cannot be
// had (another user took its name).
std::vector<LockFolder> LockFolders() {
    std::vector<LockFolder> folders;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir && runtimeDir[0] == '/') folders.push_back({runtimeDir, false, false});
    const char* tmp = std::getenv("TMPDIR");
    const std::string temp = tmp && tmp[0] == '/' ? tmp : "/tmp";
    folders.push_back({temp + "/palvo-puzzle-" + std::to_string(geteuid()), true, false});
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache && cache[0] == '/')
        folders.push_back({std::string(cache) + "/palvo-puzzle", true, true});
    else if (home && home[0] == '/')
        folders.push_back({std::string(home) + "/.cache/palvo-puzzle", true, true});
    return folders;
}

// Anything but our own regular file with one link (a FIFO, a hard link to
// someone's file, mode 000...) is replaced.
int OpenLockFile(const std::string& folder) {
    const std::string path = folder + "/palvo-puzzle.lock";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
            lock.outOfFds = true;
            return -1;
        }
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            st.st_nlink == 1)
            return fd;
        if (fd >= 0) close(fd);
        if (unlink(path.c_str()) != 0 && errno != ENOENT) rmdir(path.c_str());
    }
    return -1;
}

// A running copy's lock holds its process id and, once shown, its X window.
RunningCopy ReadLock(int fd) {
    char text[64] = {};
    long pid = 0;
    unsigned long window = 0;
    if (pread(fd, text, sizeof text - 1, 0) > 0) std::sscanf(text, "%ld %lu", &pid, &window);
    return RunningCopy{pid, window};
}

void WriteLock(unsigned long window) {
    const std::string line = std::to_string(getpid()) + (window ? " " + std::to_string(window) : "") + "\n";
    for (int fd : lock.fds)
        if (ftruncate(fd, 0) == 0 && pwrite(fd, line.data(), line.size(), 0) < 0) {
            // A lock without them still keeps a second copy out.
        }
}

// Kept where the quit watch's thread can read it without a lock.
void ShowLockToWatch() {
    for (size_t i = 0; i < 2; ++i) lock.held[i] = i < lock.fds.size() ? lock.fds[i] : -1;
    lock.held[2] = lock.socket;
}

// The abstract socket's name for a lock folder; its length.
socklen_t LockSocketName(const std::string& folder, sockaddr_un* address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    std::string name = "palvo-puzzle " + folder;
    if (name.size() >= sizeof address->sun_path - 1) {
        uint64_t hash = 14695981039346656037u;   // FNV-1a
        for (unsigned char c : folder) hash = (hash ^ c) * 1099511628211u;
        name = "palvo-puzzle " + std::to_string(geteuid()) + " " + std::to_string(hash);
    }
    std::memcpy(address->sun_path + 1, name.data(), name.size());
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// A tmp cleaner can delete the temporary folder's lock while a copy runs,
// or put a link in its place; it cannot take an abstract socket's name. So
// a copy also holds one named after that folder, and the kernel says who
// holds it. A name held by another user is not ours to obey.
// 1: held; 0: a process of ours holds it (*pid); -1: no help either way.
int TakeLockSocket(const std::string& folder, int64_t* pid) {
    sockaddr_un address;
    const socklen_t length = LockSocketName(folder, &address);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // Unless tokens are taken (Wayland) the queue never drains: SOMAXCONN
    // refused starts before it is full.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, SOMAXCONN) == 0) {
        lock.socket = fd;
        return 1;
    }
    int result = -1;
    ucred holder{};
    socklen_t size = sizeof holder;
    if (errno == EADDRINUSE && connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &holder, &size) == 0 && holder.uid == geteuid()) {
        *pid = holder.pid;
        result = 0;
    }
    close(fd);
    return result;
}

// The running copy's window, from whichever lock of its is still there.
uint64_t WindowOf(int64_t pid) {
    for (const LockFolder& place : LockFolders()) {
        if (!PrivateFolder(place.path, false)) continue;
        const int fd = open((place.path + "/palvo-puzzle.lock").c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        const RunningCopy holder = ReadLock(fd);
        close(fd);
        if (holder.pid == pid && holder.window) return holder.window;
    }
    return 0;
}

// The folder whose lock the socket is named after.
const LockFolder* SocketFolder(const std::vector<LockFolder>& places) {
    for (const LockFolder& place : places)
        if (place.create && !place.standIn) return &place;
    return nullptr;
}

// One line from a process of this user's, within half a second; "" for
// anything else (a second copy's look at who holds the socket sends none).
std::string ReadToken(int peer) {
    ucred sender{};
    socklen_t size = sizeof sender;
    if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &sender, &size) != 0 || sender.uid != geteuid())
        return {};
    char line[MaxActivationToken + 1];
    size_t have = 0;
    const int64_t deadline = NowNs() + 500'000'000;
    while (have < sizeof line) {
        pollfd ready{peer, POLLIN, 0};
        const int64_t left = deadline - NowNs();
        if (left <= 0) return {};
        if (poll(&ready, 1, int(left / 1'000'000) + 1) <= 0) continue;
        const ssize_t n = read(peer, line + have, sizeof line - have);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return {};
        if (n > 0) have += size_t(n);
        if (const void* end = std::memchr(line, '\n', have))
            return std::string(line, size_t(static_cast<const char*>(end) - line));
    }
    return {};
}

void TakeTokens(int listening, int wake) {
    for (;;) {
        pollfd ready[2] = {{wake, POLLIN, 0}, {listening, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (ready[0].revents || (ready[1].revents & (POLLERR | POLLHUP | POLLNVAL))) return;
        const int peer = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) continue;
        const std::string token = ReadToken(peer);
        close(peer);
        if (!token.empty()) WaylandActivate(token);
    }
}

// On a thread of its own that no signal goes to; none where none can be had.
void StartTakingTokens() {
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        lock.tokens = std::thread(TakeTokens, lock.socket, wake);
        lock.wake = wake;
    } catch (const std::system_error&) {
        close(wake);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void StopTakingTokens() {
    const int wake = lock.wake.exchange(-1);
    if (!lock.tokens.joinable()) return;
    eventfd_write(wake, 1);
    lock.tokens.join();
    close(wake);
}

// A running copy of ours behind the socket (checked, not just its name)
// gets the token as one line.
void HandToken(int64_t pid, const std::string& token) {
    const std::vector<LockFolder> places = LockFolders();
    const LockFolder* folder = SocketFolder(places);
    if (!folder) return;
    sockaddr_un address;
    const socklen_t length = LockSocketName(folder->path, &address);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    ucred holder{};
    socklen_t size = sizeof holder;
    const std::string line = token + "\n";
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &holder, &size) == 0 && holder.uid == geteuid() &&
        holder.pid == pid && send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) {
        // Nothing to raise: the running copy went.
    }
    close(fd);
}

}  // namespace

Lock TakeOneCopyLock(RunningCopy* other) {
    bool tempHeld = false;
    lock.outOfFds = false;
    const std::vector<LockFolder> places = LockFolders();
    if (const LockFolder* folder = SocketFolder(places)) {
        int64_t pid = 0;
        if (TakeLockSocket(folder->path, &pid) == 0) {
            *other = RunningCopy{pid, WindowOf(pid)};
            return Lock::HeldElsewhere;
        }
    }
    for (const LockFolder& place : places) {
        if (place.standIn && tempHeld) break;
        const std::string& folder = place.path;
        // A missing ~/.cache is made private too.
        if (place.create) mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
        if (!PrivateFolder(folder, place.create)) continue;
        const int fd = OpenLockFile(folder);
        if (fd < 0) continue;
        // The kernel drops a dead holder's flock: a crash blocks nothing.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            if (busy) *other = ReadLock(fd);
            close(fd);
            if (!busy) continue;
            ReleaseOneCopyLock();
            return Lock::HeldElsewhere;
        }
        lock.fds.push_back(fd);
        tempHeld = tempHeld || place.create;
    }
    WriteLock(0);
    ShowLockToWatch();
    if (!lock.fds.empty()) return Lock::Held;
    ReleaseOneCopyLock();   // the name alone would guard copies the message says are not
    return lock.outOfFds ? Lock::NoDescriptors : Lock::NoPrivatePlace;
}

void NameWindowInLock(SDL_Window* window) {
    WriteLock(X11WindowId(window));
    if (lock.socket >= 0 && !lock.tokens.joinable() && WaylandCanActivate(window)) StartTakingTokens();
}

void ReleaseOneCopyLock() {
    StopTakingTokens();
    for (std::atomic<int>& fd : lock.held) fd = -1;
    for (int fd : lock.fds) close(fd);
    lock.fds.clear();
    if (lock.socket >= 0) close(lock.socket);
    lock.socket = -1;
}

// A process stuck on a file system that does not answer cannot finish
// dying (closing that file waits on it too): unlocking does not wait.
void LetGoOfLockAtOnce() {
    if (const int wake = lock.wake; wake >= 0) eventfd_write(wake, 1);   // its poll holds the socket too
    for (int i = 0; i < 2; ++i)
        if (const int fd = lock.held[i]; fd >= 0) flock(fd, LOCK_UN);
    if (const int fd = lock.held[2]; fd >= 0) close(fd);
}

bool OurLiveProcess(int64_t pid) {
    struct stat st;
    return pid > 0 && pid <= INT32_MAX && kill(pid_t(pid), 0) == 0 &&
           stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 && st.st_uid == geteuid();
}

// A native Wayland window leaves no X id in the lock: the compositor is
// asked through the running copy, with this copy's token.
void RaiseRunningCopy(const RunningCopy& copy) {
    X11RaiseRunningCopy(copy.pid, static_cast<unsigned long>(copy.window));
    if (copy.pid <= 0 || copy.window) return;
    const std::string token = WaylandActivationToken();
    if (!token.empty()) HandToken(copy.pid, token);
}

}  // namespace plat::os
