/*
 * Holds the one process-wide FreeType library, created on the first call to Get, and a cache of
 * faces keyed by font path and face index. The cached faces are released together with the library
 * when the process ends. DefaultSans resolves the sans family once through MatchFontFile, a
 * fontconfig query that builds and frees its own configuration on every call.
 */
#include "image/font_library.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "foundation/log.h"

namespace kv {

TFontLibrary& TFontLibrary::Get() {
    static TFontLibrary library;
    return library;
}

TFontLibrary::TFontLibrary() {
    // A failed start leaves library_ null, which makes Face, and so DefaultSans, return null from
    // then on.
    if (FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        LogMessage("TFontLibrary: FreeType does not start");
    }
}

TFontLibrary::~TFontLibrary() {
    // Faces are released before the library they were opened on; entries for files that failed to
    // open hold null and are skipped.
    for (auto& [key, face] : faces_)
        if (face) FT_Done_Face(face);
    if (library_) FT_Done_FreeType(library_);
}

FT_Face TFontLibrary::Face(const std::string& path, int index) {
    if (!library_ || path.empty()) return nullptr;
    const auto key = std::make_pair(path, index);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), index, &face) != 0) face = nullptr;
    // A file that does not open is remembered too: it is not tried again.
    faces_[key] = face;
    return face;
}

FT_Face TFontLibrary::DefaultSans() {
    if (!sans_looked_up_) {
        sans_looked_up_ = true;
        // Looked up once: a missing sans font is not searched for again, and every later call
        // returns null.
        sans_ = Face(MatchFontFile("sans"));
        if (!sans_) LogMessage("TFontLibrary: no sans font found");
    }
    return sans_;
}

std::string TFontLibrary::MatchFontFile(const std::string& family, bool bold, bool italic) {
    std::string path;
    // A fresh configuration is loaded and destroyed on each call, so every lookup sets up
    // fontconfig anew.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return path;
    if (FcPattern* pattern = FcPatternCreate()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // The configuration and default substitutions fill in the pattern, which FcFontMatch needs
        // before it can pick a best match.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* file = nullptr;
            // The file string belongs to the match pattern, so it is copied into path before the
            // pattern is destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                path = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return path;
}

}  // namespace kv
