/*
 * Fills a test's folder with assets, preferring a recursive copy of the prebuilt tree to
 * generating them.
 */
#include "tests/reliability/support.h"

#include <filesystem>

#include "tests/game/game_fixture.h"

namespace reliability {

void CopyFixtureAssets(const std::string& dir, const std::string& repoTop)
{
    namespace fs = std::filesystem;
    const fs::path built = fs::path(PALVO_FIXTURE_ASSETS) / "sozai";
    std::error_code error;
    if (fs::is_directory(built, error)) {
        fs::copy(built, fs::path(dir) / "sozai", fs::copy_options::recursive, error);
        // A copy that fails, even partway, falls through to writing the assets.
        if (!error) return;
    }
    fixture::WriteAssets(dir, repoTop);
}

}  // namespace reliability
