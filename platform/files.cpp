// Where assets are found, how their files are opened, and the one line a
// file that will not load gets on stderr.
#include <SDL.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/internal.h"

#ifndef PALVO_DATA_FROM_BINDIR
#define PALVO_DATA_FROM_BINDIR "../share/palvo-puzzle"
#endif

namespace plat::detail {
namespace {

struct Files {
    std::vector<std::string> folders;
};
Files files;

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// $XDG_DATA_HOME, or ~/.local/share when it is unset or relative (the XDG
// rule: a relative value is ignored).
std::string UserDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/palvo-puzzle";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return {};
    return std::string(home) + "/.local/share/palvo-puzzle";
}

// Relative to the binary, not a fixed prefix, so a relocated install (a
// staging root, ~/.local, /opt/...) still finds its assets.
std::string InstalledDataFolder()
{
    char* base = SDL_GetBasePath();   // the executable's folder, with a slash
    if (!base) return {};
    std::string folder = std::string(base) + PALVO_DATA_FROM_BINDIR;
    SDL_free(base);
    return folder;
}

}  // namespace

const char* Describe(LoadError error)
{
    switch (error) {
        case LoadError::None: return "loaded";
        case LoadError::NotFound: return "not found";
        case LoadError::NotRegular: return "not a regular file";
        case LoadError::Unreadable: return "cannot be read";
        case LoadError::TooLarge: return "too large";
        case LoadError::NotPng: return "not a PNG";
        case LoadError::DamagedPng: return "damaged PNG";
        case LoadError::WrongSize: return "wrong size for its tiles";
        case LoadError::NotMp3: return "no playable MP3 audio";
        case LoadError::NoMemory: return "out of memory";
        case LoadError::Reported: return "cannot be loaded";
    }
    return "cannot be loaded";
}

void FindAssetFolders()
{
    files = Files{};
    files.folders.push_back("");   // relative paths from the working folder
    for (const std::string& folder : {UserDataFolder(), InstalledDataFolder()}) {
        if (folder.empty() || !IsFolder(folder)) continue;
        bool seen = false;
        for (const std::string& f : files.folders) seen = seen || f == folder;
        if (!seen) files.folders.push_back(folder);
    }
}

const std::vector<std::string>& AssetFolders()
{
    if (files.folders.empty()) files.folders.push_back("");
    return files.folders;
}

void ReportLoadError(const std::string& path, LoadError error)
{
    Complain(path.c_str(), Describe(error));
}

int OpenRegularFile(const std::string& path, size_t maxBytes, LoadError* error)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer that may never come.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = errno == ENOENT || errno == ENOTDIR ? LoadError::NotFound
               : errno == ENXIO ? LoadError::NotRegular : LoadError::Unreadable;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = LoadError::NotRegular;
        return -1;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        close(fd);
        *error = LoadError::TooLarge;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *error = LoadError::None;
    return fd;
}

LoadError ReadRegularFile(const std::string& path, size_t maxBytes, Bytes& bytes)
{
    LoadError error;
    const int fd = OpenRegularFile(path, maxBytes, &error);
    if (fd < 0) return error;
    struct stat st;
    fstat(fd, &st);
    const size_t size = static_cast<size_t>(st.st_size);
    bytes.data.reset(static_cast<uint8_t*>(AllocateBig(size)));
    if (!bytes.data) {
        close(fd);
        return LoadError::NoMemory;
    }
    // A file cut short while we read it just decodes as damaged.
    size_t have = 0;
    while (have < size) {
        const ssize_t n = read(fd, bytes.data.get() + have, size - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return LoadError::Unreadable;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    bytes.size = have;
    return LoadError::None;
}

}  // namespace plat::detail
