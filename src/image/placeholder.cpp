/*
 * Draws short captions into a 32-bit bitmap with FreeType and builds placeholder pictures from
 * them. RenderTextLines decodes each UTF-8 line, measures it with the shared default face, sizes
 * the bitmap to the widest line, fills the background and blends each glyph's grey coverage into
 * the colour bytes. RenderPlaceholder feeds it the message and file name, and MakePlaceholderStore
 * wraps the result in a store.
 */
#include "image/placeholder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "image/font_library.h"
#include "image/image_loader.h"

namespace kv {

namespace {

constexpr int kPlaceholderPixelSize = 20;
constexpr int kMaxTextWidth = 4096;

// Code points of a UTF-8 string; malformed bytes become U+FFFD.
std::vector<char32_t> DecodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned c = static_cast<unsigned char>(s[i]);
        size_t extra;
        char32_t cp;
        if (c < 0x80) {
            extra = 0;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The whole sequence must lie inside the string before its continuation bytes are read; C3
        // A9 decodes as (0x03 << 6) | 0x29 = U+00E9.
        bool ok = i + extra < n;
        for (size_t k = 1; ok && k <= extra; ++k) {
            const unsigned t = static_cast<unsigned char>(s[i + k]);
            ok = (t & 0xC0) == 0x80;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Only the lead byte is consumed on error, so the bytes after it are decoded again as
        // their own sequences.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

inline uint8_t Blend(uint8_t bg, uint8_t fg, unsigned coverage) {
    // Rounded division by 255: coverage 255 gives fg exactly and coverage 0 gives bg.
    return uint8_t((bg * (255 - coverage) + fg * coverage + 127) / 255);
}

}  // namespace

const char* PlaceholderMessage(TPlaceholderKind kind) {
    switch (kind) {
        case TPlaceholderKind::ImageNotFound: return "Image not found";
        case TPlaceholderKind::ImageLoadError: return "Image load error:";
        case TPlaceholderKind::VideoNotFound: return "Video not found";
        case TPlaceholderKind::VideoLoadError: return "Video load error:";
    }
    return "";
}

TRef<TDirectBitmap> RenderTextLines(const std::vector<std::string>& lines, int pixel_size, TBgra8 color,
                                    TBgra8 background, bool* font_used) {
    TFontLibrary& fonts = TFontLibrary::Get();
    // The library's lock is held for the whole render, since the face and its glyph slot are
    // shared and each FT_Load_Char overwrites the slot.
    const auto guard = fonts.Lock();
    FT_Face face = fonts.DefaultSans();
    if (font_used) *font_used = face != nullptr;
    if (face && FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixel_size)) != 0) face = nullptr;

    // FreeType metrics are 26.6 fixed point, so + 63 >> 6 rounds up to whole pixels; without a
    // face a line is 1.25 times the pixel size (25 at 20).
    const int line_height = face ? std::max(1, int((face->size->metrics.height + 63) >> 6)) : pixel_size + pixel_size / 4;
    const int ascender = face ? int((face->size->metrics.ascender + 63) >> 6) : pixel_size;
    std::vector<std::vector<char32_t>> texts;
    int width = 1;
    for (const auto& line : lines) {
        texts.push_back(DecodeUtf8(line));
        if (!face) continue;
        int64_t w = 0;
        for (char32_t cp : texts.back())
            if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0) w += face->glyph->advance.x >> 6;
        // Width becomes the widest line's total advance, at least 1 and at most 4096 pixels;
        // characters without a glyph add nothing.
        width = int(std::clamp<int64_t>(w, width, kMaxTextWidth));
    }
    // Without a face the field is 12 times the pixel size wide: 240 x 50 for two lines at 20.
    if (!face) width = pixel_size * 12;
    const int height = std::max(1, line_height * int(lines.size()));
    auto out = MakeRef<TDirectBitmap>(width, height, PfA8R8G8B8());
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out->Row(y);
        // TBgra8's bytes b, g, r, a match the A8R8G8B8 layout, so each pixel is copied in one go.
        for (int x = 0; x < width; ++x) std::memcpy(row + x * 4, &background, 4);
    }
    if (!face) return out;

    for (size_t l = 0; l < texts.size(); ++l) {
        int pen = 0;
        const int baseline = int(l) * line_height + ascender;
        for (char32_t cp : texts[l]) {
            if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            // Only 8-bit grey glyph bitmaps are drawn; other modes are skipped but still advance
            // the pen. Alpha bytes keep the background's alpha.
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                for (unsigned by = 0; by < bm.rows; ++by) {
                    const int y = baseline - g->bitmap_top + int(by);
                    if (y < 0 || y >= height) continue;
                    uint8_t* row = out->Row(y);
                    const uint8_t* src = bm.buffer + int64_t(by) * bm.pitch;
                    for (unsigned bx = 0; bx < bm.width; ++bx) {
                        const int x = pen + g->bitmap_left + int(bx);
                        // Glyph pixels outside the bitmap are clipped, so text past the width
                        // limit is cut off instead of being written out of bounds.
                        if (x < 0 || x >= width || src[bx] == 0) continue;
                        uint8_t* d = row + x * 4;
                        d[0] = Blend(d[0], color.b, src[bx]);
                        d[1] = Blend(d[1], color.g, src[bx]);
                        d[2] = Blend(d[2], color.r, src[bx]);
                    }
                }
            }
            pen += int(g->advance.x >> 6);
            if (pen >= width) break;
        }
    }
    return out;
}

TRef<TDirectBitmap> RenderPlaceholder(TPlaceholderKind kind, const std::string& file_name) {
    const std::vector<std::string> lines = {std::string(" ") + PlaceholderMessage(kind) + " ",
                                            " " + ImageFileName(file_name) + " "};
    return RenderTextLines(lines, kPlaceholderPixelSize, TBgra8{230, 230, 230, 255}, TBgra8{100, 100, 100, 255});
}

TRef<TBitmapStore> MakePlaceholderStore(TPlaceholderKind kind, const std::string& file_name) {
    // The store is named after the full file_name passed in, while the picture shows only what
    // ImageFileName returns.
    auto store = MakeRef<TSysBitmapStore>(TRef<TBitmap>(RenderPlaceholder(kind, file_name)));
    store->SetSourceName(file_name);
    return store;
}

}  // namespace kv
