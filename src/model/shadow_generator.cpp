/*
 * Builds drop-shadow pictures from TShadowParams. MakeShape sizes the shape through ShapeSize,
 * which halves it to fit pixel limits and records the factor s. It then fills an 8-bit plane with
 * the background alpha and either copies in the source picture's alpha, reduced by ReducedAlpha
 * and stretched over the interior, or paints a solid or gradient plain shape. Make blurs that
 * plane with TDropShadow::Blur using the blur divided by s: the plane is padded, resampled down
 * and back up through TTaps with the B-spline, optionally mapped through the spread table, and
 * written as white A8R8G8B8 with that alpha. SetSpread must run before Blur, because Blur reads
 * the table SetSpread fills.
 */
#include "model/shadow_generator.h"

#include <algorithm>
#include <cmath>

#include "image/pixel_format.h"
#include "model/generated_images.h"

namespace kv {

namespace {

// The cubic B-spline of support 2.
double BSpline(double x) {
    x = std::fabs(x);
    // At x = 0 this gives 2/3, and both pieces give 1/6 at x = 1, so the kernel is continuous.
    if (x < 1) return x * x * x / 2 - x * x + 2.0 / 3;
    if (x < 2) {
        const double d = 2 - x;
        return d * d * d / 6;
    }
    // Taps farther than 2 kernel units contribute nothing, which is why TTaps only visits taps
    // within `radius`.
    return 0;
}

// Resampling weights from n_in to n_out samples. Input samples are counted with `pad`
// zero samples before the `real` ones that exist (and zeros after them): taps that fall on
// the zeros are left out but count in the normalisation.
struct TTaps {
    std::vector<int> first;   // first real input index of each output sample
    std::vector<int> count;   // taps of each output sample
    std::vector<int> offset;  // into weights
    std::vector<float> weights;

    // Example: n_in 120, n_out 31, pad 10, real 100: scale ≈ 0.258, radius ≈ 7.75; output 0
    // centres at ≈ 1.435, its taps run −6..9, and clipping to 10..109 leaves count 0, so that
    // sample is 0.
    TTaps(int n_in, int n_out, int pad, int real) {
        const double scale = double(n_out) / n_in;
        // When shrinking, the kernel is stretched by 1 / scale so it averages all input samples it
        // covers; when enlarging it keeps its support of 2.
        const double factor = scale < 1 ? scale : 1;
        const double radius = 2 / factor;
        first.resize(size_t(n_out));
        count.resize(size_t(n_out));
        offset.resize(size_t(n_out));
        weights.reserve(size_t(n_out) * size_t(std::ceil(2 * radius) + 1));
        for (int i = 0; i < n_out; ++i) {
            // Maps the output pixel centre into input coordinates, so the centres of the first and
            // last pixels line up at both sizes.
            const double centre = (i + 0.5) / scale - 0.5;
            const int lo = int(std::ceil(centre - radius)), hi = int(std::floor(centre + radius));
            double total = 0;
            // The total includes taps on the padding and beyond the ends, so missing samples count
            // as zeros and darken edges instead of being renormalised away.
            for (int j = lo; j <= hi; ++j) total += BSpline((j - centre) * factor);
            const int from = std::max(lo, pad), to = std::min(hi, pad + real - 1);
            offset[size_t(i)] = int(weights.size());
            // Relative to the real samples, so Horizontal and Vertical index arrays that hold no
            // padding.
            first[size_t(i)] = from - pad;
            count[size_t(i)] = std::max(0, to - from + 1);
            for (int j = from; j <= to; ++j)
                weights.push_back(total > 0 ? float(BSpline((j - centre) * factor) / total) : 0.0f);
        }
    }
};

// Rows of floats.
struct TFloatPlane {
    int width = 0, height = 0;
    std::vector<float> v;
    TFloatPlane(int w, int h) : width(w), height(h), v(size_t(w) * size_t(h), 0.0f) {}
    float* Row(int y) { return v.data() + size_t(y) * size_t(width); }
    const float* Row(int y) const { return v.data() + size_t(y) * size_t(width); }
};

// Output i is the weighted sum of in[first .. first + count); `in` points at the first real
// sample, so padding is never read.
template <typename TIn>
void Horizontal(const TIn* in, float* out, const TTaps& taps, int n_out) {
    for (int i = 0; i < n_out; ++i) {
        const float* w = taps.weights.data() + taps.offset[size_t(i)];
        const TIn* src = in + taps.first[size_t(i)];
        float sum = 0;
        for (int k = 0, n = taps.count[size_t(i)]; k < n; ++k) sum += w[k] * float(src[k]);
        out[i] = sum;
    }
}

// out row i = weighted rows of in.
template <typename TGetRow>
void Vertical(TGetRow get_row, int width, TFloatPlane& out, const TTaps& taps) {
    // get_row receives real row indices from the taps; each destination row is zeroed first
    // because rows are added into it.
    for (int i = 0; i < out.height; ++i) {
        float* dst = out.Row(i);
        std::fill(dst, dst + width, 0.0f);
        const float* w = taps.weights.data() + taps.offset[size_t(i)];
        for (int k = 0, n = taps.count[size_t(i)]; k < n; ++k) {
            const float* src = get_row(taps.first[size_t(i)] + k);
            const float wk = w[k];
            for (int x = 0; x < width; ++x) dst[x] += wk * src[x];
        }
    }
}

// Reads the alpha of a bitmap row into bytes; formats without alpha read 255.
class TAlphaReader {
public:
    // A8 is checked first, then byte-channel formats with an alpha offset; formats without alpha
    // read 255, and any other format falls back to PixelAt.
    explicit TAlphaReader(const TBitmap& bitmap) : bitmap_(bitmap) {
        const TCommonPixelFormat& f = bitmap.Format();
        bytes_ = f.BytesPerPixel();
        if (f.Id() == TPixelFormatId::A8) offset_ = 0;
        else if (f.ByteChannels() && f.OffsetA() >= 0) offset_ = f.OffsetA();
        else if (!f.HasAlpha()) offset_ = -1;
        else offset_ = -2;  // read pixel by pixel
    }
    // Fills out[0..count) with the alpha of pixels x .. x + count − 1 of row y.
    void Read(int x, int y, int count, uint8_t* out) const {
        if (offset_ == -1) {
            std::fill(out, out + count, uint8_t(255));
        } else if (offset_ >= 0) {
            // Points at the alpha byte of pixel x; later pixels are bytes_ apart.
            const uint8_t* row = bitmap_.Row(y) + size_t(x) * size_t(bytes_) + size_t(offset_);
            for (int i = 0; i < count; ++i) out[i] = row[size_t(i) * size_t(bytes_)];
        } else {
            for (int i = 0; i < count; ++i) out[i] = bitmap_.PixelAt(x + i, y).a;
        }
    }

private:
    const TBitmap& bitmap_;
    int bytes_ = 4;
    int offset_ = -1;
};

// The alpha of a part of a bitmap averaged over blocks of 2^r x 2^r pixels (the part halved
// r times): (w >> r) x (h >> r), at least 1 x 1.
TAlphaPlane ReducedAlpha(const TBitmap& bitmap, int left, int top, int w, int h, int r) {
    // Example: w 10, r 2: block 4, ow 2; columns 8 and 9 lie in no block. With w 3, ow is 1 and
    // averages columns 0..2.
    const int block = 1 << r;
    const int ow = std::max(1, w >> r), oh = std::max(1, h >> r);
    TAlphaPlane out(ow, oh);
    const TAlphaReader reader(bitmap);
    std::vector<uint8_t> line(static_cast<size_t>(w));
    std::vector<uint32_t> sum(static_cast<size_t>(ow));
    for (int oy = 0; oy < oh; ++oy) {
        std::fill(sum.begin(), sum.end(), 0u);
        // y1 is capped at h, so a part shorter than a block averages only the rows it has.
        const int y0 = oy * block, y1 = std::min(h, y0 + block);
        for (int y = y0; y < y1; ++y) {
            reader.Read(left, top + y, w, line.data());
            for (int ox = 0; ox < ow; ++ox) {
                const int x0 = ox * block, x1 = std::min(w, x0 + block);
                uint32_t s = 0;
                for (int x = x0; x < x1; ++x) s += line[size_t(x)];
                sum[size_t(ox)] += s;
            }
        }
        uint8_t* dst = out.Row(oy);
        for (int ox = 0; ox < ow; ++ox) {
            const int x0 = ox * block, x1 = std::min(w, x0 + block);
            // n counts only the pixels actually summed; max(1, …) guards the division.
            const uint32_t n = uint32_t(std::max(1, (x1 - x0) * (y1 - y0)));
            // Rounded average: 16 pixels summing 2040 give (2040 + 8) / 16 = 128.
            dst[ox] = uint8_t((sum[size_t(ox)] + n / 2) / n);
        }
    }
    return out;
}

// Gradient position 0..1 of a pixel centre for a fill direction.
double GradientAt(int mode, double u, double v) {
    // u and v are 0..1 across the plane. The diagonal modes average both axes, so opposite corners
    // get 0 and 1. Modes outside 0..7 give 0.
    switch (mode) {
        case kShadowFillTopLeftToBottomRight: return (u + v) / 2;
        case kShadowFillTopRightToBottomLeft: return (1 - u + v) / 2;
        case kShadowFillBottomRightToTopLeft: return (2 - u - v) / 2;
        case kShadowFillBottomLeftToTopRight: return (1 + u - v) / 2;
        case kShadowFillBottomToTop: return 1 - v;
        case kShadowFillTopToBottom: return v;
        case kShadowFillLeftToRight: return u;
        case kShadowFillRightToLeft: return 1 - u;
        default: return 0;
    }
}

// Rounds to the nearest int; values beyond the int range (a name may claim any size) stop
// at its ends, and NaN gives 0.
int RoundInt(double v) {
    // Only NaN compares unequal to itself.
    if (!(v == v)) return 0;
    // Clamped before the conversion, because converting an out-of-range double to int is
    // undefined.
    return int(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

}  // namespace

int TDropShadow::Padding(double blur) {
    // Example: blur 3 gives ceil(10) = 10; a negative blur counts as 0, giving ceil(2.5) = 3.
    return int(std::ceil(2.5 * (std::max(blur, 0.0) + 1)));
}

void TDropShadow::SetSpread(int32_t spread) {
    // When SetBuiltin fails, the old table stays in place and Blur ignores it.
    has_spread_ = curve_.SetBuiltin(spread);
    if (!has_spread_) return;
    // x − j lies within ±0.5. For i = 4095, x = 255 and j = j1 = 255, so the entry is curve[255].
    for (int i = 0; i < 4096; ++i) {
        const double x = i * 255.0 / 4095;
        const int j = std::clamp(RoundInt(x), 0, 255), j1 = std::min(j + 1, 255);
        const double y = curve_[j] + (double(curve_[j1]) - curve_[j]) * (x - j);
        table_[size_t(i)] = uint8_t(std::clamp(RoundInt(y), 0, 255));
    }
}

std::optional<TAlphaPlane> TDropShadow::Blur(const TAlphaPlane& shape, double blur) const {
    // NaN, negative and infinite blurs become 0.
    if (!(blur >= 0) || !std::isfinite(blur)) blur = 0;
    const double f = blur + 1;
    const int64_t pad = int64_t(std::ceil(2.5 * f));
    // Computed in 64 bits so that a huge blur cannot overflow before the size check.
    const int64_t pw64 = shape.width + 2 * pad, ph64 = shape.height + 2 * pad;
    if (!GeneratedSizeAllowed(pw64, ph64)) return std::nullopt;
    const int p = int(pad), pw = int(pw64), ph = int(ph64);
    // Example: shape 100x60, blur 3: f 4, pad 10, padded 120x80, downsampled to 31x21.
    const int dw = std::max(1, RoundInt(pw / f) + 1), dh = std::max(1, RoundInt(ph / f) + 1);

    // Down: across the real rows, then down the padded columns.
    const TTaps down_x(pw, dw, p, shape.width), down_y(ph, dh, p, shape.height);
    // Only the real rows are filtered, because padding rows are zero and down_y never asks for
    // them.
    TFloatPlane across(dw, shape.height);
    for (int y = 0; y < shape.height; ++y) Horizontal(shape.Row(y), across.Row(y), down_x, dw);
    TFloatPlane small(dw, dh);
    Vertical([&](int y) { return across.Row(y); }, dw, small, down_y);

    // Up to the padded size.
    const TTaps up_y(dh, ph, 0, dh), up_x(dw, pw, 0, dw);
    TFloatPlane tall(dw, ph);
    // The vertical pass runs first, so it covers dw columns rather than pw.
    Vertical([&](int y) { return small.Row(y); }, dw, tall, up_y);
    TAlphaPlane out(pw, ph);
    std::vector<float> line(static_cast<size_t>(pw));
    for (int y = 0; y < ph; ++y) {
        Horizontal(tall.Row(y), line.data(), up_x, pw);
        uint8_t* dst = out.Row(y);
        if (has_spread_) {
            for (int x = 0; x < pw; ++x) {
                // Keeps the table index within 0..4095 despite float rounding.
                const float v = std::clamp(line[size_t(x)], 0.0f, 255.0f);
                // Scales 0..255 onto table entries 0..4095; for example, 127.5 maps to index 2048.
                dst[x] = table_[size_t(std::lrint(v * (4095.0f / 255.0f)))];
            }
        } else {
            for (int x = 0; x < pw; ++x) dst[x] = uint8_t(std::lrint(std::clamp(line[size_t(x)], 0.0f, 255.0f)));
        }
    }
    return out;
}

std::optional<std::pair<int, int>> TShadowGenerator::ShapeSize(const TShadowParams& params, double* reduction) {
    double w = params.FullWidth(), h = params.FullHeight();
    // A shape with no area casts no shadow.
    if (!std::isfinite(w) || !std::isfinite(h) || !(w >= 0.5) || !(h >= 0.5)) return std::nullopt;
    double s = 1;
    // The area is checked first, then each side. For example, 2000x1000 becomes 1000x500 with s 2,
    // and 20000x20 passes the area check but becomes 10000x10 with s 2.
    while (w * h > kMaxShapePixels) {
        w /= 2, h /= 2, s *= 2;
    }
    while (w > kMaxShapeSide || h > kMaxShapeSide) {
        w /= 2, h /= 2, s *= 2;
    }
    if (reduction) *reduction = s;
    return std::pair<int, int>{std::max(1, RoundInt(w)), std::max(1, RoundInt(h))};
}

std::optional<TAlphaPlane> TShadowGenerator::MakeShape(const TShadowParams& params, const TPictureOpener& open,
                                                       double* reduction) {
    double s = 1;
    const auto size = ShapeSize(params, &s);
    if (!size) return std::nullopt;
    if (reduction) *reduction = s;
    // s is a power of two, so r is exact; ReducedAlpha halves the source r times to match the
    // shape.
    const int r = int(std::lround(std::log2(s)));
    const double w = params.FullWidth() / s, h = params.FullHeight() / s;
    // Negative margins count as 0.
    const double mx = std::max(0.0, double(params.margin_x)), my = std::max(0.0, double(params.margin_y));
    const int bw = size->first, bh = size->second;
    // The whole plane starts at the background alpha, so the margins keep it unless a gradient
    // repaints them.
    TAlphaPlane shape(bw, bh, uint8_t(std::clamp(params.background_alpha, 0, 255)));
    // Where the shape without its margins lies.
    const int x0 = std::clamp(RoundInt(mx / s), 0, bw), y0 = std::clamp(RoundInt(my / s), 0, bh);
    const int x1 = std::clamp(RoundInt(w - mx / s), x0, bw), y1 = std::clamp(RoundInt(h - my / s), y0, bh);

    if (!params.IsPlainShape()) {
        // A shadow's source is never a shadow.
        if (params.source.rfind("Shadow: ", 0) == 0 || !open) return std::nullopt;
        TRef<TBitmapStore> store = open(params.source);
        if (!store) return std::nullopt;
        // The requested level is clamped into the range of mip levels.
        const int level = std::clamp(params.level, 0, kMaxMipLevel);
        TRef<TBitmap> picture = store->GetMipLevel(level);
        if (!picture) return std::nullopt;
        const auto clamp_to = [](float v, int hi) {
            // Non-finite coordinates become 0; others are rounded and held within the picture.
            return std::isfinite(v) ? std::clamp(RoundInt(v), 0, hi) : 0;
        };
        const int l = clamp_to(params.left, picture->Width()), t = clamp_to(params.top, picture->Height());
        // Right and bottom are at least left and top, so a reversed rectangle reads as empty.
        const int rr = std::max(l, clamp_to(params.right, picture->Width()));
        const int b = std::max(t, clamp_to(params.bottom, picture->Height()));
        // An empty source rectangle or an empty interior leaves only the background alpha.
        if (rr <= l || b <= t || x1 <= x0 || y1 <= y0) return shape;
        // The source's alpha replaces the background's: only the margins keep that.
        const TAlphaPlane cut = ReducedAlpha(*picture, l, t, rr - l, b - t, std::min(r, 30));
        const int dw = x1 - x0, dh = y1 - y0;
        std::vector<int> sx(static_cast<size_t>(dw));
        // Nearest-neighbour stretch, so the rounding difference between cut and interior sizes is
        // absorbed. The 64-bit products avoid overflow.
        for (int x = 0; x < dw; ++x) sx[size_t(x)] = int(int64_t(x) * cut.width / dw);
        for (int y = 0; y < dh; ++y) {
            const uint8_t* src = cut.Row(int(int64_t(y) * cut.height / dh));
            uint8_t* dst = shape.Row(y0 + y) + x0;
            for (int x = 0; x < dw; ++x) dst[x] = src[sx[size_t(x)]];
        }
        return shape;
    }
    // A fully opaque fill covers only the interior, leaving the background in the margins.
    if (params.alpha1 == 255 && params.alpha2 == 255) {
        for (int y = y0; y < y1; ++y) std::fill(shape.Row(y) + x0, shape.Row(y) + x1, uint8_t(255));
        return shape;
    }
    const int a1 = params.alpha1, a2 = params.alpha2;
    // Otherwise every pixel, margins included, is overwritten with the solid or gradient alpha.
    for (int y = 0; y < bh; ++y) {
        uint8_t* dst = shape.Row(y);
        const double v = (y + 0.5) / bh;
        for (int x = 0; x < bw; ++x) {
            // Solid gives t 0, which is alpha1. Example: LeftToRight with bw 4, alpha 0 to 255:
            // pixel 0 gets round(255 × 0.125) = 32.
            const double t = params.fill_mode >= kShadowFillSolid ? 0 : GradientAt(params.fill_mode, (x + 0.5) / bw, v);
            dst[x] = uint8_t(std::clamp(RoundInt(a1 + (a2 - a1) * t), 0, 255));
        }
    }
    return shape;
}

TRef<TDirectBitmap> TShadowGenerator::Make(const TShadowParams& params, const TPictureOpener& open) {
    double s = 1;
    const std::optional<TAlphaPlane> shape = MakeShape(params, open, &s);
    if (!shape) return nullptr;
    TDropShadow blur;
    blur.SetSpread(params.spread);
    // The blur is in source pixels, while the shape was reduced s times, so it shrinks by the same
    // factor.
    const std::optional<TAlphaPlane> alpha = blur.Blur(*shape, double(params.blur) / s);
    if (!alpha) return nullptr;
    // The picture has the padded, reduced size of the blurred plane.
    auto bitmap = MakeRef<TDirectBitmap>(alpha->width, alpha->height, PfA8R8G8B8());
    const TCommonPixelFormat& f = bitmap->Format();
    const int oa = f.OffsetA();
    for (int y = 0; y < alpha->height; ++y) {
        uint8_t* dst = bitmap->Row(y);
        const uint8_t* src = alpha->Row(y);
        for (int x = 0; x < alpha->width; ++x, dst += 4) {
            // All four bytes are set to 255 and then the alpha byte is overwritten, so the colour
            // is white whatever the channel order.
            dst[0] = dst[1] = dst[2] = dst[3] = 255;
            dst[oa] = src[x];
        }
    }
    return bitmap;
}

int TShadowGenerator::DrawLevel(const TShadowParams& params) {
    // Curve 0 is the straight line: it reshapes nothing.
    if (params.spread > 0 && params.spread < TCurvesData::kBuiltinCount) return 0;
    double s = 1;
    if (!ShapeSize(params, &s)) return 0;
    const double blur = double(params.blur) / s;
    if (!std::isfinite(blur) || !(blur > 0)) return 0;
    int level = 0;
    // Example: blur 11 at s 1 gives f = 12 → 6 (level 1) → 3 (level 2); 1.5 is below 3, so the
    // result is 2.
    for (double f = blur + 1; f / 2 >= kLevelBlurTexels && level < kMaxMipLevel; f /= 2) ++level;
    return level;
}

TRect TShadowGenerator::VisibleBounds(const TBitmap& picture, uint8_t hidden) {
    const int w = picture.Width(), h = picture.Height();
    if (w <= 0 || h <= 0) return {};
    const TAlphaReader reader(picture);
    std::vector<uint8_t> line(static_cast<size_t>(w));
    TRect r{w, h, 0, 0};
    for (int y = 0; y < h; ++y) {
        reader.Read(0, y, w, line.data());
        int x0 = 0;
        while (x0 < w && line[size_t(x0)] <= hidden) ++x0;
        if (x0 == w) continue;
        int x1 = w;
        while (line[size_t(x1 - 1)] <= hidden) --x1;
        r.left = std::min(r.left, x0), r.right = std::max(r.right, x1);
        // Rows ascend, so bottom ends as one past the last visible row.
        r.top = std::min(r.top, y), r.bottom = y + 1;
    }
    return r.IsEmpty() ? TRect{} : r;
}

}  // namespace kv
