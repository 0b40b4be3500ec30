#include "game/asset_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

#ifndef PALVO_DATA_FROM_BINDIR
#define PALVO_DATA_FROM_BINDIR "../share/palvo-puzzle"
#endif

std::string InstalledDataFolder(const std::string& exePath)
{
    const auto slash = exePath.rfind('/');
    if (slash == std::string::npos) return {};
    // Relative to the binary, not a fixed prefix, so a relocated install
    // (a staging root, ~/.local, /opt/...) still finds its assets.
    return exePath.substr(0, slash) + "/" PALVO_DATA_FROM_BINDIR;
}

void UseInstalledAssetsIfNeeded()
{
    if (IsFolder("sozai")) return;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = '\0';
    const std::string data = InstalledDataFolder(exe);
    if (!data.empty() && IsFolder(data + "/sozai")) {
        // Nothing else is relative to the working folder: the game writes
        // no files and takes no paths from the user.
        if (chdir(data.c_str()) != 0) return;
    }
}
