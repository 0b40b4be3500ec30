// Clock, random numbers and the one-copy-per-user lock.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>

#include "tests/platform/support.h"
#include "tests/support/processes.h"

using namespace palvo_test;

namespace {

using SystemTest = HeadlessTest;

TEST_F(SystemTest, RandomStaysInRangeAndCoversItEvenly) {
    std::array<int, 4> counts{};
    for (int i = 0; i < 4000; ++i) {
        const int32_t r = plat::GetRandom(3);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 3);
        ++counts[size_t(r)];
    }
    for (int c : counts) {
        EXPECT_GT(c, 800);  // expected 1000; 800 is over 6 standard deviations off
        EXPECT_LT(c, 1200);
    }
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(plat::GetRandom(0), 0);
        const int32_t big = plat::GetRandom(INT32_MAX);
        EXPECT_GE(big, 0);
    }
}

TEST_F(SystemTest, RandomSequenceDiffersBetweenRuns) {
    std::array<int32_t, 8> first{}, second{};
    for (int32_t& r : first) r = plat::GetRandom(1000000000);
    plat::Shutdown();
    ASSERT_EQ(plat::Init(), 0);
    for (int32_t& r : second) r = plat::GetRandom(1000000000);
    EXPECT_NE(first, second);
}

class RealClockTest : public HeadlessTest {
protected:
    plat::headless::Options HeadlessOptions() const override {
        plat::headless::Options o;
        o.fixedClock = false;
        return o;
    }
};

TEST_F(RealClockTest, CountsFromInitAndRunsOn) {
    const int32_t t0 = plat::GetMilliseconds();
    EXPECT_GE(t0, 0);
    EXPECT_LT(t0, 10000) << "counted from Init, not from boot";
    SDL_Delay(30);
    EXPECT_GE(plat::GetMilliseconds() - t0, 29);
}

TEST_F(SystemTest, ScriptedClockReturnsWhatWasSet) {
    plat::headless::SetMilliseconds(240000);
    EXPECT_EQ(plat::GetMilliseconds(), 240000);
}

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        plat::headless::Options o;
        o.singleInstance = true;
        plat::headless::Enable(o);
    }
    void TearDown() override { plat::Shutdown(); }

    // A first copy in a child process, holding the lock until killed.
    static pid_t StartFirstCopy() {
        return testproc::StartHoldingCopy([] { return plat::Init(); });
    }

    TempDir dir;
};

TEST_F(InstanceLockTest, SecondCopyIsRefusedUntilTheFirstIsKilled) {
    const pid_t first = StartFirstCopy();
    ASSERT_GT(first, 0);
    int result = 0;
    const std::string printed = testfiles::CaptureStderr([&] { result = plat::Init(); });
    EXPECT_EQ(result, -1);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "exactly one line: " << printed;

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

}  // namespace
