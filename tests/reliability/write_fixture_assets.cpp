// Writes the colour-coded fixture assets of the game tests into a folder, for
// scripts that run the real binary and read its window back.
// Usage: write_fixture_assets DIR REPO_TOP   (DIR/sozai/ is created)
#include <cstdio>

#include "tests/game/game_fixture.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIR REPO_TOP\n", argv[0]);
        return 2;
    }
    fixture::WriteAssets(argv[1], argv[2]);
    return testing::Test::HasFailure() ? 1 : 0;
}
