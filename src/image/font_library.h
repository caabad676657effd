#pragma once
// TFontLibrary: the process's one FreeType setup, shared by everything that sets text from
// the machine's fonts (the placeholder pictures' captions, the text objects' fallback
// fonts): one FreeType library, the faces opened on it (each font file once, kept until the
// process ends) and the fontconfig lookups that find font files.
//
// FreeType objects are not thread-safe: the library and every face are used only while the
// lock from Lock() is held, on any thread. Fontconfig lookups take no FreeType object and
// need no lock. The header names FreeType's handle types only; files that use them include
// FreeType themselves (a private dependency of this library).

#include <map>
#include <mutex>
#include <string>
#include <utility>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace kv {

class TFontLibrary {
public:
    static TFontLibrary& Get();

    // Held around every use of the library and its faces.
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(lock_); }

    // Under the lock. Null when FreeType does not start.
    FT_Library Library() const { return library_; }
    // Under the lock: the face of a font file (face index within the file), opened on first
    // use; null when the file is not a font FreeType reads.
    FT_Face Face(const std::string& path, int index = 0);
    // Under the lock: the machine's default sans face; null when there is none.
    FT_Face DefaultSans();

    // The font file fontconfig chooses for a family ("sans" for the default), weight and
    // slant; empty when none matches. No lock needed.
    static std::string MatchFontFile(const std::string& family, bool bold = false, bool italic = false);

    TFontLibrary(const TFontLibrary&) = delete;
    TFontLibrary& operator=(const TFontLibrary&) = delete;

private:
    TFontLibrary();
    ~TFontLibrary();

    std::mutex lock_;
    FT_Library library_ = nullptr;
    std::map<std::pair<std::string, int>, FT_Face> faces_;
    bool sans_looked_up_ = false;
    FT_Face sans_ = nullptr;
};

}  // namespace kv
