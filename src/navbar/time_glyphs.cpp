#include "navbar/time_glyphs.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/log.h"
#include "image/machine_fonts.h"
#include "image/text_layout.h"
#include "navbar/nav_pixels.h"

namespace kv {

namespace {

// Block glyphs, five rows of three columns (bit 2 the left column) in a cell of four units
// (the last one blank); ":" one column in two units; "/" three columns in the middle of
// eight units.
struct TBlockGlyph {
    int columns, units;
    uint8_t rows[5];
};
constexpr TBlockGlyph kBlocks[12] = {
    {3, 4, {7, 5, 5, 5, 7}}, {3, 4, {2, 6, 2, 2, 7}}, {3, 4, {7, 1, 7, 4, 7}}, {3, 4, {7, 1, 7, 1, 7}},
    {3, 4, {5, 5, 7, 1, 1}}, {3, 4, {7, 4, 7, 1, 7}}, {3, 4, {7, 4, 7, 5, 7}}, {3, 4, {7, 1, 1, 1, 1}},
    {3, 4, {7, 5, 7, 5, 7}}, {3, 4, {7, 5, 7, 1, 7}}, {2, 2, {0, 2, 0, 2, 0}}, {8, 8, {4, 4, 8, 16, 16}},
};

TRef<TBitmap> BlockGlyph(const TBlockGlyph& g, int32_t height, int32_t digit_width) {
    // A digit is four units wide.
    const int32_t width = std::max(1, int32_t(int64_t(std::max(digit_width, 4)) * g.units / 4));
    TRef<TDirectBitmap> out = NewNavBitmap(width, height);
    if (!out) return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        const int row = std::min(4, int(int64_t(y) * 5 / height));
        uint8_t* p = out->Row(y);
        for (int32_t x = 0; x < width; ++x) {
            const int col = int(int64_t(x) * g.units / width);
            if (col < g.columns && (g.rows[row] >> (g.columns - 1 - col) & 1)) {
                p[x * 4] = p[x * 4 + 1] = p[x * 4 + 2] = p[x * 4 + 3] = 255;
            }
        }
    }
    return out;
}

TRef<TBitmap> FontGlyph(const std::string& text, int32_t height) {
    const TVectorText vt = BuildMachineVectorText("sans-serif", 0, {text});
    TTextLayoutOptions options;
    options.align = kAlignLeft;
    const TTextLayout unit = LayoutVectorText(vt, options);
    if (!(unit.line_height > 0)) return nullptr;
    options.scale = height / unit.line_height;
    const TTextLayout layout = LayoutVectorText(vt, options);
    if (layout.width > kMaxNavImageSide || layout.height > kMaxNavImageSide) return nullptr;
    TRef<TBitmap> picture = ToNavFormat(RenderVectorText(vt, layout, options));
    if (!picture || picture->Height() == height) return picture;
    // Rounding of the layout: brought to the exact height.
    const int32_t width =
        std::max(1, int32_t(std::lround(double(picture->Width()) * height / picture->Height())));
    TRef<TDirectBitmap> out = NewNavBitmap(width, height);
    if (!out) return nullptr;
    StretchNavBitmap(*out, *picture, {0, 0, double(picture->Width()), double(picture->Height())},
                     {0, 0, width, height}, {0, 0, width, height});
    return out;
}

// The columns of a picture that hold anything: [first, last), empty when none do.
std::pair<int32_t, int32_t> InkColumns(const TBitmap& b) {
    int32_t first = b.Width(), last = 0;
    for (int32_t y = 0; y < b.Height(); ++y) {
        const uint8_t* p = b.Row(y);
        for (int32_t x = 0; x < b.Width(); ++x)
            if (p[x * 4 + 3] > 48) {  // faint edges of the outline do not count
                first = std::min(first, x);
                last = std::max(last, x + 1);
            }
    }
    return {first, std::max(first, last)};
}

// The ink of a picture centred in a cell of the given width.
TRef<TBitmap> Recentred(const TBitmap& b, std::pair<int32_t, int32_t> ink, int32_t width) {
    TRef<TDirectBitmap> out = NewNavBitmap(std::max(1, width), b.Height());
    if (!out) return nullptr;
    const int32_t w = ink.second - ink.first;
    if (w > 0) {
        TRef<TDirectBitmap> cut = CutNavBitmap(&b, {ink.first, 0, ink.second, b.Height()});
        if (cut) BlendNavBitmap(*out, *cut, (out->Width() - w) / 2, 0, {0, 0, out->Width(), out->Height()});
    }
    return out;
}

// Font glyphs come with the layout's margins: the digits get one width (the widest ink
// and a small gap), so that the text does not jitter as it counts; ":" its ink and the gap,
// "/" its ink with a digit's width of space around it.
void Tighten(TTimeGlyphs& glyphs, int32_t height) {
    std::array<std::pair<int32_t, int32_t>, 12> ink;
    int32_t digit = 1;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        ink[i] = InkColumns(*glyphs[i]);
        if (i < 10) digit = std::max(digit, ink[i].second - ink[i].first);
    }
    const int32_t gap = std::max(1, height / 9);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const int32_t w = ink[i].second - ink[i].first;
        const int32_t width = i < 10 ? digit + gap : i == kTimeGlyphColon ? w + gap : w + digit + gap;
        glyphs[i] = Recentred(*glyphs[i], ink[i], width);
    }
}

TTimeGlyphs MakeGlyphs(int32_t height, int32_t digit_width, bool builtin);

}  // namespace

TTimeGlyphs MakeTimeGlyphs(int32_t height, int32_t digit_width, bool builtin) {
    TTimeGlyphs glyphs;
    if (height < 1 || height > kMaxNavImageSide) return glyphs;
    // The glyphs of the last few sizes are kept: every open of a show builds its bar anew,
    // and asking the machine's fonts costs more than the rest of the bar. They are never
    // drawn into (the bar blends them into its own picture).
    static std::mutex lock;
    static std::vector<std::tuple<int32_t, int32_t, bool, TTimeGlyphs>> kept;
    std::lock_guard guard(lock);
    for (const auto& [h, w, b, g] : kept)
        if (h == height && w == digit_width && b == builtin) return g;
    glyphs = MakeGlyphs(height, digit_width, builtin);
    if (kept.size() >= 4) kept.erase(kept.begin());
    kept.emplace_back(height, digit_width, builtin, glyphs);
    return glyphs;
}

namespace {

TTimeGlyphs MakeGlyphs(int32_t height, int32_t digit_width, bool builtin) {
    TTimeGlyphs glyphs;
    static const char* kTexts[12] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", " / "};
    bool font = !builtin;
    for (size_t i = 0; i < glyphs.size() && font; ++i) {
        try {
            glyphs[i] = FontGlyph(kTexts[i], height);
        } catch (const std::exception& e) {
            LogMessage(std::string("Time digits from the built-in set: ") + e.what());
            glyphs[i] = nullptr;
        }
        if (!glyphs[i]) font = false;
    }
    if (font) {
        Tighten(glyphs, height);
        if (std::all_of(glyphs.begin(), glyphs.end(), [](const TRef<TBitmap>& g) { return g != nullptr; }))
            return glyphs;
    }
    for (size_t i = 0; i < glyphs.size(); ++i)
        glyphs[i] = BlockGlyph(kBlocks[i], height, std::min(digit_width, kMaxNavImageSide));
    return glyphs;
}

}  // namespace

}  // namespace kv
