// The process around a stuck game: a quit request ends it whatever its one
// thread is stuck in, a lock that cannot be written or a lock folder a tmp
// cleaner took keeps nothing from working, a forged lock names nobody,
// running out of descriptors is named, and time away never comes back as
// time left. Each case that may end a process
// runs in a child of its own, on SDL's offscreen driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/boards.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"

namespace fs = std::filesystem;

namespace {

// The status of a child that ran body(), or -1 when it still ran after
// `seconds` (then it is killed).
int RunChild(const std::function<void(pid_t self)>& body, const std::function<void(pid_t)>& meanwhile,
             int seconds) {
    const pid_t child = fork();
    if (child == 0) {
        body(getpid());
        _exit(0);
    }
    if (child < 0) return -2;
    meanwhile(child);
    int status = 0;
    for (int i = 0; i < seconds * 20; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) return status;
        usleep(50'000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

class BlockedTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/palvo-blocked-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // No runtime folder: the temporary folder's lock is the one a cleaner can reach.
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", dir_.c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1);
    }
    void TearDown() override {
        plat::Shutdown();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string LockFolder() const { return dir_ + "/palvo-puzzle-" + std::to_string(geteuid()); }

    testfiles::SavedEnvironment env_{"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME"};
    std::string dir_;
};

// The game's thread stuck where no handler of its can run (a read that
// only a fatal signal ends): the requests still end the process, killed by
// the first's signal once its grace is out, or at once by a second's.
TEST_F(BlockedTest, QuitRequestEndsAStuckGame) {
    const struct {
        int first, second;   // second 0: none
        int endedBy;
    } cases[] = {
        {SIGTERM, 0, SIGTERM},
        {SIGINT, 0, SIGINT},
        {SIGTERM, SIGINT, SIGINT},   // the first's grace would end it by SIGTERM
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("first " + std::to_string(c.first) + ", second " + std::to_string(c.second));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const int status = RunChild(
            [&](pid_t) {
                close(ready[0]);
                if (plat::Init() != 0) _exit(3);
                sigset_t all;
                sigfillset(&all);
                pthread_sigmask(SIG_BLOCK, &all, nullptr);
                if (write(ready[1], "1", 1) != 1) _exit(4);
                for (;;) pause();
            },
            [&](pid_t child) {
                close(ready[1]);
                char ok = 0;
                if (read(ready[0], &ok, 1) != 1) return;
                kill(child, c.first);
                if (c.second) {
                    usleep(300'000);
                    kill(child, c.second);
                }
            },
            10);
        close(ready[0]);
        ASSERT_NE(status, -1) << "still running 10 s after the quit request";
        ASSERT_TRUE(WIFSIGNALED(status)) << "ended with status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.endedBy);
    }
}

// ulimit -f 0: the lock's text cannot be written; the game starts all the same.
TEST_F(BlockedTest, LockThatCannotBeWrittenStillStarts) {
    const int status = RunChild(
        [](pid_t) {
            const rlimit none{0, 0};
            setrlimit(RLIMIT_FSIZE, &none);
            const int result = plat::Init();
            plat::Shutdown();
            _exit(result == 0 ? 0 : 3);
        },
        [](pid_t) {}, 30);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A tmp cleaner deletes the running copy's lock folder, or leaves a link in
// its place: a second copy is still refused, naming the first.
TEST_F(BlockedTest, SecondCopyRefusedAfterTheLockFolderWasTaken) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "replaced by a link" : "deleted");
        const pid_t first = testproc::StartHoldingCopy([] { return plat::Init(); });
        ASSERT_GT(first, 0);
        fs::remove_all(LockFolder());
        if (link) {
            fs::create_directory(dir_ + "/elsewhere");
            fs::permissions(dir_ + "/elsewhere", fs::perms::owner_all);
            fs::create_directory_symlink(dir_ + "/elsewhere", LockFolder());
        }
        int result = 0;
        const std::string said = testfiles::CaptureStderr([&] { result = plat::Init(); });
        plat::Shutdown();
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(said, "palvo-puzzle: another copy is already running: process " +
                            std::to_string(first) + "\n");
        std::error_code ec;
        fs::remove(LockFolder(), ec);
        fs::remove_all(dir_ + "/elsewhere", ec);
        fs::remove_all(dir_ + "/cache", ec);
    }
}

// A lock held by a process that wrote anything into it: only a live process
// of ours is named.
TEST_F(BlockedTest, RefusalNamesOnlyALiveProcessOfOurs) {
    long pidMax = 4194304;
    std::ifstream("/proc/sys/kernel/pid_max") >> pidMax;
    pid_t stranger = -1;   // a process of another user, where we may make one
    if (geteuid() == 0) {
        stranger = fork();
        if (stranger == 0) {
            if (setuid(65534) != 0) _exit(1);
            for (;;) pause();
        }
    }
    std::vector<std::string> forged = {"9223372036854775807 1", "-5", "0", "abc",
                                       std::to_string(pidMax + 1) + " 7"};
    if (stranger > 0) forged.push_back(std::to_string(stranger));
    else if (geteuid() != 0) forged.push_back("1");
    for (const std::string& text : forged) {
        SCOPED_TRACE("the lock says " + text);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t holder = fork();
        if (holder == 0) {
            close(ready[0]);
            mkdir(LockFolder().c_str(), 0700);
            const int fd = open((LockFolder() + "/palvo-puzzle.lock").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || write(fd, text.data(), text.size()) < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
            if (write(ready[1], "1", 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char ok = 0;
        ASSERT_EQ(read(ready[0], &ok, 1), 1);
        close(ready[0]);
        int result = 0;
        const std::string said = testfiles::CaptureStderr([&] { result = plat::Init(); });
        plat::Shutdown();
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(said, "palvo-puzzle: another copy is already running\n");
    }
    if (stranger > 0) {
        kill(stranger, SIGKILL);
        waitpid(stranger, nullptr, 0);
    }
}

// Out of descriptors (ulimit -n), an asset's line says so, not only that
// it "cannot be read".
TEST_F(BlockedTest, AssetsOutOfDescriptorsSaySo) {
    ASSERT_EQ(plat::Init(), 0);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    const std::string said = testfiles::CaptureStderr([&] {
        const int next = dup(0);
        close(next);
        const rlimit none{rlim_t(next), before.rlim_max};
        setrlimit(RLIMIT_NOFILE, &none);
        plat::LoadImage("sozai/title.png");
        plat::LoadSound("sozai/bgm.mp3", 3);
        setrlimit(RLIMIT_NOFILE, &before);
    });
    ASSERT_FALSE(said.empty());
    for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = said.substr(at, end - at);
        EXPECT_NE(line.find(": cannot be read: out of file descriptors"), std::string::npos) << line;
    }
}

// The counter as SDL's ticks move; the game's countdown from it.
TEST(GameClockTest, TimeAwayNeverComesBackAsTimeLeft) {
    constexpr uint64_t Wrap = uint64_t(1) << 31;
    const struct {
        const char* what;
        uint64_t startTicks;   // SDL's at Init
        uint64_t count;        // the counter then, as if it had run that long
        uint64_t gameAt;       // the puzzle starts (ticks since Init)
        std::vector<uint64_t> reads;   // later reads, ticks since Init
        int32_t secondsLeft;   // at the last read; -1 and below: over
        bool over;
    } cases[] = {
        {"20 s into a game", 5000, 0, 1000, {1016, 21000}, 220, false},
        {"the count passes 2^31 mid-game", 0, Wrap - 2000, 1000, {1016, 21000}, 220, false},
        {"away 2^31 ms + 20 s", 0, 0, 1000, {1016, 1000 + Wrap + 20000}, 0, true},
        {"away exactly 2^31 ms", 77, 0, 1000, {1016, 1000 + Wrap}, 0, true},
        {"away four wraps", 0, Wrap - 2000, 1000, {1016, 1000 + 4 * Wrap + 5000}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::detail::GameClock clock{c.startTicks, c.count};
        const int32_t start = plat::detail::ReadGameClock(clock, c.startTicks + c.gameAt);
        int32_t now = start;
        for (uint64_t t : c.reads) {
            now = plat::detail::ReadGameClock(clock, c.startTicks + t);
            EXPECT_GE(now, 0);
        }
        const int32_t left = SecondsLeft(start, now);
        if (c.over) EXPECT_LT(left, 0) << "the countdown shows " << left;
        else EXPECT_EQ(left, c.secondsLeft);
    }
}

}  // namespace
