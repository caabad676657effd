#pragma once
// Lays out a vector text at a raster scale and fills it into a white coverage picture:
// lines stacked at the font's height plus the line spacing, aligned within the widest
// line, glyphs placed at their pen positions, underline and strike-out bars across each
// line. Glyphs come from the font cache; a glyph whose font or index is missing is skipped.

#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "image/vector_text.h"

namespace kv {

// Style flags of a text.
enum : uint8_t { kTextBold = 1, kTextItalic = 2, kTextUnderline = 4, kTextStrikeOut = 8 };
// Alignment of each line within the widest.
enum : int { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

struct TTextLayoutOptions {
    double scale = 1;          // raster pixels per font unit
    int32_t line_spacing = 0;  // extra gap before every line but the first, 1/200 of the line height
    int align = kAlignCenter;
    uint8_t style = 0;
    double offset_x = 0, offset_y = 0;  // sub-pixel phase
};

struct TTextBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Per line, in font units.
struct TLineMetrics {
    double left_overhang = 0, width = 0, right_overhang = 0;
    double ascent = 0, descent = 0;
    double start = 0;
};

struct TTextLayout {
    int width = 1, height = 1;            // of the picture
    std::vector<TTextBox> line_boxes;     // where each line lies in the picture (the hit test)
    double line_height = 0;               // (ascent + descent) x scale
    // Placement, for rendering.
    std::vector<TLineMetrics> metrics;
    std::vector<double> line_x, line_y;
    double left_over = 0, top = 0;
    std::vector<std::vector<TGlyphPtr>> glyphs;  // per line and glyph; null when missing
};

TLineMetrics MeasureLine(const TVectorText& text, const std::vector<TGlyphPtr>& glyphs, size_t line);
TTextLayout LayoutVectorText(const TVectorText& text, const TTextLayoutOptions& options,
                             const TFontCache& fonts = TFontCache::Global());
// The picture of a layout: opaque white where the text is, transparent white elsewhere.
// A layout beyond the bitmap limits raises EImageTooLarge: callers check its size first.
TRef<TDirectBitmap> RenderVectorText(const TVectorText& text, const TTextLayout& layout,
                                     const TTextLayoutOptions& options);
// The coverage alone, blended into a plane of layout.width x layout.height alphas whose rows
// follow each other.
void DrawVectorText(const TVectorText& text, const TTextLayout& layout, const TTextLayoutOptions& options,
                    uint8_t* plane);

}  // namespace kv
