#pragma once
// Laid-out text as glyph references, and glyph outlines by font: the two stream kinds a
// show may carry for its texts ("VectTxt2: " texts, "VectTextCache: " glyph caches), and
// the process-wide font cache that holds the glyphs of every font key met so far.
//
// Streams are hostile input: every count is checked against the bytes left, sizes must be
// finite and positive, and an outline keeps only its well-formed figures. A broken stream
// raises EVectorTextError.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "foundation/exceptions.h"

namespace kv {

KV_EXCEPTION_CLASS(EVectorTextError, TCommonException);

// Outline commands; y grows downwards.
enum : int32_t {
    kPathMove = 0,
    kPathLine = 1,
    kPathQuad = 2,   // this point is the control, the next one the end
    kPathCubic = 3,  // this and the next point are controls, the one after the end
    kPathEnd = 9,    // closes the figure; its coordinates are not used
};

struct TOutlinePoint {
    float x = 0, y = 0;
    int32_t command = kPathMove;
};

// The figures of a path that can be drawn: a path that does not start with a move, or that
// continues after an end without a move, gives nothing; a figure with an unknown command,
// a curve short of points or a coordinate that is not finite is dropped.
std::vector<TOutlinePoint> CleanOutline(std::span<const TOutlinePoint> path);

// Glyph metrics are in the units of its design size.
struct TGlyph {
    uint16_t index = 0;
    int32_t before = 0, width = 0, after = 0;  // a, b, c widths
    int32_t ascent = 0, descent = 0;
    float design_size = 1;
    std::vector<TOutlinePoint> path;  // cleaned
};
using TGlyphPtr = std::shared_ptr<const TGlyph>;

struct TGlyphCacheData {
    std::string key;
    std::vector<TGlyph> glyphs;
};
TGlyphCacheData ReadGlyphCache(std::span<const uint8_t> bytes);
std::vector<uint8_t> WriteGlyphCache(const TGlyphCacheData& cache);

struct TVectorGlyph {
    int32_t x = 0;      // pen position in the line, font units
    float size = 1;     // outline scale: size / the glyph's design size
    uint16_t index = 0;
    std::string font_key;
};

struct TVectorText {
    int32_t ascent = 0, descent = 0;
    float underline_position = 0, underline_thickness = 0;
    float strikeout_position = 0, strikeout_thickness = 0;
    std::vector<std::vector<TVectorGlyph>> lines;
};
TVectorText ReadVectorText(std::span<const uint8_t> bytes);
std::vector<uint8_t> WriteVectorText(const TVectorText& text);

// Font key: the font name, ":" and the style names ("Bold,Italic").
std::string FontKey(const std::string& font_name, const std::string& style_names);

// All glyph caches of the process, by font key. Reached from the loader and the engine:
// every operation takes the cache's lock; glyphs are never changed once added, so a glyph
// found stays valid after the cache is emptied.
class TFontCache {
public:
    static TFontCache& Global();

    // The show the glyphs belong to: another tag empties the cache first.
    void SetTag(const std::string& tag);
    std::string Tag() const;
    bool HasFont(const std::string& key) const;
    // Adds the glyphs whose index the font lacks (creating the font, even when empty).
    void AddGlyphs(const std::string& key, std::vector<TGlyph> glyphs);
    TGlyphPtr Find(const std::string& key, uint16_t index) const;
    void Clear();

private:
    mutable std::mutex lock_;
    std::string tag_;
    std::map<std::string, std::map<uint16_t, TGlyphPtr>> fonts_;
};

}  // namespace kv
