// A long random session on the fake platform: mouse moves, presses and
// keys (never Escape) with a scripted clock that jumps past the time limit
// now and then. Whatever the input, the game keeps a valid scene, every board
// stays a permutation, the board drawn is the board held, and memory does
// not grow.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "game/boards.h"
#include "game/frame.h"
#include "game/game_state.h"
#include "game/layout.h"
#include "tests/support/hand.h"
#include "tests/game/game_fixture.h"
#include "tests/reliability/support.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;   // slower, and its quarantine keeps freed memory resident
#else
constexpr bool Sanitized = false;
#endif

// Places where input does something, so that random presses reach every
// scene instead of mostly hitting empty screen; the boards count thrice.
const Rect Targets[] = {
    StartButtonRect, PictureRects[0], PictureRects[1], PictureRects[2], PictureRects[3],
    PictureRects[4], PictureRects[5], BoardRect(PortraitLayout), BoardRect(LandscapeLayout),
    BoardRect(LandscapeLayout), BoardRect(LandscapeLayout), HintButtonRect,
};

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

bool IsPermutation(const int32_t* cells)
{
    std::array<bool, 16> seen{};
    for (int i = 0; i < CellCount; i++) {
        if (cells[i] < 0 || cells[i] > 15 || seen[cells[i]]) return false;
        seen[cells[i]] = true;
    }
    return true;
}

class SoakTest : public testing::Test {
protected:
    void SetUp() override
    {
        reliability::CopyFixtureAssets(folder_.Path(), folder_.Top());
        ASSERT_EQ(folder_.Start(), 0);
    }

    fixture::GameFolder folder_{"soak"};
};

TEST_F(SoakTest, RandomInputThroughEveryScene)
{
    const int frames = EnvInt("PALVO_SOAK_FRAMES", Sanitized ? 20000 : 100000);
    const int checkpoint = frames / 10;
    const unsigned seed = unsigned(EnvInt("PALVO_SOAK_SEED", 20261215));
    RecordProperty("seed", int(seed));
    std::mt19937 rng(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    int32_t clock = 0;
    int x = 0, y = 0, buttons = 0;
    constexpr int KeyCount = 10;
    bool keys[KeyCount] = {};
    const plat::Key keyIds[KeyCount] = {plat::Key::F1,    plat::Key::F5,   plat::Key::F6,
                                        plat::Key::Enter, plat::Key::Space, plat::Key::Left,
                                        plat::Key::Right, plat::Key::Up,   plat::Key::Down,
                                        plat::Key::H};
    const double keyOdds[KeyCount] = {0.002, 0.003, 0.003, 0.02, 0.01, 0.03, 0.03, 0.03, 0.03, 0.005};

    int visits[6] = {};
    bool scrambled[PictureCount] = {};
    int timeOuts = 0, boardsChecked = 0;
    int64_t residentAtCheckpoint = -1;

    for (int frame = 0; frame < frames; frame++) {
        clock += between(10, 20);
        if (chance(0.0005)) clock += between(30000, 120000);
        if (chance(0.0003)) clock += 241001;   // past the whole limit at once
        hand::SetMilliseconds(clock);

        if (chance(0.3)) {
            if (chance(0.6)) {
                const Rect& r = Targets[between(0, int(std::size(Targets)) - 1)];
                x = between(r.left - 3, r.right + 3);
                y = between(r.top - 3, r.bottom + 3);
            } else {
                x = between(-40, 840);
                y = between(-40, 640);
            }
            hand::MoveCursor(x, y);
        }
        if (buttons ? chance(0.3) : chance(0.15)) buttons ^= 1;
        hand::SetButtons(buttons);
        for (int k = 0; k < KeyCount; k++) {
            if (keys[k] ? chance(0.5) : chance(keyOdds[k])) keys[k] = !keys[k];
            hand::SetKey(keyIds[k], keys[k]);
        }

        const int32_t before = game.scene;
        const bool hintShown = (buttons && InsideInclusive(HintButtonRect, x, y)) || keys[9];   // H
        const int32_t elapsed = clock - game.startTime;
        // The input goes in as events before the frame, as a player's would.
        ASSERT_EQ(plat::PumpMessages(), 0) << "frame " << frame;
        ASSERT_TRUE(RunFrame()) << "frame " << frame;

        ASSERT_GE(game.scene, SceneTitle) << "frame " << frame;
        ASSERT_LE(game.scene, SceneGameClear) << "frame " << frame;
        visits[game.scene]++;
        // Boards start zero-filled; once scrambled, each stays a permutation.
        if (game.scene == ScenePlay) scrambled[game.selectedPicture] = true;
        for (int p = 0; p < PictureCount; p++) {
            if (!scrambled[p]) continue;
            ASSERT_TRUE(IsPermutation(game.boards[p].cells)) << "picture " << p << ", frame " << frame;
        }
        if (before == ScenePlay && game.scene == SceneGameOver && elapsed >= 241000 && !keys[2])
            timeOuts++;

        if (before == ScenePlay && !hintShown) {
            const int p = game.selectedPicture;
            std::array<int, 16> held;
            for (int i = 0; i < 16; i++) held[i] = game.boards[p].cells[i];
            ASSERT_EQ(fixture::DrawnBoard(p), held) << "frame " << frame;
            boardsChecked++;
        }
        if (frame + 1 == checkpoint) residentAtCheckpoint = procmem::ResidentKiB();
    }

    for (int s = SceneTitle; s <= SceneGameClear; s++) EXPECT_GT(visits[s], 0) << "scene " << s;
    EXPECT_GT(timeOuts, 0);
    EXPECT_GT(boardsChecked, frames / 20);

    const int64_t residentAtEnd = procmem::ResidentKiB();
    RecordProperty("rss_kib_checkpoint", int(residentAtCheckpoint));
    RecordProperty("rss_kib_end", int(residentAtEnd));
    ASSERT_GT(residentAtCheckpoint, 0);
    // Nothing is allocated per frame, so the only growth allowed is the
    // allocator's own slack. ASan's quarantine holds every freed block, so
    // there only the frames are soaked.
    if (!Sanitized) {
        EXPECT_LE(residentAtEnd - residentAtCheckpoint, 1024);
    }
}

}  // namespace
