#pragma once
// Named pixel formats and the row converters between them.
//
// A format's name lists its channels with their bit counts; lower-case colour letters mean
// the colours are premultiplied by alpha. Memory layout of one pixel (bytes in address
// order; 16-bit formats as one little-endian word):
//
//   "Y8"        Y                      "A8"        A
//   "R8G8B8"    B G R                  "B8G8R8"    R G B
//   "A8R8G8B8"  B G R A                "A8B8G8R8"  R G B A
//   "X8B8G8R8"  R G B x (x ignored)    "A8r8g8b8"  b g r A (premultiplied)
//   "A8b8g8r8"  r g b A (premultiplied)
//   "B5G6R5"    word: red bits 15-11, green 10-5, blue 4-0
//   "B5G5R5X1"  word: bit 15 ignored, red 14-10, green 9-5, blue 4-0
//
// So "R8G8B8" and "A8R8G8B8" are the layouts of 24- and 32-bit BMP rows, and "A8B8G8R8"
// is the byte order textures take.
//
// Premultiplying uses a shift, not a division: c' = (c * a) >> 8, with alpha 0 giving all
// zero bits and alpha 255 leaving the pixel as it is. Stored looks and textures depend on
// these exact values.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

enum class TPixelFormatId : uint8_t {
    Y8,
    A8,
    R8G8B8,
    A8R8G8B8,
    B8G8R8,
    A8B8G8R8,
    B5G6R5,
    B5G5R5X1,
    X8B8G8R8,
    A8r8g8b8,
    A8b8g8r8,
};
constexpr int kPixelFormatCount = 11;

// One shared, immutable object per format (compare by pointer or by Id()).
class TCommonPixelFormat {
public:
    TPixelFormatId Id() const { return id_; }
    const std::string& Name() const { return name_; }
    int BitsPerPixel() const { return bits_; }
    int BytesPerPixel() const { return bits_ / 8; }
    bool HasAlpha() const { return offset_a_ >= 0 || id_ == TPixelFormatId::A8; }
    bool Premultiplied() const { return premultiplied_; }
    // True for formats whose channels are whole bytes ("Y8", "A8", the 24- and 32-bit ones).
    bool ByteChannels() const { return bits_ >= 8 && id_ != TPixelFormatId::B5G6R5 && id_ != TPixelFormatId::B5G5R5X1; }
    // Byte offsets of the colour channels inside a pixel of a 24/32-bit format, else -1.
    int OffsetB() const { return offset_b_; }
    int OffsetG() const { return offset_g_; }
    int OffsetR() const { return offset_r_; }
    int OffsetA() const { return offset_a_; }

    // The shared object of a format.
    static const TCommonPixelFormat& Get(TPixelFormatId id);
    // By exact name ("A8R8G8B8"); nullptr for an unknown name.
    static const TCommonPixelFormat* Find(std::string_view name);

    TCommonPixelFormat(TPixelFormatId id, std::string name, int bits, bool premultiplied, int b, int g, int r,
                       int a)
        : id_(id), name_(std::move(name)), bits_(bits), premultiplied_(premultiplied), offset_b_(b),
          offset_g_(g), offset_r_(r), offset_a_(a) {}
    TCommonPixelFormat(const TCommonPixelFormat&) = delete;
    TCommonPixelFormat& operator=(const TCommonPixelFormat&) = delete;

private:
    TPixelFormatId id_;
    std::string name_;
    int bits_;
    bool premultiplied_;
    int offset_b_, offset_g_, offset_r_, offset_a_;
};

// Short forms for the formats used most.
inline const TCommonPixelFormat& PfY8() { return TCommonPixelFormat::Get(TPixelFormatId::Y8); }
inline const TCommonPixelFormat& PfA8() { return TCommonPixelFormat::Get(TPixelFormatId::A8); }
inline const TCommonPixelFormat& PfR8G8B8() { return TCommonPixelFormat::Get(TPixelFormatId::R8G8B8); }
inline const TCommonPixelFormat& PfB8G8R8() { return TCommonPixelFormat::Get(TPixelFormatId::B8G8R8); }
inline const TCommonPixelFormat& PfA8R8G8B8() { return TCommonPixelFormat::Get(TPixelFormatId::A8R8G8B8); }
inline const TCommonPixelFormat& PfA8B8G8R8() { return TCommonPixelFormat::Get(TPixelFormatId::A8B8G8R8); }
inline const TCommonPixelFormat& PfX8B8G8R8() { return TCommonPixelFormat::Get(TPixelFormatId::X8B8G8R8); }
inline const TCommonPixelFormat& PfB5G6R5() { return TCommonPixelFormat::Get(TPixelFormatId::B5G6R5); }
inline const TCommonPixelFormat& PfB5G5R5X1() { return TCommonPixelFormat::Get(TPixelFormatId::B5G5R5X1); }
inline const TCommonPixelFormat& PfA8r8g8b8() { return TCommonPixelFormat::Get(TPixelFormatId::A8r8g8b8); }
inline const TCommonPixelFormat& PfA8b8g8r8() { return TCommonPixelFormat::Get(TPixelFormatId::A8b8g8r8); }

// One straight-alpha pixel, the common ground of all conversions.
struct TBgra8 {
    uint8_t b, g, r, a;
};

// Premultiplies one straight pixel by shift (see above).
inline TBgra8 Premultiply(TBgra8 p) {
    if (p.a == 255) return p;
    if (p.a == 0) return {0, 0, 0, 0};
    return {uint8_t((p.b * p.a) >> 8), uint8_t((p.g * p.a) >> 8), uint8_t((p.r * p.a) >> 8), p.a};
}
// The nearest straight pixel for a premultiplied one.
TBgra8 Unpremultiply(TBgra8 p);

// Reads n pixels of a format into straight BGRA / writes them from straight BGRA.
void UnpackRow(const TCommonPixelFormat& format, const uint8_t* src, TBgra8* dst, int n);
void PackRow(const TCommonPixelFormat& format, const TBgra8* src, uint8_t* dst, int n);

// Converts rows of n pixels from one format to another. Converters are stateless and may
// be shared between threads.
class TPixelConverter {
public:
    TPixelConverter(const TCommonPixelFormat& from, const TCommonPixelFormat& to) : from_(from), to_(to) {}
    virtual ~TPixelConverter() = default;
    virtual void ConvertRow(const uint8_t* src, uint8_t* dst, int n) const = 0;
    const TCommonPixelFormat& From() const { return from_; }
    const TCommonPixelFormat& To() const { return to_; }

private:
    const TCommonPixelFormat& from_;
    const TCommonPixelFormat& to_;
};

// Same layout: a copy.
class TDirectConvertor : public TPixelConverter {
public:
    using TPixelConverter::TPixelConverter;
    void ConvertRow(const uint8_t* src, uint8_t* dst, int n) const override;
};

// Reorders whole-byte colour channels (24 <-> 32 bits, BGR <-> RGB); a missing alpha
// becomes 255. Both formats straight, or the source opaque by construction.
class TByteConvertor : public TPixelConverter {
public:
    using TPixelConverter::TPixelConverter;
    void ConvertRow(const uint8_t* src, uint8_t* dst, int n) const override;
};

// Straight whole-byte colour to a premultiplied 32-bit format, reordering on the way.
class TBGRAToPremulBGRA : public TPixelConverter {
public:
    using TPixelConverter::TPixelConverter;
    void ConvertRow(const uint8_t* src, uint8_t* dst, int n) const override;
};

// Everything else, through straight BGRA: bit-depth changes (5-6-5, 5-5-5), grey, alpha
// only, and premultiplied to straight.
class TBitConvertor : public TPixelConverter {
public:
    using TPixelConverter::TPixelConverter;
    void ConvertRow(const uint8_t* src, uint8_t* dst, int n) const override;
};

// The converter between two formats, or nullptr when no conversion exists: "A8" carries
// no colour, so it converts only to itself (any format converts to "A8": its alpha).
std::unique_ptr<TPixelConverter> CreatePixelConverter(const TCommonPixelFormat& from, const TCommonPixelFormat& to);

}  // namespace kv
