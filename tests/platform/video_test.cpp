// Frame pacing and where a picture comes from: the first folder's copy that
// decodes, whenever the decode happens.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/internal.h"
#include "tests/platform/support.h"

using namespace palvo_test;

namespace {

TEST(FramePacing, DeadlinesFollowThePeriodWithoutDrift) {
    constexpr int64_t P = 16'666'667;   // 60 Hz
    struct Case {
        const char* what;
        int64_t now, previous, want;
    };
    const Case cases[] = {
        {"first frame counts from now", 5'000, 0, 5'000 + P},
        {"on time: one period after the last deadline", 1'000'000'000, 990'000'000, 990'000'000 + P},
        {"a late wake-up is not added on", 1'000'000'000 + 2'000'000, 1'000'000'000, 1'000'000'000 + P},
        {"exactly one period behind still keeps the beat", 1'000'000'000 + P, 1'000'000'000, 1'000'000'000 + P},
        {"further behind starts afresh", 1'000'000'000 + P + 1, 1'000'000'000, 1'000'000'000 + 2 * P + 1},
        {"long stall (a pause) starts afresh", 9'000'000'000, 1'000'000'000, 9'000'000'000 + P},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::detail::NextFrameDeadline(c.now, c.previous, P), c.want) << c.what;

    // Sixty frames that each wake 3 ms late still end one second on.
    int64_t deadline = 0, now = 0;
    for (int frame = 0; frame < 60; ++frame) {
        deadline = plat::detail::NextFrameDeadline(now, deadline, P);
        now = deadline + 3'000'000;
    }
    EXPECT_EQ(deadline, 60 * P);
}

// A picture in the player's folder and in ./sozai/, the first copy damaged
// inside its image data (every chunk length intact, so the check at load
// passes and only the decode finds it).
class FallbackTest : public ::testing::Test {
protected:
    static constexpr uint32_t Good = 0x2080c0ff, Other = 0xc08020ff;   // RGBA

    // The player's folder is <data home>/palvo-puzzle: XDG_DATA_HOME's on
    // Linux, %APPDATA%'s on Windows.
    void SetUp() override {
        top_ = std::filesystem::current_path();
        std::filesystem::create_directories(dir.File("user/palvo-puzzle/sozai"));
        std::filesystem::create_directories(dir.File("work/sozai"));
        setenv("XDG_DATA_HOME", dir.File("user").c_str(), 1);
        setenv("APPDATA", dir.File("user").c_str(), 1);
        std::filesystem::current_path(dir.File("work"));
    }
    void TearDown() override {
        plat::Shutdown();
        std::filesystem::current_path(top_);
    }
    static std::vector<uint8_t> Damaged(uint32_t rgba) {
        std::vector<uint8_t> png = testpng::Encode(testpng::Filled(40, 30, rgba));
        const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1);
        idat[60] ^= 0x5a;   // inside the data; the chunk's checksum no longer fits
        return png;
    }
    void Write(const std::string& where, const std::vector<uint8_t>& bytes) {
        WriteBytes(dir.File(where + "/sozai/p.png"), bytes);
    }
    uint32_t Drawn() {
        hand::Reset();
        plat::ClearScreen();
        plat::DrawImage(10, 10, image_, true);
        plat::Flip();
        return hand::PresentedPixel(30, 25);
    }
    // Starts the platform and loads the picture; with drawFirst, the first
    // frame draws it (decoded on the spot), else it is decoded once that
    // frame is out. afterLoad runs between the load and the decode.
    void Start(bool drawFirst, const std::function<void()>& afterLoad = {}) {
        plat::SetBackgroundColour(0, 0, 0);
        ASSERT_EQ(plat::Init(), 0);
        image_ = plat::LoadImage("sozai/p.png");
        if (afterLoad) afterLoad();
        if (!drawFirst) {
            plat::ClearScreen();
            plat::Flip();
        }
    }

    TempDir dir;
    plat::Handle image_ = plat::NoHandle;
    std::filesystem::path top_;
    testfiles::SavedEnvironment savedEnv_{"XDG_DATA_HOME", "APPDATA"};
};

TEST_F(FallbackTest, ACopyThatFailsToDecodePassesOnToTheNextFolders) {
    const std::string userCopy = dir.File("user/palvo-puzzle/sozai/p.png");
    struct Case {
        const char* what;
        bool userDamaged, workDamaged, drawFirst;
        uint32_t want;
        std::string printed;
        std::vector<uint8_t> userAfterLoad = {};   // the player's copy replaced before its decode
    };
    const std::vector<uint8_t> huge =
        testpng::ClaimingSize(testpng::Encode(testpng::Filled(40, 30, Good)), 100000, 100000);
    const Case cases[] = {
        {"the player's copy first", false, false, true, Good >> 8, ""},
        {"damaged, decoded after the first frame", true, false, false, Other >> 8,
         "palvo-puzzle: " + userCopy + ": damaged PNG\n"},
        {"damaged, decoded in the first frame", true, false, true, Other >> 8,
         "palvo-puzzle: " + userCopy + ": damaged PNG\n"},
        {"every copy damaged: nothing drawn", true, true, false, 0,
         "palvo-puzzle: " + userCopy + ": damaged PNG\npalvo-puzzle: sozai/p.png: damaged PNG\n"},
        // Decoded as it now claims to be, it would ask for 40 GB.
        {"replaced after its load by one claiming another size", false, false, false, Other >> 8,
         "palvo-puzzle: " + userCopy + ": changed while it was being loaded\n", huge},
        {"replaced after its load by a good picture of another size", false, false, false, Other >> 8,
         "palvo-puzzle: " + userCopy + ": changed while it was being loaded\n",
         testpng::Encode(testpng::Filled(30, 40, Good))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("user/palvo-puzzle", c.userDamaged ? Damaged(Good) : testpng::Encode(testpng::Filled(40, 30, Good)));
        Write("work", c.workDamaged ? Damaged(Other) : testpng::Encode(testpng::Filled(40, 30, Other)));
        uint32_t drawn = 0;
        const std::string printed = testfiles::CaptureStderr([&] {
            Start(c.drawFirst, [&] {
                if (!c.userAfterLoad.empty()) WriteBytes(userCopy, c.userAfterLoad);
            });
            drawn = Drawn();
        });
        EXPECT_EQ(drawn, c.want);
        EXPECT_EQ(printed, c.printed);
        plat::Shutdown();
    }
}

}  // namespace
