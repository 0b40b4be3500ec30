// The one-copy-per-user lock as POSIX systems take it: a lock file in the
// runtime folder, other copies started with fork(). Linked into
// platform_system_test where the system has them.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/platform/support.h"
#include "tests/support/processes.h"

using namespace palvo_test;

namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* v = std::getenv(name);
            saved_.push_back({name, v ? v : "", v != nullptr});
            setenv(name, dir.Path().c_str(), 1);
        }
    }
    void TearDown() override {
        plat::Shutdown();
        for (const Saved& s : saved_) {
            if (s.set) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
    }

    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved_;

    // A first copy in a child process, holding the lock until killed.
    static pid_t StartFirstCopy() {
        return testproc::StartHoldingCopy([] { return plat::Init(); });
    }

    TempDir dir;
};

TEST_F(InstanceLockTest, SecondCopyIsRefusedUntilTheFirstIsKilled) {
    const pid_t first = StartFirstCopy();
    ASSERT_GT(first, 0);
    // Refused in a child: a refusal that ended the process here would
    // stop this binary early and pass.
    const testproc::ChildRun second = testproc::RunInChild([] { return plat::Init(); });
    EXPECT_TRUE(second.returned) << "the refused copy " << second.ended;
    EXPECT_EQ(second.result, -1);
    ASSERT_FALSE(second.printed.empty());
    EXPECT_EQ(second.printed.find('\n'), second.printed.size() - 1) << "exactly one line: " << second.printed;

    struct stat st;
    ASSERT_EQ(stat(dir.File("palvo-puzzle.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    kill(first, SIGKILL);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_EQ(plat::Init(), 0) << "a killed copy leaves no lock behind";
    plat::Shutdown();

    // And a copy that ended normally released it too.
    ASSERT_EQ(plat::Init(), 0);
    plat::Shutdown();
    EXPECT_EQ(plat::Init(), 0);
}

TEST_F(InstanceLockTest, PlantedSymlinkIsNotFollowed) {
    const std::string target = dir.File("victim");
    ASSERT_EQ(symlink(target.c_str(), dir.File("palvo-puzzle.lock").c_str()), 0);
    EXPECT_EQ(plat::Init(), 0);
    struct stat st;
    EXPECT_NE(lstat(target.c_str(), &st), 0) << "the link's target was created";
}

// One user has one lock whatever the environment: a copy started without
// the session's runtime folder still meets one started with it.
TEST_F(InstanceLockTest, CopiesWithAndWithoutARuntimeFolderMeet) {
    const std::string runtime = dir.File("run");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    struct Case {
        bool firstHasRuntime, secondHasRuntime;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "first " << c.firstHasRuntime << ", second " << c.secondHasRuntime);
        auto place = [&](bool withRuntime) {
            if (withRuntime) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            else unsetenv("XDG_RUNTIME_DIR");
        };
        ASSERT_NO_FATAL_FAILURE(testproc::ExpectSecondCopyRefused(
            [&] { place(c.firstHasRuntime); return plat::Init(); },
            [&] { place(c.secondHasRuntime); return plat::Init(); }));
    }
}

// Started with stderr closed, the lock file must not become descriptor 2:
// the libraries' complaints would be written over the process id in it.
TEST_F(InstanceLockTest, StderrClosedKeepsTheLockApart) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(2);
        if (plat::Init() != 0) _exit(2);
        char target[64] = "";
        if (readlink("/proc/self/fd/2", target, sizeof target - 1) < 0) _exit(3);
        _exit(std::string(target) == "/dev/null" ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no start, 3: no descriptor 2, 4: descriptor 2 is not /dev/null";
    const std::vector<uint8_t> pid = ReadBytes(dir.File("palvo-puzzle.lock"));
    EXPECT_EQ(std::string(pid.begin(), pid.end()), std::to_string(child) + "\n");
}

}  // namespace
