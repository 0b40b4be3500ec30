// The big-block region behind texture pixels and file bytes: blocks never
// overlap, freed space is merged and handed out again, a full region falls
// back to malloc, and SDL's hooks keep malloc's promises. Its own binary:
// the region is the process's, and no SDL session shares it here.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/internal.h"

using plat::detail::AllocateBig;
using plat::detail::BigBlockBytes;
using plat::detail::FreeBig;
using plat::detail::RegionBytes;

namespace {

constexpr size_t MiB = size_t{1} << 20;

struct Block {
    uint8_t* p;
    size_t size;
    uint8_t mark;
};

Block Fill(size_t size, uint8_t mark) {
    auto* p = static_cast<uint8_t*>(AllocateBig(size));
    if (p) std::memset(p, mark, size);
    return Block{p, size, mark};
}

bool Intact(const Block& b) {
    for (size_t i = 0; i < b.size; ++i)
        if (b.p[i] != b.mark) return false;
    return true;
}

// Every test leaves the region as it found it: all its blocks freed.
TEST(BigBlocks, BlocksOfEverySizeKeepTheirContents) {
    const size_t sizes[] = {1, 100, BigBlockBytes - 1, BigBlockBytes, BigBlockBytes + 1,
                            600 * 250 * 4, 560 * 400 * 4, 3 * MiB + 7, 0};
    std::vector<Block> blocks;
    uint8_t mark = 1;
    for (int round = 0; round < 3; ++round)
        for (size_t size : sizes) blocks.push_back(Fill(size, mark++));
    for (const Block& b : blocks) {
        ASSERT_NE(b.p, nullptr);
        EXPECT_TRUE(Intact(b)) << "a block of " << b.size << " bytes was overwritten";
    }
    // Freed in a scattered order, the rest still intact, then refilled.
    for (size_t i = 0; i < blocks.size(); i += 2) FreeBig(blocks[i].p);
    std::vector<Block> again;
    for (size_t i = 0; i < blocks.size(); i += 2) again.push_back(Fill(blocks[i].size, mark++));
    for (size_t i = 1; i < blocks.size(); i += 2) EXPECT_TRUE(Intact(blocks[i]));
    for (const Block& b : again) EXPECT_TRUE(Intact(b));
    for (size_t i = 1; i < blocks.size(); i += 2) FreeBig(blocks[i].p);
    for (const Block& b : again) FreeBig(b.p);
}

TEST(BigBlocks, FreedNeighboursMergeIntoOneBlock) {
    const Block a = Fill(MiB, 1), b = Fill(MiB, 2), c = Fill(MiB, 3), d = Fill(MiB, 4);
    ASSERT_TRUE(a.p && b.p && c.p && d.p);
    // d keeps the three from rejoining the untouched end.
    FreeBig(a.p);
    FreeBig(c.p);
    FreeBig(b.p);
    const Block whole = Fill(3 * MiB, 5);
    EXPECT_EQ(whole.p, a.p) << "three freed neighbours were not merged";
    EXPECT_TRUE(Intact(d));
    FreeBig(whole.p);
    FreeBig(d.p);
    // Everything freed: the next block starts where the first one did.
    const Block first = Fill(MiB, 6);
    EXPECT_EQ(first.p, a.p);
    FreeBig(first.p);
}

// Start-up's file buffers are given back; the textures around them stay.
TEST(BigBlocks, TrimmingGivesBackOnlyFreedBlocks) {
    const Block live = Fill(MiB, 1), gap = Fill(MiB, 2), kept = Fill(MiB, 3), tail = Fill(2 * MiB, 4);
    ASSERT_TRUE(live.p && gap.p && kept.p && tail.p);
    FreeBig(gap.p);
    FreeBig(tail.p);
    plat::detail::TrimBigBlocks();
    EXPECT_TRUE(Intact(live));
    EXPECT_TRUE(Intact(kept));
    // Handed out again, the given-back pages come back clean.
    for (const Block& was : {gap, tail}) {
        auto* again = static_cast<uint8_t*>(AllocateBig(was.size));
        ASSERT_EQ(again, was.p);
        size_t dirty = 0;
        for (size_t i = 4096; i + 4096 < was.size; ++i) dirty += again[i] != 0;
        EXPECT_EQ(dirty, 0u) << "a freed block of " << was.size << " bytes was not given back";
        FreeBig(again);
    }
    FreeBig(live.p);
    FreeBig(kept.p);
}

TEST(BigBlocks, AFullRegionFallsBackToMalloc) {
    std::vector<Block> blocks;
    uint8_t mark = 1;
    for (size_t used = 0; used < RegionBytes + 8 * MiB; used += 4 * MiB)
        blocks.push_back(Fill(4 * MiB, mark++));
    blocks.push_back(Fill(RegionBytes + 1, mark++));   // larger than the region itself
    for (const Block& b : blocks) {
        ASSERT_NE(b.p, nullptr);
        EXPECT_TRUE(Intact(b));
    }
    for (const Block& b : blocks) FreeBig(b.p);
}

TEST(BigBlocks, ThreadsShareTheRegion) {
    auto work = [](uint8_t id, bool* ok) {
        for (int i = 0; i < 200; ++i) {
            const Block b = Fill(BigBlockBytes * size_t(1 + (i * 7 + id) % 9), id);
            if (!b.p || !Intact(b)) *ok = false;
            FreeBig(b.p);
        }
    };
    bool ok[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (uint8_t id = 0; id < 4; ++id) threads.emplace_back(work, uint8_t(id + 1), &ok[id]);
    for (std::thread& t : threads) t.join();
    for (bool each : ok) EXPECT_TRUE(each);
}

// What SDL relies on: calloc's zeroes even in reused memory, and realloc
// keeping the contents whichever side of the threshold either size is.
TEST(BigBlocks, SdlHooksKeepMallocsPromises) {
    plat::detail::UseBigBlocksForSdl();
    const size_t big = 2 * BigBlockBytes;
    void* dirty = SDL_malloc(big);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xAB, big);
    SDL_free(dirty);
    auto* zeroed = static_cast<uint8_t*>(SDL_calloc(big / 4, 4));
    ASSERT_NE(zeroed, nullptr);
    for (size_t i = 0; i < big; ++i) ASSERT_EQ(zeroed[i], 0) << "at " << i;
    SDL_free(zeroed);

    const size_t steps[] = {100, BigBlockBytes * 3, BigBlockBytes * 5, 200, 50};
    auto* p = static_cast<uint8_t*>(SDL_malloc(10));
    ASSERT_NE(p, nullptr);
    std::memset(p, 7, 10);
    size_t kept = 10;
    for (size_t size : steps) {
        p = static_cast<uint8_t*>(SDL_realloc(p, size));
        ASSERT_NE(p, nullptr);
        const size_t check = kept < size ? kept : size;
        for (size_t i = 0; i < check; ++i) ASSERT_EQ(p[i], 7) << "realloc to " << size << " lost byte " << i;
        std::memset(p, 7, size);
        kept = size;
    }
    SDL_free(p);
    EXPECT_EQ(SDL_calloc(SIZE_MAX / 2, 4), nullptr);   // the size overflows
}

#if defined(__SANITIZE_ADDRESS__)
TEST(BigBlocksDeathTest, WritingPastABlockIsCaught) {
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile uint8_t*>(AllocateBig(BigBlockBytes));
            p[BigBlockBytes] = 1;
        },
        "use-after-poison");
}
#endif

}  // namespace
