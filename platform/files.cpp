// Where assets are found, and the one line a file that will not load gets
// on stderr (reading them is the system's: os/os.h).
#include <SDL.h>

#include <cstdio>

#include "platform/internal.h"
#include "platform/os/os.h"

#ifndef PALVO_DATA_FROM_BINDIR
#define PALVO_DATA_FROM_BINDIR "../share/palvo-puzzle"
#endif

namespace plat::detail {
namespace {

struct Files {
    std::vector<std::string> folders;
};
Files files;

std::string UserDataFolder()
{
    const std::string home = os::PlayerDataHome();
    return home.empty() ? home : home + "/palvo-puzzle";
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

std::string Printable(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        // C1 controls (U+0080-U+009F) act on terminals too.
        const bool c1 = u == 0xc2 && i + 1 < text.size() &&
                        (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80;
        if (text[i] == '\n') {
            out += "\\n";
        } else if (text[i] == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f || c1) {
            for (size_t k = i; k <= i + c1; ++k) {
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(text[k]));
                out += octal;
            }
            i += c1;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Complain(const std::string& what, const char* why)
{
    const std::string line = "palvo-puzzle: " + Printable(what) +
                             (why && *why ? ": " + Printable(why) : std::string()) + "\n";
    std::fputs(line.c_str(), stderr);
    return line;
}

const char* Describe(LoadError error)
{
    switch (error) {
        case LoadError::None: return "loaded";
        case LoadError::NotFound: return "not found";
        case LoadError::NotRegular: return "not a regular file";
        case LoadError::Unreadable: return "cannot be read";
        case LoadError::NoDescriptors: return "cannot be read: out of file descriptors";
        case LoadError::TooLarge: return "too large";
        case LoadError::NotPng: return "not a PNG";
        case LoadError::DamagedPng: return "damaged PNG";
        case LoadError::Changed: return "changed while it was being loaded";
        case LoadError::WrongSize: return "wrong size for its tiles";
        case LoadError::NotMp3: return "no playable MP3 audio";
        case LoadError::NoMemory: return "out of memory";
    }
    return "cannot be loaded";
}

void ReportLoadError(const std::string& path, LoadError error)
{
    Complain(path, Describe(error));
}

void FindAssetFolders()
{
    files = Files{};
    // The player's own pictures first: they are there to replace the game's.
    const std::string user = UserDataFolder();
    if (!user.empty() && os::IsFolder(user)) files.folders.push_back(user);
    files.folders.push_back("");   // relative paths from the working folder
    const std::string installed = InstalledDataFolder();
    if (!installed.empty() && os::IsFolder(installed) && installed != user)
        files.folders.push_back(installed);
}

const std::vector<std::string>& AssetFolders()
{
    if (files.folders.empty()) files.folders.push_back("");
    return files.folders;
}

bool IsAbsolutePath(const std::string& path)
{
    return os::IsAbsolutePath(path);
}

std::string InFolder(size_t folder, const std::string& path)
{
    const std::string& base = AssetFolders().at(folder);
    return base.empty() ? path : base + "/" + path;
}

}  // namespace plat::detail
