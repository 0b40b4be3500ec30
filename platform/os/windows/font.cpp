// The Japanese gothic: Windows' own MS Gothic where it is installed (an
// optional feature outside Japan), else IPAGothic, shipped with the game.
#include <windows.h>
#include <shlobj.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/os.h"
#include "platform/os/windows/wide.h"

namespace plat::os {
namespace {

std::string FontsFolder()
{
    wchar_t* folder = nullptr;
    std::string path;
    if (SHGetKnownFolderPath(FOLDERID_Fonts, KF_FLAG_DONT_VERIFY, nullptr, &folder) == S_OK) path = Utf8(folder);
    CoTaskMemFree(folder);
    return path;
}

// The face of file whose family is family (any, when null) and that has
// the katakana the game's texts need; -1 for none. The credit's ゴ stands
// for them.
int JapaneseFace(const std::string& file, const char* family)
{
    for (int face = 0; face < 8; ++face) {
        TTF_Font* font = TTF_OpenFontIndex(file.c_str(), 16, face);
        if (!font) return -1;
        const char* name = TTF_FontFaceFamilyName(font);
        const bool match = (!family || (name && !std::strcmp(name, family))) && TTF_GlyphIsProvided32(font, 0x30b4);
        const long faces = TTF_FontFaces(font);
        TTF_CloseFont(font);
        if (match) return face;
        if (face + 1 >= faces) return -1;
    }
    return -1;
}

bool Take(const std::string& file, int face, char* path, size_t size, int* faceOut)
{
    if (face < 0 || file.size() >= size) return false;
    std::snprintf(path, size, "%s", file.c_str());
    *faceOut = face;
    return true;
}

}  // namespace

// Where neither is there, Japanese faces of Windows' own (Yu Gothic comes
// with Windows 10 everywhere) and at last a Latin one: the countdown still
// shows, the Japanese texts as boxes, and stderr says why.
bool FindJapaneseFont(char* path, size_t size, int* face)
{
    const std::string fonts = FontsFolder();
    const std::string shipped = Utf8((ProgramFolder() + L"\\fonts\\ipag.ttf").c_str());
    if (!fonts.empty() && Take(fonts + "\\msgothic.ttc", JapaneseFace(fonts + "\\msgothic.ttc", "MS Gothic"),
                               path, size, face))
        return true;
    if (!shipped.empty() && Take(shipped, JapaneseFace(shipped, nullptr), path, size, face)) return true;
    if (fonts.empty()) return false;
    for (const char* other : {"YuGothM.ttc", "YuGothR.ttc", "meiryo.ttc", "msmincho.ttc"})
        if (Take(fonts + "\\" + other, JapaneseFace(fonts + "\\" + other, nullptr), path, size, face)) return true;
    for (const char* latin : {"segoeui.ttf", "arial.ttf", "tahoma.ttf"}) {
        const std::string file = fonts + "\\" + latin;
        if (TTF_Font* font = TTF_OpenFont(file.c_str(), 16)) {
            TTF_CloseFont(font);
            detail::Complain("no Japanese font (MS Gothic, or fonts\\ipag.ttf beside the game)",
                             "Japanese text shows as boxes");
            return Take(file, 0, path, size, face);
        }
    }
    detail::Complain("no font (MS Gothic, or fonts\\ipag.ttf beside the game)", "text is not drawn");
    return false;
}

}  // namespace plat::os
