/*
 * Solves a 4 x 4 sliding puzzle by a best-first search over boards packed into 64-bit keys. A
 * parity check turns away unsolvable boards before the search starts. The search then records for
 * each board reached its predecessor and cost, and the presses are read back from that chain, goal
 * to start.
 */
#include "tests/support/solver.h"

#include <cstdint>
#include <cstdlib>
#include <queue>
#include <unordered_map>

namespace testsolver {
namespace {

// Four bits per cell, cell 0 lowest, so sixteen cells fill the key exactly.
uint64_t Pack(const Board& b)
{
    uint64_t key = 0;
    for (int i = 0; i < 16; i++) key |= uint64_t(b[i]) << (4 * i);
    return key;
}

int Distance(const Board& b)
{
    int h = 0;
    for (int i = 0; i < 16; i++) {
        // The gap is left out, so a move shifts one counted tile and changes the sum by exactly
        // one.
        if (b[i] == 15) continue;
        h += std::abs(i % 4 - b[i] % 4) + std::abs(i / 4 - b[i] / 4);
    }
    return h;
}

}  // namespace

bool IsSolvable(const Board& b)
{
    int inversions = 0;
    for (int i = 0; i < 16; i++)
        for (int j = i + 1; j < 16; j++)
            if (b[i] > b[j]) inversions++;
    int gap = 0;
    while (b[gap] != 15) gap++;
    // With tile 14 and the gap swapped on a solved board there is one inversion and the gap is one
    // step from home: both odd, so solvable.
    int gapDistance = (3 - gap % 4) + (3 - gap / 4);
    // Every move swaps the gap with a neighbour: one transposition, and one
    // step of the gap's distance from home.
    return inversions % 2 == gapDistance % 2;
}

std::vector<int> Solve(const Board& start)
{
    if (!IsSolvable(start)) return {};
    // Weighted A*: far from optimal paths, but fast for any scramble.
    struct Node {
        int f;
        uint64_t key;
        // Reversed because priority_queue puts the largest on top, and the smallest f must come
        // out first.
        bool operator<(const Node& o) const { return f > o.f; }
    };
    std::unordered_map<uint64_t, std::pair<uint64_t, int>> parent;   // key -> (prev, cost)
    std::priority_queue<Node> open;
    uint64_t startKey = Pack(start);
    parent[startKey] = {startKey, 0};
    open.push({3 * Distance(start), startKey});
    Board goal;
    for (int i = 0; i < 16; i++) goal[i] = i;
    const uint64_t goalKey = Pack(goal);

    while (!open.empty()) {
        uint64_t key = open.top().key;
        open.pop();
        if (key == goalKey) break;
        Board b;
        int gap = 0;
        for (int i = 0; i < 16; i++) {
            b[i] = int((key >> (4 * i)) & 15);
            if (b[i] == 15) gap = i;
        }
        // The cost comes from the map, so an older queue entry for a board expands with its best
        // known cost.
        int cost = parent[key].second;
        const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& s : steps) {
            int c = gap % 4 + s[0], r = gap / 4 + s[1];
            if (c < 0 || c > 3 || r < 0 || r > 3) continue;
            Board n = b;
            std::swap(n[gap], n[c + 4 * r]);
            uint64_t nk = Pack(n);
            auto it = parent.find(nk);
            // A board is queued again only when reached more cheaply. The start has cost 0, so its
            // entry is never replaced.
            if (it != parent.end() && it->second.second <= cost + 1) continue;
            parent[nk] = {key, cost + 1};
            open.push({cost + 1 + 3 * Distance(n), nk});
        }
    }
    if (!parent.count(goalKey)) return {};

    // Walk back: the cell pressed at each step is where the gap went next.
    std::vector<int> presses;
    // A start that is already solved skips this loop and gives an empty list.
    for (uint64_t key = goalKey; key != startKey;) {
        uint64_t prev = parent[key].first;
        int gapAfter = 0;
        while (((key >> (4 * gapAfter)) & 15) != 15) gapAfter++;
        presses.push_back(gapAfter);
        key = prev;
    }
    return {presses.rbegin(), presses.rend()};
}

}  // namespace testsolver
