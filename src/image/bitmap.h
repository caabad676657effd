#pragma once
// In-memory bitmaps. Rows run top to bottom; every bitmap knows its width, height and
// pixel format. TDirectBitmap owns its pixels; TCropBitmap and TRefBitmap look into
// another bitmap and keep it alive.
//
// Pictures come from hostile files, so every allocation goes through the size limits
// below: no side above 32768 pixels and no more than 2^28 pixels, checked in 64 bits
// before any memory is asked for.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/exceptions.h"
#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "image/pixel_format.h"

namespace kv {

// Internal inconsistencies of bitmaps and stores (bounds, missing producer, impossible conversion).
KV_EXCEPTION_CLASS(EBitmapError, TCommonException);
// A picture that cannot be decoded.
KV_EXCEPTION_CLASS(EInvalidImage, TCommonException);
// A picture above the size limits.
KV_EXCEPTION_CLASS(EImageTooLarge, EInvalidImage);

constexpr int32_t kMaxImageSide = 32768;
constexpr int64_t kMaxImagePixels = int64_t(1) << 28;

// Size limits a decoder applies before it allocates. The defaults are the hard limits; a
// caller may only lower them.
struct TImageLimits {
    int32_t max_side = kMaxImageSide;
    int64_t max_pixels = kMaxImagePixels;

    bool Allows(int64_t width, int64_t height) const;
    // Raises EImageTooLarge naming the size when it is not allowed.
    void Check(int64_t width, int64_t height) const;
};

// Progress of a long operation, 0 to 1.
using TProgressCallback = std::function<void(double fraction)>;

class TBitmap : public TRefObject {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    const TCommonPixelFormat& Format() const { return *format_; }
    // Bytes of pixel data in one row (width x bytes per pixel).
    int64_t RowBytes() const { return int64_t(width_) * format_->BytesPerPixel(); }

    // Start of row y; y must lie inside the bitmap (unchecked, for inner loops).
    virtual uint8_t* Row(int y) const = 0;

    // Checked access. GetPixels gives the address of pixel (x, y), and with a count makes
    // sure that many pixels follow in the row. The typed forms check that a pixel of that
    // depth fits at x.
    uint8_t* GetPixels(int x, int y) const;
    uint8_t* GetPixels(int x, int y, int count) const;
    // Byte offset counted from the start of row 0 across rows of RowBytes each.
    uint8_t* GetPixelsAt(int64_t offset, int64_t count) const;
    uint8_t* GetPixels8(int x, int y) const;
    uint16_t* GetPixels16(int x, int y) const;
    uint8_t* GetPixels24(int x, int y) const;
    uint32_t* GetPixels32(int x, int y) const;

    // Reads / writes one pixel as straight BGRA (slow; tests and small jobs).
    TBgra8 PixelAt(int x, int y) const;
    void SetPixel(int x, int y, TBgra8 value);

protected:
    TBitmap(int width, int height, const TCommonPixelFormat& format);
    void Dispose() override { TRefObject::Dispose(); }

private:
    [[noreturn]] void Fail(const char* what) const;
    uint8_t* Typed(int x, int y, int bytes, const char* name) const;

    int width_;
    int height_;
    const TCommonPixelFormat* format_;
};

// Plain pixel memory with a row table. Rows are 4-byte aligned so 16- and 32-bit pixels
// can be addressed as words.
class TDirectBitmap : public TBitmap {
public:
    // Raises EImageTooLarge above the hard limits; the pixels are zero.
    TDirectBitmap(int width, int height, const TCommonPixelFormat& format);
    uint8_t* Row(int y) const override { return rows_[size_t(y)]; }
    int64_t Stride() const { return stride_; }
    uint8_t* Bits() const { return pixels_.get(); }

private:
    // Zeroed pixel memory: small blocks from the heap, large ones mapped straight from the
    // system with huge pages asked for, so that filling a photo costs few page faults.
    class TBlock {
    public:
        TBlock() = default;
        explicit TBlock(size_t bytes);
        ~TBlock();
        TBlock(const TBlock&) = delete;
        TBlock& operator=(TBlock&& other) noexcept {
            std::swap(data_, other.data_);
            std::swap(map_, other.map_);
            std::swap(map_size_, other.map_size_);
            return *this;
        }
        uint8_t* get() const { return data_; }

    private:
        uint8_t* data_ = nullptr;
        void* map_ = nullptr;
        size_t map_size_ = 0;
    };
    int64_t stride_;
    TBlock pixels_;
    std::vector<uint8_t*> rows_;
};

// A rectangle of another bitmap, sharing its pixels.
class TCropBitmap : public TBitmap {
public:
    // Raises ".Create - Bitmap not Assigned" without a source; the rectangle is clipped to it.
    TCropBitmap(TBitmap* source, int left, int top, int width, int height);
    uint8_t* Row(int y) const override;
    TBitmap* Source() const { return source_.get(); }

protected:
    void Dispose() override;

private:
    TRef<TBitmap> source_;
    int left_, top_;
};

// The whole of another bitmap.
class TRefBitmap : public TCropBitmap {
public:
    explicit TRefBitmap(TBitmap* source);
};

// Whole-bitmap operations; each returns a new TDirectBitmap.

// Converts to another format; nullptr when no conversion exists. Reports progress per row.
TRef<TDirectBitmap> ConvertBitmap(const TBitmap& source, const TCommonPixelFormat& to,
                                  const TProgressCallback& progress = {});
// Half the size, rounding up, averaging 2 x 2 blocks (edge pixels repeat). Straight-alpha
// colours are weighted by alpha so transparent pixels do not darken their neighbours.
TRef<TDirectBitmap> HalveBitmap(const TBitmap& source);
// Turns a bitmap by an orientation code: 3 half a turn, 6 a quarter clockwise, 8 a quarter
// counter-clockwise (6 and 8 swap width and height); any other code copies.
TRef<TDirectBitmap> RotateBitmap(const TBitmap& source, int orientation);
// Copies pixels of the same format.
TRef<TDirectBitmap> CopyBitmap(const TBitmap& source);

}  // namespace kv
