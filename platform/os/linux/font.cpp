// The Japanese gothic, as fontconfig names it.
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/os.h"

namespace plat::os {
namespace {

// Found here, fontconfig need not read its configuration to name it: kept
// for the first frame's time, see bench/RESULTS.md.
const char* const KnownFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

}  // namespace

// Debian's fontconfig has no alias for the Windows gothic face, so ask for
// its metric twin IPAGothic in Japanese: without it, fontconfig ranks the
// language above its default families and offers another Japanese face,
// else whatever it has (Latin text still shows).
bool FindJapaneseFont(char* path, size_t size, int* face)
{
    if (!std::getenv("FONTCONFIG_FILE") && access(KnownFont, R_OK) == 0) {
        std::snprintf(path, size, "%s", KnownFont);
        return true;
    }
    // fontconfig would wait for ever on a configuration that is a FIFO.
    const char* config = std::getenv("FONTCONFIG_FILE");
    struct stat st;
    if (config && *config && config[0] == '/' && (stat(config, &st) != 0 || !S_ISREG(st.st_mode))) {
        detail::Complain(config, "not a regular file: text is not drawn");
        return false;
    }
    bool found = false;
    FcConfig* fc = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
    if (fc && pattern) {
        FcConfigSubstitute(fc, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(fc, pattern, &result);
        FcChar8* file = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            if (FcPatternGetInteger(match, FC_INDEX, 0, face) != FcResultMatch) *face = 0;
            std::snprintf(path, size, "%s", reinterpret_cast<const char*>(file));
            found = true;
        }
        if (match) FcPatternDestroy(match);
    }
    if (pattern) FcPatternDestroy(pattern);
    if (fc) FcConfigDestroy(fc);
    return found;
}

}  // namespace plat::os
