/*
 * Converts pixel rows between a fixed table of formats. Whole-byte colour formats are read through
 * their channel offsets, while grey, alpha-only and the 16-bit formats are special cases in
 * UnpackRow and PackRow, which go to and from straight TBgra8. CreatePixelConverter picks a
 * converter for a pair: a plain copy for the same format, byte reordering,
 * straight-to-premultiplied in one pass, or a chunked round trip through TBgra8 for everything
 * else.
 */
#include "image/pixel_format.h"

#include <array>
#include <cstring>

namespace kv {

namespace {

using Id = TPixelFormatId;

const std::array<TCommonPixelFormat, kPixelFormatCount>& Formats() {
    // Offsets: blue, green, red, alpha (-1 when absent).
    static const std::array<TCommonPixelFormat, kPixelFormatCount> formats = {{
        {Id::Y8, "Y8", 8, false, -1, -1, -1, -1},
        {Id::A8, "A8", 8, false, -1, -1, -1, -1},
        {Id::R8G8B8, "R8G8B8", 24, false, 0, 1, 2, -1},
        {Id::A8R8G8B8, "A8R8G8B8", 32, false, 0, 1, 2, 3},
        {Id::B8G8R8, "B8G8R8", 24, false, 2, 1, 0, -1},
        {Id::A8B8G8R8, "A8B8G8R8", 32, false, 2, 1, 0, 3},
        {Id::B5G6R5, "B5G6R5", 16, false, -1, -1, -1, -1},
        {Id::B5G5R5X1, "B5G5R5X1", 16, false, -1, -1, -1, -1},
        {Id::X8B8G8R8, "X8B8G8R8", 32, false, 2, 1, 0, -1},
        {Id::A8r8g8b8, "A8r8g8b8", 32, true, 0, 1, 2, 3},
        {Id::A8b8g8r8, "A8b8g8r8", 32, true, 2, 1, 0, 3},
    }};
    return formats;
}

// Colour formats whose channels are whole bytes at fixed offsets.
bool IsByteColour(const TCommonPixelFormat& f) { return f.OffsetR() >= 0; }

// Widens a 5-bit channel by repeating its top bits below, so 31 becomes 255 and 0 stays 0; Expand6
// does the same for 6 bits (63 becomes 255).
inline uint8_t Expand5(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }
inline uint8_t Expand6(unsigned v) { return uint8_t((v << 2) | (v >> 4)); }
// The weights 77 + 150 + 29 sum to 256, so white maps to (255 * 256 + 128) >> 8 = 255; the +128
// rounds.
inline uint8_t Luma(const TBgra8& p) { return uint8_t((p.r * 77 + p.g * 150 + p.b * 29 + 128) >> 8); }

}  // namespace

const TCommonPixelFormat& TCommonPixelFormat::Get(TPixelFormatId id) { return Formats()[size_t(id)]; }

const TCommonPixelFormat* TCommonPixelFormat::Find(std::string_view name) {
    for (const auto& f : Formats())
        if (f.Name() == name) return &f;
    return nullptr;
}

TBgra8 Unpremultiply(TBgra8 p) {
    // Alpha 0 gives all zero and alpha 255 leaves the pixel unchanged, matching Premultiply's two
    // exact cases.
    if (p.a == 255 || p.a == 0) return p.a ? p : TBgra8{0, 0, 0, 0};
    auto up = [a = unsigned(p.a)](unsigned c) {
        // Rounded inverse of the shift premultiply: a = 128, c = 64 gives (16384 + 64) / 128 =
        // 128, and (128 * 128) >> 8 is 64 again; results above 255 are clamped.
        unsigned v = (c * 256 + a / 2) / a;
        return uint8_t(v > 255 ? 255 : v);
    };
    return {up(p.b), up(p.g), up(p.r), p.a};
}

void UnpackRow(const TCommonPixelFormat& f, const uint8_t* src, TBgra8* dst, int n) {
    switch (f.Id()) {
        case Id::Y8:
            for (int i = 0; i < n; ++i) dst[i] = {src[i], src[i], src[i], 255};
            return;
        case Id::A8:
            for (int i = 0; i < n; ++i) dst[i] = {255, 255, 255, src[i]};
            return;
        case Id::B5G6R5:
            for (int i = 0; i < n; ++i) {
                // The 16-bit word is assembled byte by byte as little-endian, so rows need no
                // alignment.
                unsigned w = unsigned(src[2 * i]) | unsigned(src[2 * i + 1]) << 8;
                dst[i] = {Expand5(w & 31), Expand6((w >> 5) & 63), Expand5(w >> 11), 255};
            }
            return;
        case Id::B5G5R5X1:
            for (int i = 0; i < n; ++i) {
                unsigned w = unsigned(src[2 * i]) | unsigned(src[2 * i + 1]) << 8;
                dst[i] = {Expand5(w & 31), Expand5((w >> 5) & 31), Expand5((w >> 10) & 31), 255};
            }
            return;
        default:
            break;
    }
    // Every remaining format has whole-byte colour at fixed offsets; a missing alpha reads as 255.
    const int bpp = f.BytesPerPixel(), ob = f.OffsetB(), og = f.OffsetG(), orr = f.OffsetR(), oa = f.OffsetA();
    for (int i = 0; i < n; ++i, src += bpp) {
        TBgra8 p{src[ob], src[og], src[orr], oa >= 0 ? src[oa] : uint8_t(255)};
        dst[i] = f.Premultiplied() ? Unpremultiply(p) : p;
    }
}

void PackRow(const TCommonPixelFormat& f, const TBgra8* src, uint8_t* dst, int n) {
    switch (f.Id()) {
        case Id::Y8:
            for (int i = 0; i < n; ++i) dst[i] = Luma(src[i]);
            return;
        case Id::A8:
            for (int i = 0; i < n; ++i) dst[i] = src[i].a;
            return;
        case Id::B5G6R5:
            for (int i = 0; i < n; ++i) {
                unsigned w = unsigned(src[i].r >> 3) << 11 | unsigned(src[i].g >> 2) << 5 | unsigned(src[i].b >> 3);
                dst[2 * i] = uint8_t(w);
                dst[2 * i + 1] = uint8_t(w >> 8);
            }
            return;
        case Id::B5G5R5X1:
            for (int i = 0; i < n; ++i) {
                unsigned w = unsigned(src[i].r >> 3) << 10 | unsigned(src[i].g >> 3) << 5 | unsigned(src[i].b >> 3);
                dst[2 * i] = uint8_t(w);
                dst[2 * i + 1] = uint8_t(w >> 8);
            }
            return;
        default:
            break;
    }
    const int bpp = f.BytesPerPixel(), ob = f.OffsetB(), og = f.OffsetG(), orr = f.OffsetR(), oa = f.OffsetA();
    // The padding byte of X8B8G8R8 sits at offset 3 (its colours are at 2, 1, 0) and is set to 255
    // so the pixel reads as opaque.
    const bool x_pad = f.Id() == Id::X8B8G8R8;
    for (int i = 0; i < n; ++i, dst += bpp) {
        TBgra8 p = f.Premultiplied() ? Premultiply(src[i]) : src[i];
        dst[ob] = p.b;
        dst[og] = p.g;
        dst[orr] = p.r;
        if (oa >= 0) dst[oa] = p.a;
        if (x_pad) dst[3] = 255;
    }
}

void TDirectConvertor::ConvertRow(const uint8_t* src, uint8_t* dst, int n) const {
    // Chosen only when both formats are the same object, so bytes per pixel match on both sides.
    std::memcpy(dst, src, size_t(n) * size_t(From().BytesPerPixel()));
}

void TByteConvertor::ConvertRow(const uint8_t* src, uint8_t* dst, int n) const {
    const auto& f = From();
    const auto& t = To();
    const int sb = f.BytesPerPixel(), db = t.BytesPerPixel();
    const int fb = f.OffsetB(), fg = f.OffsetG(), fr = f.OffsetR(), fa = f.OffsetA();
    const int tb = t.OffsetB(), tg = t.OffsetG(), tr = t.OffsetR();
    // "X8B8G8R8" keeps its unused byte at 255 so that it reads as opaque anywhere.
    const int ta = t.OffsetA() >= 0 ? t.OffsetA() : (t.Id() == Id::X8B8G8R8 ? 3 : -1);
    // Alpha is copied only when the target has it: R8G8B8 to A8R8G8B8 has sa = -1, so every pixel
    // gets 255, and A8R8G8B8 to R8G8B8 drops it.
    const int sa = t.OffsetA() >= 0 ? fa : -1;  // where the written alpha comes from; -1: 255
    for (int i = 0; i < n; ++i, src += sb, dst += db) {
        uint8_t b = src[fb], g = src[fg], r = src[fr];
        dst[tb] = b;
        dst[tg] = g;
        dst[tr] = r;
        if (ta >= 0) dst[ta] = sa >= 0 ? src[sa] : 255;
    }
}

void TBGRAToPremulBGRA::ConvertRow(const uint8_t* src, uint8_t* dst, int n) const {
    const auto& f = From();
    const auto& t = To();
    const int sb = f.BytesPerPixel();
    const int fb = f.OffsetB(), fg = f.OffsetG(), fr = f.OffsetR(), fa = f.OffsetA();
    const int tb = t.OffsetB(), tg = t.OffsetG(), tr = t.OffsetR(), ta = t.OffsetA();
    for (int i = 0; i < n; ++i, src += sb, dst += 4) {
        const unsigned a = fa >= 0 ? src[fa] : 255;
        unsigned b = src[fb], g = src[fg], r = src[fr];
        if (a == 0) {
            b = g = r = 0;
        } else if (a != 255) {
            // Same shift as Premultiply: 200 at a = 128 becomes 25600 >> 8 = 100.
            b = (b * a) >> 8;
            g = (g * a) >> 8;
            r = (r * a) >> 8;
        }
        dst[tb] = uint8_t(b);
        dst[tg] = uint8_t(g);
        dst[tr] = uint8_t(r);
        dst[ta] = uint8_t(a);
    }
}

void TBitConvertor::ConvertRow(const uint8_t* src, uint8_t* dst, int n) const {
    constexpr int kChunk = 256;
    // The 256-pixel stack buffer lets rows of any length convert without allocation, one chunk at
    // a time.
    TBgra8 tmp[kChunk];
    const int sb = From().BytesPerPixel(), db = To().BytesPerPixel();
    while (n > 0) {
        int k = n < kChunk ? n : kChunk;
        UnpackRow(From(), src, tmp, k);
        PackRow(To(), tmp, dst, k);
        src += size_t(k) * size_t(sb);
        dst += size_t(k) * size_t(db);
        n -= k;
    }
}

std::unique_ptr<TPixelConverter> CreatePixelConverter(const TCommonPixelFormat& from, const TCommonPixelFormat& to) {
    // Identity is checked by address, which works because each format has one shared object.
    if (&from == &to) return std::make_unique<TDirectConvertor>(from, to);
    // A8 has no colour to convert from; the identity case above is its only converter.
    if (from.Id() == Id::A8) return nullptr;
    if (IsByteColour(from) && IsByteColour(to)) {
        // Opaque sources read the same premultiplied or not.
        if (from.Premultiplied() == to.Premultiplied() || !from.HasAlpha())
            return std::make_unique<TByteConvertor>(from, to);
        // Straight source to premultiplied target; premultiplied to straight falls through to
        // TBitConvertor, which unpremultiplies via TBgra8, as do Y8, A8 targets and the 16-bit
        // formats.
        if (to.Premultiplied()) return std::make_unique<TBGRAToPremulBGRA>(from, to);
    }
    return std::make_unique<TBitConvertor>(from, to);
}

}  // namespace kv
