// Clock and random numbers; the one-copy lock is in lock_test.cpp.
#include <array>

#include "tests/platform/support.h"

using namespace palvo_test;

namespace {

using SystemTest = PlatformTest;

TEST_F(SystemTest, RandomStaysInRangeAndCoversItEvenly) {
    std::array<int, 4> counts{};
    for (int i = 0; i < 4000; ++i) {
        const int32_t r = plat::GetRandom(3);
        // The bound is inclusive, so GetRandom(3) has four outcomes, 0 to 3. These must be
        // ASSERTs: they leave the test before an out-of-range r could index counts.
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
        // The widest bound: counting its outcomes as max + 1 would overflow int32_t.
        const int32_t big = plat::GetRandom(INT32_MAX);
        EXPECT_GE(big, 0);
    }
}

TEST_F(SystemTest, RandomSequenceDiffersBetweenRuns) {
    std::array<int32_t, 8> first{}, second{};
    for (int32_t& r : first) r = plat::GetRandom(1000000000);
    // A second session in the same process stands in for a second run; TearDown closes it.
    plat::Shutdown();
    ASSERT_EQ(plat::Init(), 0);
    for (int32_t& r : second) r = plat::GetRandom(1000000000);
    EXPECT_NE(first, second);
}

TEST_F(SystemTest, ClockCountsFromInitAndRunsOn) {
    const int32_t t0 = plat::GetMilliseconds();
    EXPECT_GE(t0, 0);
    EXPECT_LT(t0, 10000) << "counted from Init, not from boot";
    SDL_Delay(30);
    // One millisecond of slack, since the delay and the clock may round differently.
    EXPECT_GE(plat::GetMilliseconds() - t0, 29);
}

}  // namespace
