// A steady frame of the game's images, sound and input calls makes no heap
// allocations (texts are rendered each time they are drawn, so they are
// left out): every malloc in the process is counted while the frames run.
#include <atomic>
#include <functional>

#include "tests/platform/support.h"
#include "tests/support/alloc_count.h"

using alloc_count::allocations;
using alloc_count::counting;

using namespace palvo_test;

namespace {

using AllocationTest = PlatformTest;

TEST_F(AllocationTest, SteadyFramesDoNotAllocate) {
    const BoardLayout& board = PortraitLayout;
    const int w = 4 * board.cellWidth, h = 4 * board.cellHeight;
    std::vector<uint32_t> px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    px[1000] = 0xFF000000u;  // a keyed pixel: the tiles are drawn opaque, the whole blended
    const std::string path = dir.File("picture.png");
    ASSERT_TRUE(WritePng(path, w, h, px, PngKind::Rgb));
    plat::Handle tiles[16];
    ASSERT_EQ(plat::LoadTiledImage(path.c_str(), 16, 4, 4, board.cellWidth, board.cellHeight, tiles), 0);
    const plat::Handle picture = plat::LoadImage(path.c_str());
    ASSERT_GE(picture, 0);
    const plat::Handle music = plat::LoadSound(PALVO_FIXTURE_DIR "/tone.mp3", 3);

    // Frames shaped like the game's screens. Within one screen each image is
    // drawn either at its own size or scaled, never both: switching a texture
    // between the two makes SDL's software blitter rebuild its mapping.
    auto stretched = [&](const Rect& r) {
        plat::DrawStretchedImage(r.left, r.top, r.right, r.bottom, picture, true);
    };
    auto select = [&](int) {
        plat::StopSound(music);
        stretched(FrameRects[0]);
        stretched(PictureRects[0]);
        stretched(PictureRects[3]);
    };
    auto play = [&](int) {
        // Starting the music allocates, but once a song, so the counted
        // frames do not see it (the audio thread is not this test's business).
        plat::IsSoundPlaying(music);
        for (int k = 0; k < 15; ++k) {
            const Point at = CellOrigin(board, k);
            plat::DrawImage(at.x, at.y, tiles[k], false);
        }
    };
    auto hint = [&](int) {
        plat::IsSoundPlaying(music);
        stretched(BoardRect(board));
    };
    auto result = [&](int) {
        plat::StopSound(music);
        stretched(ResultPictureRect);
    };
    struct Screen { const char* name; std::function<void(int)> draw; };
    const Screen screens[] = {{"select", select}, {"play", play}, {"hint", hint}, {"result", result}};
    for (const Screen& screen : screens) {
        auto frame = [&](int n) {
            plat::ClearScreen();
            plat::SetBackgroundColour(n % 256, 2 * n % 255, 3 * n % 256);
            screen.draw(n);
            int x, y;
            plat::GetCursorPosition(&x, &y);
            plat::GetMouseButtons();
            plat::IsKeyDown(plat::Key::Escape);
            plat::GetMilliseconds();
            plat::GetRandom(3);
            plat::Flip();
            plat::PumpMessages();
        };
        for (int n = 0; n < 3; ++n) frame(n);
        allocations = 0;
        counting = true;
        for (int n = 3; n < 123; ++n) frame(n);
        counting = false;
        plat::StopSound(music);
        EXPECT_EQ(allocations.load(), 0) << screen.name;
    }
}

// The count sees what it must, however it is hooked in: C++'s new, and
// SDL's own allocations in its library.
TEST(AllocationCount, SeesNewAndSdl) {
    struct Case { const char* what; std::function<void()> allocate; };
    const Case cases[] = {
        {"new", [] {
             // Kept where the compiler must store it, so the pair is not left out.
             static std::atomic<int>* volatile kept;
             kept = new std::atomic<int>(1);
             delete kept;
         }},
        {"SDL_malloc", [] { SDL_free(SDL_malloc(64)); }},
        {"SDL_strdup", [] { SDL_free(SDL_strdup("palvo")); }},
    };
    for (const Case& c : cases) {
        allocations = 0;
        counting = true;
        c.allocate();
        counting = false;
        EXPECT_GE(allocations.load(), 1) << c.what;
    }
}

}  // namespace
