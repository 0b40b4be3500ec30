// Sound on SDL's dummy audio driver (the test environment sets
// SDL_AUDIODRIVER=dummy, which plays in real time without a card).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>
#include <thread>

#include "tests/platform/support.h"
#include "tests/support/threads.h"
// The window-suspend hooks are not part of the game's API; PumpMessages
// calls them only for a real window, so the test calls them directly.
#include "platform/internal.h"

using namespace palvo_test;

namespace {

const char* const Tone = PALVO_FIXTURE_DIR "/tone.mp3";      // 0.3 s, mono, 22.05 kHz
const char* const Tone48 = PALVO_FIXTURE_DIR "/tone48.mp3";  // 0.3 s, stereo, 48 kHz
constexpr Uint64 ToneMs = 300;

// SDL 2.26's getenv on Windows hands out one shared buffer: its disk driver,
// given both SDL_DISKAUDIOFILE and SDL_DISKAUDIODELAY, writes to a file named
// after the delay. The Windows tree says so, and plays in real time.
#ifndef PALVO_DISK_AUDIO_DELAY_BREAKS_FILE
#define PALVO_DISK_AUDIO_DELAY_BREAKS_FILE 0
#endif
constexpr bool DiskDelayWorks = !PALVO_DISK_AUDIO_DELAY_BREAKS_FILE;

// Waits, bounded, until the sound stops; returns its last playing state.
int WaitForEnd(plat::Handle sound, int maxMs) {
    int state = plat::IsSoundPlaying(sound);
    for (int waited = 0; state == 1 && waited < maxMs; waited += 10) {
        SDL_Delay(10);
        state = plat::IsSoundPlaying(sound);
    }
    return state;
}

// SDL names the thread of an open playback device "SDLAudioP<n>", from
// inside the thread: a new one may take a moment to show its name.
int AudioThreads(int expected) {
    int count = 0;
    for (int waited = 0; waited <= 1000; waited += 10) {
        count = testthreads::CountNamed("SDLAudio");
        if (count == expected) break;
        SDL_Delay(10);
    }
    return count;
}

using SoundTest = PlatformTest;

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

TEST_F(SoundTest, ReplayAfterTheEndPlaysTheWholeSoundAgain) {
    // Both rates the songs come in, and mono as well as stereo.
    for (const char* file : {Tone, Tone48}) {
        const plat::Handle tone = plat::LoadSound(file, 3);
        ASSERT_GE(tone, 0) << file;
        for (int round = 0; round < 2; ++round) {
            const Uint64 start = SDL_GetTicks64();
            plat::PlaySound(tone);
            ASSERT_EQ(WaitForEnd(tone, 5000), 0) << file << " round " << round;
            // A decoder left at its end would report the end at once.
            EXPECT_GE(SDL_GetTicks64() - start, ToneMs / 2) << file << " round " << round;
        }
    }
}

TEST_F(SoundTest, PlayingAgainRestartsFromTheBeginning) {
    const plat::Handle tone = plat::LoadSound(Tone, 3);
    ASSERT_GE(tone, 0);
    Uint64 start = SDL_GetTicks64();
    plat::PlaySound(tone);
    ASSERT_EQ(WaitForEnd(tone, 5000), 0);
    const Uint64 whole = SDL_GetTicks64() - start;  // as this driver plays it

    plat::PlaySound(tone);
    SDL_Delay(static_cast<Uint32>(whole * 2 / 3));
    ASSERT_EQ(plat::IsSoundPlaying(tone), 1);
    start = SDL_GetTicks64();
    plat::PlaySound(tone);
    ASSERT_EQ(WaitForEnd(tone, 5000), 0);
    EXPECT_GT(SDL_GetTicks64() - start, whole * 2 / 3) << "went on from where it was";
}

// The music is the one stream: playing a sound takes over from the one
// playing, and stopping one that is not playing leaves the other alone.
TEST_F(SoundTest, OneSoundPlaysAtATime) {
    const plat::Handle a = plat::LoadSound(Tone, 3);
    const plat::Handle b = plat::LoadSound(Tone48, 3);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    plat::PlaySound(a);
    plat::PlaySound(b);
    EXPECT_EQ(plat::IsSoundPlaying(a), 0);
    EXPECT_EQ(plat::IsSoundPlaying(b), 1);
    plat::StopSound(a);
    EXPECT_EQ(plat::IsSoundPlaying(b), 1);
    EXPECT_EQ(WaitForEnd(b, 5000), 0);
}

// Loaded means in memory: whatever happens to the file afterwards (zeros
// over it, or gone) changes neither what plays nor how long.
TEST_F(SoundTest, TheFileMayChangeOnceLoaded) {
    const std::vector<uint8_t> tone = ReadBytes(Tone);
    const std::string path = dir.File("bgm.mp3");
    WriteBytes(path, tone);
    const plat::Handle music = plat::LoadSound(path.c_str(), 3);
    ASSERT_GE(music, 0);
    struct Case { const char* what; void (*change)(const std::string&, size_t); };
    const Case cases[] = {
        {"zeros over it", [](const std::string& p, size_t n) {
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             const std::vector<char> zeros(n, 0);
             f.write(zeros.data(), std::streamsize(n));
         }},
        {"removed", [](const std::string& p, size_t) { std::filesystem::remove(p); }},
    };
    for (const Case& c : cases) {
        c.change(path, tone.size());
        const Uint64 start = SDL_GetTicks64();
        plat::PlaySound(music);
        EXPECT_EQ(plat::IsSoundPlaying(music), 1) << c.what;
        EXPECT_EQ(WaitForEnd(music, 5000), 0) << c.what;
        EXPECT_GE(SDL_GetTicks64() - start, ToneMs / 2) << c.what << ": cut short";
    }
}

TEST_F(SoundTest, UnplayableFilesGiveNoHandleAndOneLineEach) {
    const std::vector<uint8_t> tone = ReadBytes(Tone);
    ASSERT_GT(tone.size(), 200u);
    std::vector<uint8_t> noise(20000);
    uint32_t x = 12345;
    for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    struct Case { const char* name; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {"empty", {}},
        {"zeros", std::vector<uint8_t>(64, 0)},
        {"noise", noise},
        {"text", {'I', 'D', '3', ' ', 'n', 'o', 't', ' ', 'r', 'e', 'a', 'l', 'l', 'y'}},
        {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}},
        {"header only", std::vector<uint8_t>(tone.begin(), tone.begin() + 4)},
        {"cut inside the first frame", std::vector<uint8_t>(tone.begin(), tone.begin() + 40)},
    };
    testfiles::StderrCapture capture;
    std::vector<plat::Handle> got;
    for (const Case& c : cases) {
        WriteBytes(dir.File("bad.mp3"), c.bytes);
        got.push_back(plat::LoadSound(dir.File("bad.mp3").c_str(), 3));
    }
    got.push_back(plat::LoadSound(dir.File("missing.mp3").c_str(), 3));
    got.push_back(plat::LoadSound(dir.Path().c_str(), 3));  // a folder
    // A file cut after a few frames still plays what it has.
    WriteBytes(dir.File("short.mp3"), std::vector<uint8_t>(tone.begin(), tone.begin() + 500));
    const plat::Handle cut = plat::LoadSound(dir.File("short.mp3").c_str(), 3);
    plat::PlaySound(cut);
    const int cutEnd = WaitForEnd(cut, 5000);
    const std::string printed = capture.Finish();

    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(got[i], plat::NoHandle) << cases[i].name;
    EXPECT_EQ(got[std::size(cases)], plat::NoHandle) << "missing";
    EXPECT_EQ(got[std::size(cases) + 1], plat::NoHandle) << "folder";
    EXPECT_GE(cut, 0);
    EXPECT_EQ(cutEnd, 0);
    // One line per file that failed, naming it and why; nothing from the
    // decoder itself.
    std::string expected;
    for (size_t i = 0; i < std::size(cases); ++i)
        expected += "palvo-puzzle: " + dir.File("bad.mp3") + ": no playable MP3 audio\n";
    expected += "palvo-puzzle: " + dir.File("missing.mp3") + ": not found\n";
    expected += "palvo-puzzle: " + dir.Path() + ": not a regular file\n";
    EXPECT_EQ(printed, expected);
}

TEST_F(SoundTest, InvalidHandlesNeverReadAsStopped) {
    const plat::Handle missing = plat::LoadSound(dir.File("missing.mp3").c_str(), 3);
    EXPECT_EQ(missing, plat::NoHandle);
    const plat::Handle real = plat::LoadSound(Tone, 3);
    ASSERT_GE(real, 0);
    for (plat::Handle h : {missing, plat::Handle{-1}, plat::Handle{real + 1}, plat::Handle{57}}) {
        plat::PlaySound(h);
        plat::StopSound(h);
        EXPECT_EQ(plat::IsSoundPlaying(h), -1) << h;
    }
    EXPECT_EQ(plat::IsSoundPlaying(real), 0) << "another handle's calls reached it";
}

TEST_F(SoundTest, SuspendStopsTheAudioThreadAndKeepsThePlace) {
    const plat::Handle tone = plat::LoadSound(Tone, 3);
    ASSERT_GE(tone, 0);
    plat::PlaySound(tone);
    SDL_Delay(ToneMs / 3);
    ASSERT_EQ(plat::IsSoundPlaying(tone), 1);
    EXPECT_EQ(AudioThreads(1), 1);

    plat::detail::PauseSound();
    // A paused SDL 2 device would still wake its thread for every buffer.
    EXPECT_EQ(AudioThreads(0), 0);
    SDL_Delay(ToneMs * 2);  // the whole sound would have ended meanwhile
    EXPECT_EQ(plat::IsSoundPlaying(tone), 1);
    plat::detail::PauseSound();  // a second suspend changes nothing
    plat::detail::ResumeSound();
    EXPECT_EQ(AudioThreads(1), 1);
    EXPECT_EQ(plat::IsSoundPlaying(tone), 1) << "the music goes on after the pause";
    EXPECT_EQ(WaitForEnd(tone, 5000), 0);
    plat::detail::ResumeSound();  // without a suspend: nothing to do
    EXPECT_EQ(AudioThreads(1), 1);

    plat::PlaySound(tone);  // and the device still plays anew
    EXPECT_EQ(WaitForEnd(tone, 5000), 0);
}

// Pitch of one channel of 44.1 kHz interleaved stereo, from the rising
// crossings of a band around zero (so the codec's hiss does not count), and
// how long the tone lasted from its first frame.
struct Pitch { double hz; double seconds; long first; };
Pitch MeasurePitch(const std::vector<int16_t>& samples, size_t channel) {
    bool low = false;
    long first = -1, last = -1, rises = 0;
    for (size_t i = channel; i < samples.size(); i += 2) {
        if (samples[i] < -1000) {
            low = true;
        } else if (samples[i] > 1000 && low) {
            low = false;
            const long frame = static_cast<long>(i / 2);
            if (first < 0) first = frame;
            last = frame;
            ++rises;
        }
    }
    if (rises < 2) return {0, 0, 0};
    const double seconds = double(last - first) / 44100;
    return {double(rises - 1) / seconds, seconds, first};
}

// How close one channel comes to a pure sine over the middle half of its
// tone: the sine's power over what is left, in dB, for the best frequency
// near the pitch. A converter that loses its place at every buffer leaves
// a click there.
double CleanDb(const std::vector<int16_t>& samples, size_t channel, const Pitch& p) {
    const long a = p.first + long(p.seconds * 44100 / 4), b = p.first + long(p.seconds * 44100 * 3 / 4);
    auto fit = [&](double hz) {
        // y = s sin + c cos + d by least squares (Gauss-Jordan on 3 x 3).
        double m[3][4] = {};
        for (long i = a; i < b; ++i) {
            const double t = 2 * std::numbers::pi * hz * double(i) / 44100;
            const double v[3] = {std::sin(t), std::cos(t), 1}, y = samples[size_t(i) * 2 + channel];
            for (int r = 0; r < 3; ++r) {
                for (int k = 0; k < 3; ++k) m[r][k] += v[r] * v[k];
                m[r][3] += v[r] * y;
            }
        }
        for (int q = 0; q < 3; ++q)
            for (int r = 0; r < 3; ++r)
                if (r != q) {
                    const double k = m[r][q] / m[q][q];
                    for (int j = 0; j < 4; ++j) m[r][j] -= k * m[q][j];
                }
        double sine = 0, rest = 0;
        for (long i = a; i < b; ++i) {
            const double t = 2 * std::numbers::pi * hz * double(i) / 44100;
            const double f = m[0][3] / m[0][0] * std::sin(t) + m[1][3] / m[1][1] * std::cos(t) + m[2][3] / m[2][2];
            const double e = samples[size_t(i) * 2 + channel] - f;
            sine += f * f;
            rest += e * e;
        }
        return 10 * std::log10(sine / std::max(rest, 1.0));
    };
    double best = -1e9, lo = p.hz * 0.99, hi = p.hz * 1.01;
    for (int round = 0; round < 4; ++round) {
        const double step = (hi - lo) / 40;
        double at = lo;
        for (double hz = lo; hz <= hi; hz += step) {
            const double db = fit(hz);
            if (db > best) best = db, at = hz;
        }
        lo = at - step;
        hi = at + step;
    }
    return best;
}

// What the device got while play() ran on a fresh session: SDL's disk
// driver writes what the device is given, in its format (44.1 kHz
// interleaved stereo).
std::vector<int16_t> DeviceOutput(const TempDir& dir, const std::function<void()>& play) {
    const char* env = std::getenv("SDL_AUDIODRIVER");
    const std::string savedDriver = env ? env : "";
    const std::string out = dir.File("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    EXPECT_EQ(plat::Init(), 0);
    play();
    plat::Shutdown();  // the device writes its last buffer as it closes
    if (savedDriver.empty())
        unsetenv("SDL_AUDIODRIVER");
    else
        setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    unsetenv("SDL_DISKAUDIOFILE");
    const std::vector<uint8_t> bytes = ReadBytes(out);
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    return samples;
}

// Converted to the device's rate, a tone stays a clean tone: these come out
// 55-74 dB clear of the nearest sine; the same converter fed buffers it
// cannot end on a whole output frame gave 37-43 dB, libmpg123's resampler 30-36.
TEST(SoundOutput, TheDeviceGetsEachChannelCleanAtItsPitch) {
    TempDir dir;
    struct Case { std::string file; double leftHz, rightHz; };
    const Case cases[] = {{Tone, 440, 440}, {Tone48, 440, 660},
                          {PALVO_FIXTURE_DIR "/rates/24000-mono.mp3", 440, 440}};
    for (const Case& c : cases) {
        const std::vector<int16_t> samples = DeviceOutput(dir, [&] {
            const plat::Handle tone = plat::LoadSound(c.file.c_str(), 3);
            ASSERT_GE(tone, 0) << c.file;
            plat::PlaySound(tone);
            EXPECT_EQ(WaitForEnd(tone, 5000), 0) << c.file;
        });
        const double want[] = {c.leftHz, c.rightHz};
        for (size_t ch = 0; ch < 2; ++ch) {
            const Pitch p = MeasurePitch(samples, ch);
            EXPECT_NEAR(p.hz, want[ch], want[ch] / 50) << c.file << " channel " << ch;
            EXPECT_GT(p.seconds, 0.25) << c.file << " channel " << ch << ": cut short";
            if (p.seconds > 0.25) {
                EXPECT_GT(CleanDb(samples, ch, p), 50) << c.file << " channel " << ch;
            }
        }
    }
}

// Ends the test binary with a line if the work is not over in time: a
// stalled decoder holds the one thread that could report a failure.
class Watchdog {
public:
    Watchdog(std::string what, int seconds)
        : thread_([this, what, seconds] {
              std::unique_lock lock(mutex_);
              if (done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return over_; })) return;
              std::fprintf(stderr, "%s: not done after %d s\n", what.c_str(), seconds);
              std::_Exit(1);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            over_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool over_ = false;
    std::thread thread_;
};

// Every rate MPEG audio has, mono and stereo, each file opening with an
// Info frame that claims 2^32 - 1 frames: libmpg123 resampling to the
// device's rate spent about 20 s in the load of each one that was not at
// 44.1 kHz. Loaded at once, each plays at its pitch for its length.
TEST(SoundOutput, EveryRateLoadsAtOnceAndPlaysAtItsPitch) {
    TempDir dir;
    const std::string rates = PALVO_FIXTURE_DIR "/rates/";
    // The 24 kHz file twice over: a long file with that first frame.
    std::vector<uint8_t> twice = ReadBytes(rates + "24000-mono.mp3");
    twice.insert(twice.end(), twice.begin(), twice.end());
    WriteBytes(dir.File("twice.mp3"), twice);
    // A change of rate ends the music: what follows is not played at the
    // first part's rate.
    std::vector<uint8_t> changing = ReadBytes(rates + "24000-stereo.mp3");
    const std::vector<uint8_t> second = ReadBytes(rates + "48000-stereo.mp3");
    changing.insert(changing.end(), second.begin(), second.end());
    WriteBytes(dir.File("changing.mp3"), changing);
    // The tone's span, from its first rise to its last: the encoder may end
    // it a little early (sox decodes 0.26 s of the 11.025 kHz one).
    struct Case { std::string file; double rightHz, seconds; };
    std::vector<Case> cases;
    for (const char* rate : {"8000", "11025", "16000", "22050", "24000", "32000", "44100", "48000"}) {
        cases.push_back({rates + rate + "-mono.mp3", 440, 0.3});
        cases.push_back({rates + rate + "-stereo.mp3", 660, 0.3});
    }
    // Two tones with the encoder's silence between: no pitch over the span.
    cases.push_back({dir.File("twice.mp3"), 0, 0.68});
    cases.push_back({dir.File("changing.mp3"), 660, 0.3});
    // Faster than real time, where SDL's disk driver allows it.
    if (DiskDelayWorks) setenv("SDL_DISKAUDIODELAY", "1", 1);
    for (const Case& c : cases) {
        const Watchdog watchdog("loading and playing " + c.file, 5);
        const std::vector<int16_t> samples = DeviceOutput(dir, [&] {
            const plat::Handle tone = plat::LoadSound(c.file.c_str(), 3);
            ASSERT_GE(tone, 0) << c.file;
            plat::PlaySound(tone);
            EXPECT_EQ(WaitForEnd(tone, 3000), 0) << c.file;
        });
        const double want[] = {440, c.rightHz};
        for (size_t ch = 0; ch < 2; ++ch) {
            const Pitch p = MeasurePitch(samples, ch);
            if (c.rightHz > 0) {
                EXPECT_NEAR(p.hz, want[ch], want[ch] / 50) << c.file << " channel " << ch;
            }
            EXPECT_NEAR(p.seconds, c.seconds, 0.04) << c.file << " channel " << ch;
        }
    }
    unsetenv("SDL_DISKAUDIODELAY");
}

// M as the player presses it, taken at the next pump.
void PressM() {
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = SDLK_m;
        SDL_PushEvent(&e);
    }
    ASSERT_EQ(plat::PumpMessages(), 0);
}

// M silences what reaches the device while the music plays on, unheard,
// and a second M lets it be heard again from where it has got to.
TEST(SoundOutput, MuteSilencesTheDeviceAndTheMusicPlaysOn) {
    TempDir dir;
    // Tone48 without its first frame (the encoder's, giving the length)
    // ten times over: 3 s of the same two pitches.
    const std::vector<uint8_t> tone = ReadBytes(Tone48);
    ASSERT_GT(tone.size(), 192u);
    std::vector<uint8_t> longTone;
    for (int i = 0; i < 10; ++i) longTone.insert(longTone.end(), tone.begin() + 192, tone.end());
    WriteBytes(dir.File("long.mp3"), longTone);
    const std::string longPath = dir.File("long.mp3");

    int playing = -1, ended = -1;
    // Muted before it starts: it still plays, and ends by itself, unheard.
    std::vector<int16_t> samples = DeviceOutput(dir, [&] {
        PressM();
        const plat::Handle music = plat::LoadSound(Tone48, 3);
        plat::PlaySound(music);
        playing = plat::IsSoundPlaying(music);
        ended = WaitForEnd(music, 5000);
    });
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(ended, 0) << "muted music must play on to its end";
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 0);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), 0);

    // Muted, then heard again a second into the music: the rest is heard,
    // and only the rest (the muted second was not held back).
    int stillPlaying = -1;
    samples = DeviceOutput(dir, [&] {
        PressM();
        const plat::Handle music = plat::LoadSound(longPath.c_str(), 3);
        ASSERT_GE(music, 0);
        plat::PlaySound(music);
        SDL_Delay(1000);
        stillPlaying = plat::IsSoundPlaying(music);
        PressM();
        ended = WaitForEnd(music, 10000);
    });
    EXPECT_EQ(stillPlaying, 1);
    EXPECT_EQ(ended, 0);
    for (size_t ch = 0; ch < 2; ++ch) {
        const Pitch p = MeasurePitch(samples, ch);
        EXPECT_GT(p.seconds, 1.0) << "channel " << ch << ": the rest was not heard";
        EXPECT_LT(p.seconds, 2.7) << "channel " << ch << ": the muted part was heard or held back";
    }
}

TEST(SoundWithoutDevice, GameRunsSilent) {
    // No device at all: Init still succeeds, and nothing reads as stopped.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_EQ(plat::Init(), 0);
    const plat::Handle tone = plat::LoadSound(Tone, 3);
    EXPECT_EQ(tone, plat::NoHandle);
    plat::PlaySound(tone);
    EXPECT_EQ(plat::IsSoundPlaying(tone), -1);
    plat::detail::PauseSound();
    plat::detail::ResumeSound();
    EXPECT_EQ(plat::IsSoundPlaying(tone), -1);
    plat::Shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
