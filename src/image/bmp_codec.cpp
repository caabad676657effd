/*
 * Decodes BMP files into top-down bitmaps at a chosen mip level, and writes simple BMPs.
 * ReadBmpLevel takes the pixel offset from the file header and the rest from ReadHeaders. It
 * checks the picture's size and the level's size against the limits and accepts only known
 * bit/compression pairs, then reads the palette. It then branches by depth: RLE through DecodeRle,
 * packed indices, 16/24-bit copies, and 32 bits with masks and alpha detection. Each row is either
 * written straight into the output (level 0) or passed through a TRowReducer, via paired
 * row_target and row_done calls. DecodeBmp wraps the result in a store, and EncodeBmp writes a
 * 40-byte-header file.
 */
#include "image/bmp_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>

#include "image/byte_reader.h"
#include "image/reduced_store.h"
#include "image/row_reducer.h"

namespace kv {

namespace {

constexpr const char* kContext = "BMP";

// Values of the info header's compression field; any other value is rejected by the switch in
// ReadBmpLevel.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// Every malformed-file error is an EInvalidImage whose message starts with "BMP: ".
[[noreturn]] void Bad(const std::string& why) { throw EInvalidImage(std::string(kContext) + ": " + why); }

// Fields gathered from whichever header the file has; a core header fills only width, height and
// bits, leaving compression kRgb and no masks.
struct THeader {
    int64_t width = 0;
    int64_t height = 0;  // always positive
    bool top_down = false;
    int bits = 0;
    uint32_t compression = kRgb;
    uint32_t colors_used = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool have_masks = false;
    bool core = false;
};

// One channel of a bit-field pixel.
struct TMask {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Example: 0x7E0 gives shift 5 and bits 6, and 0x7E0 >> 5 = 0x3F = 2^6 - 1, so it passes; 0x5
    // gives shift 0 and bits 2, and 5 != 3, so it is rejected. The bits == 32 case avoids shifting
    // by 32.
    explicit TMask(uint32_t m) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
        // A mask with holes cannot be read as one number.
        if ((m >> shift) != (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1)) Bad("invalid bit-field mask");
    }
    // Scales the field to 8 bits: wider fields keep their top 8 bits, and narrower ones are
    // stretched so their maximum becomes 255. For a 5-bit field, 31 gives 255 and 16 gives
    // 16*255/31 = 131. A channel with mask 0 gives `missing`.
    uint8_t Get(uint32_t px, uint8_t missing) const {
        if (!bits) return missing;
        uint32_t v = (px & mask) >> shift;
        if (bits >= 8) return uint8_t(v >> (bits - 8));
        return uint8_t(v * 255 / ((1u << bits) - 1));
    }
};

struct TPalette {
    TBgra8 entries[256];
    int count = 0;
    // An index at or beyond the palette's count reads as opaque black, so a short palette is never
    // read past its filled entries.
    TBgra8 At(unsigned index) const { return index < unsigned(count) ? entries[index] : TBgra8{0, 0, 0, 255}; }
};

// Writes w pixels as blue, green, red bytes, the same order the 24-bit rows are copied in; palette
// alpha is dropped.
void WritePaletteRow(const TPalette& pal, const uint8_t* indices, uint8_t* out, int64_t w) {
    for (int64_t x = 0; x < w; ++x, out += 3) {
        TBgra8 c = pal.At(indices[x]);
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
    }
}

// Decodes RLE8 / RLE4 into rows of palette indices, handed to `row_done` one by one in the
// file's order (bottom-up), h rows in all. Pixels the stream never reaches keep index 0.
template <typename TRowDone>
void DecodeRle(std::span<const uint8_t> data, bool four_bit, int64_t w, int64_t h, TRowDone&& row_done) {
    // One row of indices, reused for every row and cleared after each hand-over.
    std::vector<uint8_t> idx(size_t(w), 0);
    size_t p = 0;
    int64_t x = 0, y = 0;
    // x keeps counting past w, so later pixels of the same row stay dropped until an end of line
    // resets it.
    auto put = [&](uint8_t v) {
        if (x < w) idx[size_t(x)] = v;
        ++x;
    };
    // Moves to the row `rows` further on, handing over the ones left behind.
    auto advance = [&](int64_t rows) {
        // Stops at h, so line ends or deltas past the last row hand over nothing more.
        for (int64_t i = 0; i < rows && y < h; ++i, ++y) {
            row_done(idx.data());
            std::fill(idx.begin(), idx.end(), uint8_t(0));
        }
    };
    // Each command needs two bytes; the loop ends on end of bitmap, short data or once all h rows
    // are handed over.
    while (p + 1 < data.size() && y < h) {
        const uint8_t count = data[p], value = data[p + 1];
        p += 2;
        if (count > 0) {
            // Runs past the right edge are dropped, not wrapped.
            for (int i = 0; i < count && x < w; ++i)
                put(four_bit ? uint8_t((i & 1) ? (value & 15) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            advance(1);
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            // A delta moves right by its first byte and on (in file order) by its second, handing
            // over the skipped rows with whatever they hold.
            if (p + 1 >= data.size()) break;
            x += data[p];
            advance(data[p + 1]);
            p += 2;
        } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
            const size_t n = value;
            const size_t bytes = four_bit ? (n + 1) / 2 : n;
            if (p + bytes > data.size()) break;
            for (size_t i = 0; i < n; ++i) {
                uint8_t b = data[p + (four_bit ? i / 2 : i)];
                put(four_bit ? uint8_t((i & 1) ? (b & 15) : (b >> 4)) : b);
            }
            // Example: a 4-bit absolute run of 5 pixels takes 3 bytes plus one pad byte, so p
            // advances by 4.
            p += bytes + (bytes & 1);
        }
    }
    // Rows the stream never finished are still handed over, so row_done runs exactly h times.
    advance(h - y);
}

// Leaves the reader just past the headers, and past the masks that follow a 40-byte header, which
// is where the palette starts.
THeader ReadHeaders(TByteReader& r, uint32_t& header_size) {
    THeader h;
    header_size = r.U32();
    // The core header has 16-bit unsigned sizes, so its rows are never top-down.
    if (header_size == 12) {
        h.core = true;
        h.width = r.U16();
        h.height = r.U16();
        r.U16();  // planes
        h.bits = r.U16();
        return h;
    }
    if (header_size < 40 || header_size > 1024) Bad("unsupported header size " + std::to_string(header_size));
    // The offset of the size field itself, so the Seek below skips any header fields not read.
    const size_t start = r.Position() - 4;
    const int32_t width = r.I32(), height = r.I32();
    r.U16();  // planes
    h.bits = r.U16();
    h.compression = r.U32();
    r.U32();  // image size
    r.U32();  // resolution
    r.U32();
    h.colors_used = r.U32();
    r.U32();  // important colours
    if (header_size == 64 && h.compression >= 3) Bad("unsupported compression");  // the OS/2 variant
    // Headers of 52 bytes and more hold the masks inside: three, or four (with alpha) from 56
    // bytes on.
    if (header_size >= 52) {
        for (int i = 0; i < (header_size >= 56 ? 4 : 3); ++i) h.masks[i] = r.U32();
        h.have_masks = true;
    }
    r.Seek(start + header_size);
    // A 40-byte header keeps its bit-field masks right after it, before any palette.
    if (header_size == 40 && (h.compression == kBitFields || h.compression == kAlphaBitFields)) {
        for (int i = 0; i < (h.compression == kAlphaBitFields ? 4 : 3); ++i) h.masks[i] = r.U32();
        h.have_masks = true;
    }
    // -2^31 has no positive counterpart.
    if (height == INT32_MIN) Bad("invalid height");
    h.width = width;
    h.top_down = height < 0;
    h.height = height < 0 ? -int64_t(height) : height;
    return h;
}

// Reports the level and the picture's full size through `read` when asked, and returns the bitmap
// unchanged.
TRef<TDirectBitmap> Finish(TRef<TDirectBitmap> out, int level, int64_t width, int64_t height, TBmpLevel* read) {
    if (read) *read = {level, int(width), int(height)};
    return out;
}

}  // namespace

TRef<TDirectBitmap> ReadBmpLevel(std::span<const uint8_t> data, int level, const TImageLimits& limits,
                                 int64_t max_decoded_pixels, TBmpLevel* read) {
    if (data.size() < 2 || data[0] != 'B' || data[1] != 'M') return nullptr;
    TByteReader r(data, kContext);
    // Offset 10 of the file header holds the pixel data offset; the file size at offset 2 is not
    // read.
    r.Seek(10);
    const uint32_t bits_offset = r.U32();
    uint32_t header_size = 0;
    THeader h = ReadHeaders(r, header_size);

    if (h.width <= 0 || h.height <= 0) Bad("invalid size " + std::to_string(h.width) + " x " + std::to_string(h.height));
    limits.Check(h.width, h.height);
    // A negative level lets OpeningLevel choose from the picture's size; either way it is capped
    // at kMaxMipLevel.
    if (level < 0) level = OpeningLevel(int(h.width), int(h.height));
    level = std::min(level, kMaxMipLevel);
    const int out_w = MipLevelSize(int(h.width), level), out_h = MipLevelSize(int(h.height), level);
    // Only the reduced size counts here: a 10000 x 6000 picture at level 2 is checked as 2500 x
    // 1500, before the output is allocated.
    TImageLimits{kMaxImageSide, max_decoded_pixels}.Check(out_w, out_h);
    const uint32_t c = h.compression;
    const int b = h.bits;
    bool ok = false;
    switch (c) {
        case kRgb: ok = b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32; break;
        case kRle8: ok = b == 8; break;
        case kRle4: ok = b == 4; break;
        case kBitFields:
        case kAlphaBitFields: ok = b == 16 || b == 32; break;
        default: break;
    }
    if (!ok) Bad("unsupported combination of " + std::to_string(b) + " bits and compression " + std::to_string(c));
    // DecodeRle's rows are placed as bottom-up (y = hgt - 1 - file_y), so only that order is
    // accepted.
    if ((c == kRle8 || c == kRle4) && h.top_down) Bad("top-down rows cannot be run-length encoded");

    // Palette: as many entries as the indices can reach, fewer when the file says so.
    TPalette pal;
    if (b <= 8) {
        const uint32_t max = 1u << b;
        // Example: 4 bits with colors_used 0 or 40 gives 16 entries, with 5 gives 5.
        const uint32_t count = (h.colors_used == 0 || h.colors_used > max) ? max : h.colors_used;
        const size_t entry = h.core ? 3 : 4;
        // The palette ends at the pixel data at the latest.
        size_t avail = count;
        // When bits_offset is at or before the palette position, the full count is read and a
        // short file raises.
        if (bits_offset > r.Position()) avail = std::min<size_t>(count, (bits_offset - r.Position()) / entry);
        if (r.Remaining() < avail * entry) Bad("palette is truncated");
        for (size_t i = 0; i < avail; ++i) {
            TBgra8& e = pal.entries[i];
            e.b = r.U8();
            e.g = r.U8();
            e.r = r.U8();
            e.a = 255;
            if (!h.core) r.U8();
        }
        pal.count = int(avail);
    }

    // Pixel data: where the file header says, unless that points into the headers.
    size_t pixels_at = bits_offset >= r.Position() ? bits_offset : r.Position();
    if (pixels_at > data.size()) Bad("file is truncated");
    std::span<const uint8_t> pixels = data.subspan(pixels_at);

    const int64_t w = h.width, hgt = h.height;
    // Rows are padded to 4 bytes: 24 bits at width 5 gives (120 + 31) / 32 * 4 = 16 bytes.
    const int64_t stride = ((int64_t(b) * w + 31) / 32) * 4;
    // Maps top-down row y to where it is stored, bottom-up unless the height was negative.
    auto file_row = [&](int64_t y) { return pixels.data() + stride * (h.top_down ? y : hgt - 1 - y); };

    // The picture's format, and the rows of the result: the bitmap itself at level 0, else
    // rows averaged into the reduced level as they come (8-bit channels: the 16-bit formats
    // are widened to "R8G8B8" first).
    const TCommonPixelFormat* format = &PfR8G8B8();
    if (b == 16) {
        format = &PfB5G5R5X1();
        if (c != kRgb) {
            if (h.masks[1] == 0x7E0)
                format = &PfB5G6R5();
            else if (h.masks[1] != 0x3E0)
                Bad("unsupported 16-bit masks");
        }
    } else if (b == 32) {
        format = &PfA8R8G8B8();
    }
    // The reducer averages 8-bit channels, so reduced 16-bit pictures are widened to "R8G8B8" row
    // by row; level 0 keeps the 16-bit format.
    const TCommonPixelFormat& out_format = level > 0 && b == 16 ? PfR8G8B8() : *format;
    auto out = MakeRef<TDirectBitmap>(out_w, out_h, out_format);
    std::optional<TRowReducer> reducer;
    std::unique_ptr<TPixelConverter> widen;
    std::vector<uint8_t> narrow_row;
    if (level > 0) {
        reducer.emplace(int(w), int(hgt), level, out_format.BytesPerPixel(), *out, c == kRle8 || c == kRle4);
        if (&out_format != format) {
            widen = CreatePixelConverter(*format, out_format);
            if (!widen) throw EBitmapError("Invalid Combination Of Bitmap Parameters");
            // Holds one 16-bit file row, 2 bytes per pixel, before widening.
            narrow_row.resize(size_t(w) * 2);
        }
    }
    // Where row y (top-down) of the picture is written, and when it is done.
    auto row_target = [&](int64_t y) { return reducer ? (widen ? narrow_row.data() : reducer->RowBuffer()) : out->Row(int(y)); };
    auto row_done = [&]() {
        if (!reducer) return;
        if (widen) widen->ConvertRow(narrow_row.data(), reducer->RowBuffer(), int(w));
        reducer->AddRow(reducer->RowBuffer());
    };

    if (c == kRle8 || c == kRle4) {
        int64_t file_y = 0;
        DecodeRle(pixels, c == kRle4, w, hgt, [&](const uint8_t* indices) {
            // The first decoded row is the picture's last: with hgt 4, rows go to y = 3, 2, 1, 0.
            const int64_t y = hgt - 1 - file_y++;
            WritePaletteRow(pal, indices, row_target(y), w);
            row_done();
        });
        return Finish(std::move(out), level, w, hgt, read);
    }

    // The last row may lack its padding; anything shorter is a truncated file.
    const int64_t row_bytes = (int64_t(b) * w + 7) / 8;
    // Example: 24 bits, width 5, height 3: stride 16, row_bytes 15, so at least 16*2 + 15 = 47
    // bytes are needed.
    if (int64_t(pixels.size()) < stride * (hgt - 1) + row_bytes) Bad("file is truncated");

    if (b <= 8) {
        std::vector<uint8_t> idx(static_cast<size_t>(w));
        // Pixels are packed from the high bits: at 4 bits, x = 1 uses shift 8 - 4*2 = 0 (the low
        // nibble); at 1 bit, x = 0 uses shift 7.
        const unsigned per_byte = 8u / unsigned(b), mask = (1u << b) - 1;
        for (int64_t y = 0; y < hgt; ++y) {
            const uint8_t* src = file_row(y);
            for (int64_t x = 0; x < w; ++x) {
                const unsigned byte = src[x / per_byte];
                const unsigned shift = 8u - unsigned(b) * unsigned(x % per_byte + 1);
                idx[size_t(x)] = uint8_t((byte >> shift) & mask);
            }
            WritePaletteRow(pal, idx.data(), row_target(y), w);
            row_done();
        }
        return Finish(std::move(out), level, w, hgt, read);
    }

    if (b == 16 || b == 24) {
        for (int64_t y = 0; y < hgt; ++y) {
            // 16- and 24-bit rows are copied as stored; the 16-bit ones keep the file's format
            // until widened.
            std::memcpy(row_target(y), file_row(y), size_t(w * (b / 8)));
            row_done();
        }
        return Finish(std::move(out), level, w, hgt, read);
    }

    // 32 bits.
    const bool standard = c == kRgb || (h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF &&
                                        (h.masks[3] == 0xFF000000 || h.masks[3] == 0));
    const bool alpha_channel = c == kRgb || h.masks[3] != 0;
    // Built for standard layouts too, so a mask with holes raises even when it would not be used.
    const TMask mr(h.masks[0]), mg(h.masks[1]), mb(h.masks[2]), ma(h.masks[3]);
    auto pixel = [](const uint8_t* src) {
        return uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16 | uint32_t(src[3]) << 24;
    };
    // Most writers leave the fourth byte 0 in every pixel; such a picture is meant to be
    // opaque, not invisible.
    bool opaque = !alpha_channel;
    // The scan stops at the first nonzero alpha; only when every pixel's alpha is 0 does the
    // picture count as opaque. Without an alpha mask, ma.Get already yields 255.
    if (alpha_channel) {
        opaque = true;
        for (int64_t y = 0; y < hgt && opaque; ++y) {
            const uint8_t* src = file_row(y);
            for (int64_t x = 0; x < w; ++x, src += 4)
                if (standard ? src[3] != 0 : ma.Get(pixel(src), 255) != 0) {
                    opaque = false;
                    break;
                }
        }
    }
    for (int64_t y = 0; y < hgt; ++y) {
        const uint8_t* src = file_row(y);
        uint8_t* dst = row_target(y);
        if (standard) {
            std::memcpy(dst, src, size_t(w * 4));
        } else {
            for (int64_t x = 0; x < w; ++x, src += 4) {
                const uint32_t px = pixel(src);
                dst[x * 4] = mb.Get(px, 0);
                dst[x * 4 + 1] = mg.Get(px, 0);
                dst[x * 4 + 2] = mr.Get(px, 0);
                dst[x * 4 + 3] = ma.Get(px, 255);
            }
        }
        // Forced only in the all-zero-alpha case found above.
        if (opaque)
            for (int64_t x = 0; x < w; ++x) dst[x * 4 + 3] = 255;
        row_done();
    }
    return Finish(std::move(out), level, w, hgt, read);
}

TRef<TDirectBitmap> ReadBmp(std::span<const uint8_t> data, const TImageLimits& limits) {
    return ReadBmpLevel(data, 0, limits);
}

TRef<TBitmapStore> DecodeBmp(const TImageBytes& bytes, const TImageLoadParams& params) {
    TBmpLevel read;
    TRef<TDirectBitmap> bitmap = ReadBmpLevel(*bytes, -1, params.limits, params.max_decoded_pixels, &read);
    if (!bitmap) return nullptr;
    // Level 0 becomes a ready bitmap whose other levels are made by halving.
    if (read.level == 0) return MakeRef<TSysBitmapStore>(TRef<TBitmap>(std::move(bitmap)));
    // The file is about as large as the picture it holds: it is not kept, so levels finer
    // than the opened one are not offered.
    return MakeRef<TReducedBitmapStore>(read.width, read.height, read.level, TRef<TBitmap>(std::move(bitmap)), nullptr,
                                        nullptr, params.limits);
}

std::vector<uint8_t> EncodeBmp(const TBitmap& bitmap) {
    const bool alpha = bitmap.Format().HasAlpha();
    const TCommonPixelFormat& f = alpha ? PfA8R8G8B8() : PfR8G8B8();
    const int bpp = alpha ? 4 : 3;
    const int64_t w = bitmap.Width(), h = bitmap.Height();
    const int64_t stride = ((bpp * 8 * w + 31) / 32) * 4;
    const int64_t size = 54 + stride * h;
    // Zero-filled, so header fields not written (compression, resolution, colours) read 0 and row
    // padding is zero.
    std::vector<uint8_t> out(size_t(size), 0);
    auto put16 = [&](size_t at, uint32_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    // A positive height marks the rows as bottom-up, hence h - 1 - y below.
    put32(22, uint32_t(h));
    put16(26, 1);
    put16(28, uint32_t(bpp * 8));
    put32(34, uint32_t(stride * h));
    // Converts into "A8R8G8B8" or "R8G8B8", chosen by whether the source has alpha; raises when no
    // converter exists.
    auto conv = CreatePixelConverter(bitmap.Format(), f);
    if (!conv) throw EBitmapError("Invalid Combination Of Bitmap Parameters");
    for (int64_t y = 0; y < h; ++y) conv->ConvertRow(bitmap.Row(int(y)), out.data() + 54 + stride * (h - 1 - y), int(w));
    return out;
}

}  // namespace kv
