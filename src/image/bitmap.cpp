/*
 * Implements the bitmap types and the whole-bitmap operations. TImageLimits caps every size at the
 * hard limits before TDirectBitmap allocates. TDirectBitmap keeps a zeroed block and a table of
 * row starts, while TCropBitmap and TRefBitmap compute row starts inside a shared source. All
 * checked pixel access goes through Row, so it works for owned and borrowed pixels alike. Each
 * operation reads the source's rows into a fresh TDirectBitmap: converting, copying, halving by 2
 * x 2 averages chosen by format, or turning by an orientation code.
 */
#include "image/bitmap.h"

#include <algorithm>
#include <sys/mman.h>

#include <cstring>

namespace kv {

bool TImageLimits::Allows(int64_t width, int64_t height) const {
    // A caller's limit above the hard one is ignored because the smaller of each pair is used, so
    // max_side 100000 still allows only 32768.
    int64_t side = std::min<int64_t>(max_side, kMaxImageSide);
    int64_t pixels = std::min<int64_t>(max_pixels, kMaxImagePixels);
    if (width < 0 || height < 0 || width > side || height > side) return false;
    return width * height <= pixels;  // both at most 2^15: no overflow
}

void TImageLimits::Check(int64_t width, int64_t height) const {
    if (!Allows(width, height))
        throw EImageTooLarge("Picture too large: " + std::to_string(width) + " x " + std::to_string(height));
}

// ---------------------------------------------------------------------------------------

TBitmap::TBitmap(int width, int height, const TCommonPixelFormat& format)
    : width_(width), height_(height), format_(&format) {}

void TBitmap::Fail(const char* what) const { throw EBitmapError(ClassName() + what); }

uint8_t* TBitmap::GetPixels(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) Fail(".GetPixels (X,Y) out of Bitmap.Size");
    return Row(y) + int64_t(x) * format_->BytesPerPixel();
}

uint8_t* TBitmap::GetPixels(int x, int y, int count) const {
    uint8_t* p = GetPixels(x, y);
    // The count is measured from x within one row: width 10 and x 8 allow a count of at most 2.
    if (count < 0 || int64_t(x) + count > width_) Fail(".GetPixels - Not Enought Pixel Buffer Space");
    return p;
}

uint8_t* TBitmap::GetPixelsAt(int64_t offset, int64_t count) const {
    const int64_t row_bytes = RowBytes();
    if (row_bytes <= 0 || offset < 0 || offset >= row_bytes * height_) Fail(".GetPixels - Offset out of Bounds");
    // Offsets step through rows of RowBytes, not of the stride, so row padding is never addressed.
    // Example: RowBytes 12 and offset 30 give row 2, byte 6, and a count of at most 6.
    const int64_t y = offset / row_bytes, in_row = offset % row_bytes;
    if (count < 0 || in_row + count > row_bytes) Fail(".GetPixels - Not Enought Pixel Buffer Space");
    return Row(int(y)) + in_row;
}

uint8_t* TBitmap::Typed(int x, int y, int bytes, const char* name) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) Fail((std::string(".") + name + " out of Bitmap.Size").c_str());
    int64_t at = int64_t(x) * format_->BytesPerPixel();
    // Catches a pixel wider than the format's: a 32-bit read at the last pixel of a 24-bit row
    // would pass the end of the row.
    if (at + bytes > RowBytes()) Fail((std::string(".") + name + " - Out of Pixel Buffer Bounds").c_str());
    return Row(y) + at;
}

uint8_t* TBitmap::GetPixels8(int x, int y) const { return Typed(x, y, 1, "GetPixels8"); }
uint16_t* TBitmap::GetPixels16(int x, int y) const {
    return reinterpret_cast<uint16_t*>(Typed(x, y, 2, "GetPixels16"));
}
uint8_t* TBitmap::GetPixels24(int x, int y) const { return Typed(x, y, 3, "GetPixels24"); }
uint32_t* TBitmap::GetPixels32(int x, int y) const {
    return reinterpret_cast<uint32_t*>(Typed(x, y, 4, "GetPixels32"));
}

TBgra8 TBitmap::PixelAt(int x, int y) const {
    TBgra8 p;
    UnpackRow(*format_, GetPixels(x, y), &p, 1);
    return p;
}

void TBitmap::SetPixel(int x, int y, TBgra8 value) { PackRow(*format_, &value, GetPixels(x, y), 1); }

// ---------------------------------------------------------------------------------------

namespace {
constexpr size_t kMapThreshold = size_t(4) << 20;
constexpr size_t kHugePage = size_t(2) << 20;
}  // namespace

TDirectBitmap::TBlock::TBlock(size_t bytes) {
    // calloc gives zeroed memory or null, and the TDirectBitmap constructor turns null into
    // EImageTooLarge.
    if (bytes < kMapThreshold) {
        data_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
        return;
    }
    // Room to start on a huge-page boundary.
    map_size_ = bytes + kHugePage;
    void* p = mmap(nullptr, map_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        map_size_ = 0;
        return;
    }
    map_ = p;
    // Rounds the start up to the next 2 MiB multiple; the extra kHugePage mapped leaves at least
    // bytes after it. Anonymous mappings are zero-filled, so no clearing is needed.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    data_ = reinterpret_cast<uint8_t*>(aligned);
    madvise(data_, bytes, MADV_HUGEPAGE);  // a hint; without huge pages it simply has no effect
}

TDirectBitmap::TBlock::~TBlock() {
    // map_ is set only for mapped blocks. munmap takes the mapping's own start and full size, not
    // the aligned data_.
    if (map_)
        munmap(map_, map_size_);
    else
        std::free(data_);
}

TDirectBitmap::TDirectBitmap(int width, int height, const TCommonPixelFormat& format)
    : TBitmap(width, height, format) {
    // Default limits, so only the hard ones apply, checked before any memory is asked for.
    TImageLimits{}.Check(width, height);
    // Rows are padded to a multiple of 4 bytes: width 5 at 3 bytes per pixel needs 15 and gets a
    // stride of 16.
    stride_ = (int64_t(width) * format.BytesPerPixel() + 3) & ~int64_t(3);
    const int64_t bytes = stride_ * height;
    // A zero width or height allocates nothing, and the row table then holds null starts.
    if (bytes > 0) {
        // Move assignment swaps, so the empty member and the new block trade places and the
        // temporary frees nothing.
        pixels_ = TBlock(size_t(bytes));
        if (!pixels_.get())
            throw EImageTooLarge("Out of memory for a " + std::to_string(width) + " x " + std::to_string(height) +
                                 " picture");
    }
    rows_.resize(size_t(height));
    for (int y = 0; y < height; ++y) rows_[size_t(y)] = pixels_.get() + stride_ * y;
}

// ---------------------------------------------------------------------------------------

namespace {
TBitmap& Required(TBitmap* source) {
    if (!source) throw EBitmapError("TCropBitmap.Create - Bitmap not Assigned");
    return *source;
}
// Clamps the start into 0..limit, then the end to limit; a negative length gives 0. Example: start
// -5, length 10, limit 8 gives start 0 and span 8, because clamping the start does not shorten the
// length.
int ClipSpan(int start, int length, int limit) {
    start = std::clamp(start, 0, limit);
    int64_t end = std::min<int64_t>(int64_t(start) + std::max(length, 0), limit);
    return int(std::max<int64_t>(end - start, 0));
}
}  // namespace

// Required runs inside the base initializers, so a null source throws before source_ or the clamps
// touch it. left_ and top_ use the same clamp as ClipSpan, which keeps Row inside the source.
TCropBitmap::TCropBitmap(TBitmap* source, int left, int top, int width, int height)
    : TBitmap(ClipSpan(left, width, Required(source).Width()), ClipSpan(top, height, Required(source).Height()),
              Required(source).Format()),
      source_(TRef<TBitmap>::Share(source)),
      left_(std::clamp(left, 0, source->Width())),
      top_(std::clamp(top, 0, source->Height())) {}

uint8_t* TCropBitmap::Row(int y) const {
    // Row y of the crop is row top_ + y of the source, moved right by left_ whole pixels; nested
    // crops add up their offsets this way.
    return source_->Row(top_ + y) + int64_t(left_) * Format().BytesPerPixel();
}

void TCropBitmap::Dispose() {
    // Drops this crop's reference to the source before the base teardown.
    source_.reset();
    TBitmap::Dispose();
}

TRefBitmap::TRefBitmap(TBitmap* source)
    : TCropBitmap(source, 0, 0, source ? source->Width() : 0, source ? source->Height() : 0) {}

// ---------------------------------------------------------------------------------------

TRef<TDirectBitmap> ConvertBitmap(const TBitmap& source, const TCommonPixelFormat& to,
                                  const TProgressCallback& progress) {
    auto conv = CreatePixelConverter(source.Format(), to);
    // Checked before allocating, so an impossible conversion costs no memory.
    if (!conv) return nullptr;
    auto out = MakeRef<TDirectBitmap>(source.Width(), source.Height(), to);
    const int h = source.Height();
    for (int y = 0; y < h; ++y) {
        conv->ConvertRow(source.Row(y), out->Row(y), source.Width());
        // Reports after every 64th row (rows 64, 128, ...) and then 1.0 once at the end, even for
        // small bitmaps.
        if (progress && (y & 63) == 63) progress(double(y + 1) / h);
    }
    if (progress) progress(1.0);
    return out;
}

TRef<TDirectBitmap> CopyBitmap(const TBitmap& source) {
    auto out = MakeRef<TDirectBitmap>(source.Width(), source.Height(), source.Format());
    const size_t n = size_t(source.RowBytes());
    // Copies RowBytes per row, so stride padding stays zero; the formats are the same, so no
    // conversion is needed.
    for (int y = 0; y < source.Height(); ++y) std::memcpy(out->Row(y), source.Row(y), n);
    return out;
}

namespace {

// Averages a 2 x 2 block of whole-byte pixels (p00 p01 / p10 p11) into d.
template <int Bpp>
inline void AverageBlock(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint8_t* out) {
    // The +2 rounds to nearest: 1, 2, 2, 2 sum to 7 and give (7 + 2) >> 2 = 2.
    for (int k = 0; k < Bpp; ++k) out[k] = uint8_t((a[k] + b[k] + c[k] + d[k] + 2) >> 2);
}

template <int Bpp>
void HalveRows(const TBitmap& s, TDirectBitmap& o) {
    const int sw = s.Width(), sh = s.Height(), ow = o.Width(), oh = o.Height();
    for (int y = 0; y < oh; ++y) {
        const uint8_t* r0 = s.Row(2 * y);
        // An odd last row pairs with itself: for height 5, output row 2 comes from source rows 4
        // and 4.
        const uint8_t* r1 = s.Row(std::min(2 * y + 1, sh - 1));
        uint8_t* d = o.Row(y);
        const int full = sw / 2;  // output pixels with two source columns
        for (int x = 0; x < full; ++x) {
            const uint8_t* p = r0 + 2 * x * Bpp;
            const uint8_t* q = r1 + 2 * x * Bpp;
            AverageBlock<Bpp>(p, p + Bpp, q, q + Bpp, d + x * Bpp);
        }
        // With an odd width, the last output pixel averages the last column with itself. For
        // example, width 5 gives 2 full pixels plus this one.
        if (full < ow) {
            const uint8_t* p = r0 + (sw - 1) * Bpp;
            const uint8_t* q = r1 + (sw - 1) * Bpp;
            AverageBlock<Bpp>(p, p, q, q, d + full * Bpp);
        }
    }
}

// Straight alpha: colours weighted by alpha, so a transparent neighbour's colour (often
// black) does not bleed into the visible one.
void HalveStraightAlpha(const TBitmap& s, TDirectBitmap& o) {
    const int sw = s.Width(), sh = s.Height(), ow = o.Width(), oh = o.Height();
    const int ao = s.Format().OffsetA();
    for (int y = 0; y < oh; ++y) {
        const uint8_t* r0 = s.Row(2 * y);
        const uint8_t* r1 = s.Row(std::min(2 * y + 1, sh - 1));
        uint8_t* d = o.Row(y);
        for (int x = 0; x < ow; ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, sw - 1);
            const uint8_t* px[4] = {r0 + x0 * 4, r0 + x1 * 4, r1 + x0 * 4, r1 + x1 * 4};
            unsigned asum = px[0][ao] + px[1][ao] + px[2][ao] + px[3][ao];
            uint8_t* out = d + x * 4;
            // When the block is all opaque or all transparent, weighting changes nothing or would
            // divide by zero, so a plain average is used.
            if (asum == 4 * 255 || asum == 0) {
                AverageBlock<4>(px[0], px[1], px[2], px[3], out);
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                if (k == ao) continue;
                unsigned sum = 0;
                for (auto* p : px) sum += unsigned(p[k]) * p[ao];
                // Colour is the alpha-weighted mean, rounded. Example: one opaque pixel of value
                // 255 with three transparent ones gives asum 255, colour 255 and alpha (255 + 2)
                // >> 2 = 64.
                out[k] = uint8_t((sum + asum / 2) / asum);
            }
            out[ao] = uint8_t((asum + 2) >> 2);
        }
    }
}

// Formats without whole-byte channels go through straight BGRA.
void HalveUnpacked(const TBitmap& s, TDirectBitmap& o) {
    const int sw = s.Width(), sh = s.Height(), ow = o.Width(), oh = o.Height();
    std::vector<TBgra8> a(static_cast<size_t>(sw)), b(static_cast<size_t>(sw)), out(static_cast<size_t>(ow));
    for (int y = 0; y < oh; ++y) {
        UnpackRow(s.Format(), s.Row(2 * y), a.data(), sw);
        UnpackRow(s.Format(), s.Row(std::min(2 * y + 1, sh - 1)), b.data(), sw);
        for (int x = 0; x < ow; ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, sw - 1);
            // Averages the four bytes that start at each pixel's b member as one 4-byte pixel.
            AverageBlock<4>(&a[size_t(x0)].b, &a[size_t(x1)].b, &b[size_t(x0)].b, &b[size_t(x1)].b, &out[size_t(x)].b);
        }
        PackRow(o.Format(), out.data(), o.Row(y), ow);
    }
}

}  // namespace

TRef<TDirectBitmap> HalveBitmap(const TBitmap& source) {
    // Rounds up: 5 x 3 becomes 3 x 2, and 1 x 1 stays 1 x 1.
    const int w = (source.Width() + 1) / 2, h = (source.Height() + 1) / 2;
    auto out = MakeRef<TDirectBitmap>(w, h, source.Format());
    if (w == 0 || h == 0) return out;
    const auto& f = source.Format();
    // Formats whose channels are not whole bytes are unpacked first, and 4-byte straight alpha is
    // weighted. Every other format averages bytes directly, with any size other than 1 or 3
    // handled as 4.
    if (!f.ByteChannels()) {
        HalveUnpacked(source, *out);
    } else if (f.HasAlpha() && !f.Premultiplied() && f.BytesPerPixel() == 4) {
        HalveStraightAlpha(source, *out);
    } else {
        switch (f.BytesPerPixel()) {
            case 1: HalveRows<1>(source, *out); break;
            case 3: HalveRows<3>(source, *out); break;
            default: HalveRows<4>(source, *out); break;
        }
    }
    return out;
}

TRef<TDirectBitmap> RotateBitmap(const TBitmap& source, int orientation) {
    const int w = source.Width(), h = source.Height();
    const bool swap = orientation == 6 || orientation == 8;
    auto out = MakeRef<TDirectBitmap>(swap ? h : w, swap ? w : h, source.Format());
    const int bpp = source.Format().BytesPerPixel();
    const int ow = out->Width(), oh = out->Height();
    for (int y = 0; y < oh; ++y) {
        uint8_t* d = out->Row(y);
        for (int x = 0; x < ow; ++x, d += bpp) {
            int sx = x, sy = y;
            switch (orientation) {
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;
                // Example for code 6 with a 3 x 2 source: the output is 2 x 3, and its pixel (0,
                // 0) comes from source (0, 1), the bottom-left, as a clockwise quarter turn needs.
                case 6: sx = y; sy = h - 1 - x; break;
                case 8: sx = w - 1 - y; sy = x; break;
                default: break;
            }
            // Pixels are copied as whole bytes, so the format is kept unchanged.
            std::memcpy(d, source.Row(sy) + int64_t(sx) * bpp, size_t(bpp));
        }
    }
    return out;
}

}  // namespace kv
