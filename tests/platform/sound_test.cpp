// Sound through the mixer on SDL's dummy audio driver (the test environment
// sets SDL_AUDIODRIVER=dummy, which plays in real time without a card).
#include "tests/platform/support.h"

using namespace palvo_test;

namespace {

const char* const Tone = PALVO_FIXTURE_DIR "/tone.mp3";  // 0.3 s

// Waits, bounded, until the sound stops; returns its last playing state.
int WaitForEnd(plat::Handle sound, int maxMs) {
    int state = plat::IsSoundPlaying(sound);
    for (int waited = 0; state == 1 && waited < maxMs; waited += 10) {
        SDL_Delay(10);
        state = plat::IsSoundPlaying(sound);
    }
    return state;
}

using SoundTest = HeadlessTest;

TEST_F(SoundTest, MusicPlaysOnceAndStopsAtItsEnd) {
    const plat::Handle tone = plat::LoadSound(Tone, 3);
    ASSERT_GE(tone, 0);
    EXPECT_EQ(plat::IsSoundPlaying(tone), 0);
    plat::PlaySound(tone);
    EXPECT_EQ(plat::IsSoundPlaying(tone), 1);
    EXPECT_EQ(WaitForEnd(tone, 5000), 0) << "no loop: it ends by itself";

    plat::PlaySound(tone);  // from the beginning again
    EXPECT_EQ(plat::IsSoundPlaying(tone), 1);
    plat::StopSound(tone);
    EXPECT_EQ(plat::IsSoundPlaying(tone), 0);
    plat::StopSound(tone);  // stopping a stopped sound does nothing
    EXPECT_EQ(plat::IsSoundPlaying(tone), 0);
}

TEST_F(SoundTest, InvalidHandlesNeverReadAsStopped) {
    const plat::Handle missing = plat::LoadSound(dir.File("missing.mp3").c_str(), 3);
    EXPECT_EQ(missing, plat::NoHandle);
    WriteBytes(dir.File("junk.mp3"), std::vector<uint8_t>(64, 0));
    const plat::Handle junk = plat::LoadSound(dir.File("junk.mp3").c_str(), 3);
    for (plat::Handle h : {missing, junk, plat::Handle{-1}, plat::Handle{57}}) {
        if (h == junk && junk >= 0) continue;  // the mixer may take noise as a sound
        plat::PlaySound(h);
        plat::StopSound(h);
        EXPECT_EQ(plat::IsSoundPlaying(h), -1) << h;
    }
}

TEST(SoundWithoutDevice, GameRunsSilent) {
    // No device at all: Init still succeeds, and nothing reads as stopped.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    plat::headless::Enable({});
    ASSERT_EQ(plat::Init(), 0);
    const plat::Handle tone = plat::LoadSound(Tone, 3);
    EXPECT_EQ(tone, plat::NoHandle);
    plat::PlaySound(tone);
    EXPECT_EQ(plat::IsSoundPlaying(tone), -1);
    plat::Shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
