// Faults found by trying the platform as an attacker and a careless user
// would: asset paths that are not files, files over the caps or changed
// during a game, a font search that never ends, and another local user
// planting or holding the one-copy lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/reliability/support.h"
#include "tests/support/files.h"
#include "tests/support/hand.h"
#include "tests/support/png_writer.h"
#include "tests/support/processes.h"

namespace fs = std::filesystem;

namespace {

const char* const Tone = PALVO_FIXTURE_DIR "/tone.mp3";   // 0.3 s

std::string MakeTempDir()
{
    char pattern[] = "/tmp/palvo-harden-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

using testfiles::ReadBytes;
using testfiles::WriteBytes;

class HardeningTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = MakeTempDir();
        ASSERT_FALSE(dir_.empty());
        hand::Reset();
        ASSERT_EQ(plat::Init(), 0);
    }
    void TearDown() override
    {
        plat::Shutdown();
        fs::remove_all(dir_);
    }
    std::string File(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

// A FIFO, a folder, a device or a socket where an asset should be: each
// fails at once like a broken file, never waiting for a writer that does
// not come. A file of /proc that fails to read is called what it is.
TEST_F(HardeningTest, OnlyRegularFilesAreRead)
{
    fs::create_symlink("/proc/self/mem", File("memory"));
    ASSERT_EQ(mkfifo(File("fifo").c_str(), 0600), 0);
    fs::create_directory(File("folder"));
    fs::create_symlink("/dev/zero", File("device"));
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", File("socket").c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    for (const char* name : {"fifo", "folder", "device", "socket", "memory"}) {
        const std::string path = File(name);
        plat::Handle tiles[16];
        plat::Handle image = 0, sound = 0;
        int tiled = 0;
        const std::string printed = testfiles::CaptureStderr([&] {
            image = plat::LoadImage(path.c_str());
            tiled = plat::LoadTiledImage(path.c_str(), 16, 4, 4, 100, 140, tiles);
            sound = plat::LoadSound(path.c_str(), 3);
        });
        EXPECT_EQ(image, plat::NoHandle) << name;
        EXPECT_EQ(tiled, -1) << name;
        EXPECT_EQ(sound, plat::NoHandle) << name;
        const std::string line = "palvo-puzzle: " + path +
                                 (name == std::string("memory") ? ": cannot be read\n" : ": not a regular file\n");
        // One line for the picture (its tiles are not tried again), one for the music.
        EXPECT_EQ(printed, line + line) << name;
    }
    close(sock);
}

// PNGs are refused by their header's size before anything is decoded, and
// read from memory, so a chunk that claims gigabytes ends at the file's end.
TEST_F(HardeningTest, ImagesOverTheCapsAreRefusedBeforeDecoding)
{
    struct Case {
        const char* name;
        int width, height;
        bool loads;
    };
    const Case cases[] = {
        {"at-the-caps", 2048, 1600, true},
        {"a-side-over", 2049, 1, false},
        {"a-tall-side-over", 1, 2049, false},
        {"pixels-over", 2048, 1601, false},
    };
    for (const Case& c : cases) {
        const std::string path = File(std::string(c.name) + ".png");
        ASSERT_TRUE(testpng::Write(path, testpng::Filled(c.width, c.height, 0x336699ff)));
        plat::Handle image = 0;
        const std::string printed = testfiles::CaptureStderr([&] { image = plat::LoadImage(path.c_str()); });
        EXPECT_EQ(image >= 0, c.loads) << c.name;
        EXPECT_EQ(printed, c.loads ? "" : "palvo-puzzle: " + path + ": too large\n") << c.name;
    }

    // A file far larger than any picture (sparse: no disk is used).
    const std::string big = File("big.png");
    WriteBytes(big, testpng::Encode(testpng::Filled(4, 4, 0xff0000ff)));
    ASSERT_EQ(truncate(big.c_str(), off_t{64} << 20), 0);
    ASSERT_TRUE(procmem::ResetPeak());
    const int64_t before = procmem::PeakKiB();
    EXPECT_EQ(plat::LoadImage(big.c_str()), plat::NoHandle);

    // A second chunk claiming 2 GB after a valid header.
    std::vector<uint8_t> claim = testpng::Encode(testpng::Filled(4, 4, 0x00ff00ff));
    const uint8_t huge[] = {0x7f, 0xff, 0xff, 0xf0, 't', 'E', 'X', 't', 'a', 'b', 'c'};
    claim.insert(claim.begin() + 33, std::begin(huge), std::end(huge));
    WriteBytes(File("claim.png"), claim);
    EXPECT_EQ(plat::LoadImage(File("claim.png").c_str()), plat::NoHandle);
    EXPECT_LT(procmem::PeakKiB() - before, 8 * 1024);
}

// An ID3v2 tag is skipped, not read: one claiming 256 MB costs nothing (the
// file then ends inside its tag, so there is nothing to play).
TEST_F(HardeningTest, AHugeTagInFrontOfTheMusicCostsNoMemory)
{
    std::vector<uint8_t> mp3 = {'I', 'D', '3', 4, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f};   // 256 MB
    const std::vector<uint8_t> tone = ReadBytes(Tone);
    mp3.insert(mp3.end(), tone.begin(), tone.end());
    WriteBytes(File("tagged.mp3"), mp3);
    ASSERT_TRUE(procmem::ResetPeak());
    const int64_t before = procmem::PeakKiB();
    plat::LoadSound(File("tagged.mp3").c_str(), 3);
    EXPECT_LT(procmem::PeakKiB() - before, 8 * 1024);
    // A file over the music's cap is refused outright.
    WriteBytes(File("long.mp3"), tone);
    ASSERT_EQ(truncate(File("long.mp3").c_str(), off_t{64} << 20), 0);
    const std::string printed =
        testfiles::CaptureStderr([&] { EXPECT_EQ(plat::LoadSound(File("long.mp3").c_str(), 3), plat::NoHandle); });
    EXPECT_EQ(printed, "palvo-puzzle: " + File("long.mp3") + ": too large\n");
}

// Ends when the sound stops, or after five seconds.
void WaitUntilStopped(plat::Handle sound)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (plat::IsSoundPlaying(sound) == 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The player may overwrite the music while a game runs. It was read whole
// when it loaded, so the game, which restarts stopped music every frame,
// plays on as before and never reads the file again.
TEST_F(HardeningTest, MusicOverwrittenDuringAGamePlaysOnFromMemory)
{
    const std::vector<uint8_t> tone = ReadBytes(Tone);
    WriteBytes(File("bgm.mp3"), tone);
    const plat::Handle music = plat::LoadSound(File("bgm.mp3").c_str(), 3);
    ASSERT_GE(music, 0);
    plat::PlaySound(music);
    {
        std::fstream f(File("bgm.mp3"), std::ios::binary | std::ios::in | std::ios::out);
        const std::vector<char> zeros(tone.size(), 0);
        f.write(zeros.data(), std::streamsize(zeros.size()));
    }
    WaitUntilStopped(music);
    for (int frame = 0; frame < 100; frame++) {
        if (plat::IsSoundPlaying(music) == 0) plat::PlaySound(music);
        ASSERT_EQ(plat::IsSoundPlaying(music), 1) << "silent at frame " << frame;
    }
    plat::StopSound(music);
}

// Every path the game prints has its control characters shown escaped, so
// a folder's name can neither retitle the terminal nor forge a line.
TEST_F(HardeningTest, PrintedPathsShowControlCharactersEscaped)
{
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"title\033]0;owned\007.png", "title\\033]0;owned\\007.png"},
        {"two\nlines.png", "two\\nlines.png"},
        {"tab\tand\177del.png", "tab\\tand\\177del.png"},
        {"csi-\xc2\x9b" "2J.png", "csi-\\302\\2332J.png"},   // C1, as UTF-8
        {"plain-\xe3\x81\x82\xc2\xa9.png", "plain-\xe3\x81\x82\xc2\xa9.png"},   // other UTF-8 stays
    };
    for (const Case& c : cases) {
        const std::string path = File(c.name);
        const std::string printed = testfiles::CaptureStderr([&] { plat::LoadImage(path.c_str()); });
        EXPECT_EQ(printed, "palvo-puzzle: " + dir_ + "/" + c.shown + ": not found\n") << c.shown;
    }
}

class FontSearchTest : public HardeningTest {
protected:
    void SetUp() override
    {
        dir_ = MakeTempDir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(mkfifo(File("fonts.conf").c_str(), 0600), 0);
        const char* old = std::getenv("FONTCONFIG_FILE");
        if (old) saved_ = old;
        hadOld_ = old != nullptr;
        setenv("FONTCONFIG_FILE", File("fonts.conf").c_str(), 1);
        hand::Reset();
        printed_ = testfiles::CaptureStderr([] { ASSERT_EQ(plat::Init(), 0); });
    }
    void TearDown() override
    {
        // The search is still stuck reading the FIFO; a writer that closes
        // lets it end.
        const int fd = open(File("fonts.conf").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        if (hadOld_)
            setenv("FONTCONFIG_FILE", saved_.c_str(), 1);
        else
            unsetenv("FONTCONFIG_FILE");
        HardeningTest::TearDown();
    }
    std::string saved_;
    bool hadOld_ = false;
    std::string printed_;
};

// A font configuration that would never end (a FIFO) must not freeze the
// start or the frames: the game runs without text, and says why once.
TEST_F(FontSearchTest, AFontSearchThatNeverEndsDoesNotFreezeTheFrames)
{
    EXPECT_EQ(printed_, "palvo-puzzle: " + File("fonts.conf") + ": not a regular file: text is not drawn\n");
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (int frame = 0; frame < 30; frame++) {
        plat::ClearScreen();
        plat::DrawText(10, 10, "240", plat::MakeColour(255, 255, 255));
        EXPECT_EQ(plat::GetTextWidth("240", 3), 0);
        plat::Flip();
        ASSERT_EQ(plat::PumpMessages(), 0);
        // Far from "for ever".
        ASSERT_LT(Clock::now() - start, std::chrono::seconds(20)) << "frame " << frame;
    }
}

// --- The one-copy lock against another local user ---

class LockTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = MakeTempDir();
        ASSERT_FALSE(dir_.empty());
        fs::create_directories(dir_ + "/runtime");
        fs::permissions(dir_ + "/runtime", fs::perms::owner_all);
        fs::create_directories(dir_ + "/tmp");
        fs::create_directories(dir_ + "/home");
        setenv("XDG_RUNTIME_DIR", (dir_ + "/runtime").c_str(), 1);
        setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
        setenv("HOME", (dir_ + "/home").c_str(), 1);
        unsetenv("XDG_CACHE_HOME");
    }
    void TearDown() override
    {
        plat::Shutdown();
        fs::remove_all(dir_);
    }

    static int InitWithLock()
    {
        hand::Reset();
        return plat::Init();
    }

    testfiles::SavedEnvironment env_{"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME", "HOME"};
    std::string dir_;
};

// Whatever another user (or a broken set-up) left where the lock would go,
// a second copy is still refused, naming the first, and nobody's file is
// touched. Root can plant as another user, so each case really is foreign.
TEST_F(LockTest, ASecondCopyIsRefusedWhateverWasPlanted)
{
    const uid_t other = 65534;   // nobody
    auto privateTmp = [&] { return dir_ + "/tmp/palvo-puzzle-" + std::to_string(geteuid()); };
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool foreign;   // needs root to plant as another user
    };
    const Case cases[] = {
        {"nothing planted", [] {}, false},
        {"runtime folder is a file", [&] {
             fs::remove_all(dir_ + "/runtime");
             WriteBytes(dir_ + "/runtime", {'x'});
         }, false},
        {"runtime folder open to all", [&] {
             fs::permissions(dir_ + "/runtime", fs::perms::all);
         }, false},
        {"no runtime folder, temp folder planted by another user", [&] {
             unsetenv("XDG_RUNTIME_DIR");
             fs::create_directory(privateTmp());
             ASSERT_EQ(chown(privateTmp().c_str(), other, other), 0);
         }, true},
        {"no runtime folder, temp folder a link to another's", [&] {
             unsetenv("XDG_RUNTIME_DIR");
             fs::create_directory(dir_ + "/elsewhere");
             fs::create_directory_symlink(dir_ + "/elsewhere", privateTmp());
         }, false},
        {"lock is a hard link to another file", [&] {
             WriteBytes(dir_ + "/victim", {'v'});
             fs::create_hard_link(dir_ + "/victim", dir_ + "/runtime/palvo-puzzle.lock");
         }, false},
        {"lock is mode 000", [&] {
             WriteBytes(dir_ + "/runtime/palvo-puzzle.lock", {});
             fs::permissions(dir_ + "/runtime/palvo-puzzle.lock", fs::perms::none);
         }, false},
        {"lock is a FIFO", [&] {
             ASSERT_EQ(mkfifo((dir_ + "/runtime/palvo-puzzle.lock").c_str(), 0600), 0);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.foreign && geteuid() != 0) continue;
        TearDown();
        SetUp();
        c.plant();
        ASSERT_NO_FATAL_FAILURE(testproc::ExpectSecondCopyRefused(InitWithLock, InitWithLock));
        if (fs::exists(dir_ + "/victim")) {
            EXPECT_EQ(ReadBytes(dir_ + "/victim"), std::vector<uint8_t>{'v'});
        }
        // With the first copy gone, the next one starts.
        EXPECT_EQ(InitWithLock(), 0);
        plat::Shutdown();
    }
}

// With no private place at all the game still runs, and says so.
TEST_F(LockTest, NoPrivatePlaceRunsUnguardedAndSaysSo)
{
    unsetenv("XDG_RUNTIME_DIR");
    WriteBytes(dir_ + "/tmp-file", {'x'});
    setenv("TMPDIR", (dir_ + "/tmp-file").c_str(), 1);
    unsetenv("HOME");
    int result = -1;
    const std::string printed = testfiles::CaptureStderr([&] { result = InitWithLock(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed,
              "palvo-puzzle: no private folder for the one-copy lock: a second copy would not be stopped\n");
}

}  // namespace
