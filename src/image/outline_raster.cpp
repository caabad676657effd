#include "image/outline_raster.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace kv {

namespace {

constexpr double kFlatness = 1.0 / 16;  // pixels: how far a line may stray from its curve
constexpr int kMaxPieces = 1 << 12;     // lines per curve at most
constexpr size_t kMaxEdges = 1 << 22;   // per fill: hostile outlines stop here
constexpr size_t kMaxCells = 1 << 20;   // cells of the rows filled at once

constexpr int kSub = 256;              // steps per pixel of a point
constexpr uint32_t kFull = 1u << 17;   // a pixel's whole coverage in the cells: 256 x 256 x 2

// To the nearest whole number (halves away from zero), for numbers well inside int.
inline int32_t Round(double v) {
    return int32_t(v < 0 ? v - 0.5 : v + 0.5);
}

// 1/256 pixel, rounded to nearest. The callers clamp coordinates near the picture, whose
// sides the bitmap limits bound: the numbers stay far inside int.
int32_t Fix(double v) {
    return Round(v * kSub);
}

// Lines enough that none strays further than kFlatness from its curve, for a curve whose
// chords may stray `deviation` pixels when it is drawn as one line.
int Pieces(double deviation) {
    if (!(deviation > kFlatness)) return 1;  // also for numbers that are not numbers
    return int(std::min(double(kMaxPieces), std::ceil(std::sqrt(deviation / kFlatness))));
}

// The share of a pixel covered, from the sum of its row's cells so far, as an alpha.
inline int Share(uint32_t acc, int alpha) {
    const int32_t v = int32_t(acc);
    const uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    // Windings beyond one in either direction are full; otherwise 256ths, rounded.
    const int k = m >= kFull ? 256 : int((m + 256) >> 9);
    return (k * alpha) >> 8;
}

// Alpha src over alpha a (over nothing or opaque, it is src).
inline uint8_t Blend(uint8_t a, int src) {
    return a == 0 ? uint8_t(src) : uint8_t(src + (a * (255 - src) + 127) / 255);
}

// Pixels `from` to `to` - 1 of a row, each with the same alpha blended over it.
template <int Step>
inline void Run(uint8_t* pixels, int from, int to, int src) {
    if (src <= 0 || from >= to) return;
    if (src == 255) {
        for (int x = from; x < to; ++x) pixels[size_t(x) * Step] = 255;
    } else {
        for (int x = from; x < to; ++x) {
            uint8_t& p = pixels[size_t(x) * Step];
            p = Blend(p, src);
        }
    }
}

}  // namespace

TRasterHelper::TRasterHelper(TDirectBitmap& target)
    : base_(target.Bits() ? target.Bits() + 3 : nullptr),
      row_bytes_(size_t(target.Stride())),
      step_(4),
      width_(target.Width()),
      height_(target.Height()) {}

TRasterHelper::TRasterHelper(uint8_t* alpha, int width, int height, size_t row_bytes)
    : base_(alpha),
      row_bytes_(row_bytes),
      step_(1),
      width_(std::clamp(width, 0, int(kMaxImageSide))),
      height_(std::clamp(height, 0, int(kMaxImageSide))) {}

// Points far outside the picture are pulled towards it, so that no outline, however
// large its numbers, makes more than a bounded count of pieces.
double TRasterHelper::ClampX(double x) const {
    return std::clamp(x, -double(width_) - 16, 2.0 * width_ + 16);
}

double TRasterHelper::ClampY(double y) const {
    return std::clamp(y, -double(height_) - 16, 2.0 * height_ + 16);
}

void TRasterHelper::MoveTo(double x, double y) {
    Close();
    cur_x_ = start_x_ = ClampX(x);
    cur_y_ = start_y_ = ClampY(y);
    open_ = true;
}

void TRasterHelper::LineTo(double x, double y) {
    x = ClampX(x);
    y = ClampY(y);
    AddLine(cur_x_, cur_y_, x, y);
    cur_x_ = x;
    cur_y_ = y;
}

void TRasterHelper::QuadTo(double cx, double cy, double x, double y) {
    cx = ClampX(cx);
    cy = ClampY(cy);
    x = ClampX(x);
    y = ClampY(y);
    const double x0 = cur_x_, y0 = cur_y_;
    // n equal steps of t stray at most |p0 - 2 p1 + p2| / (4 n^2) from the curve.
    const double ddx = x0 - 2 * cx + x, ddy = y0 - 2 * cy + y;
    const int n = Pieces(std::sqrt(ddx * ddx + ddy * ddy) / 4);
    double px = x0, py = y0;
    for (int i = 1; i < n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const double qx = u * u * x0 + 2 * u * t * cx + t * t * x;
        const double qy = u * u * y0 + 2 * u * t * cy + t * t * y;
        AddLine(px, py, qx, qy);
        px = qx;
        py = qy;
    }
    AddLine(px, py, x, y);
    cur_x_ = x;
    cur_y_ = y;
}

void TRasterHelper::CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    c1x = ClampX(c1x);
    c1y = ClampY(c1y);
    c2x = ClampX(c2x);
    c2y = ClampY(c2y);
    x = ClampX(x);
    y = ClampY(y);
    const double x0 = cur_x_, y0 = cur_y_;
    // n equal steps of t stray at most 3/4 of the larger second difference of the control
    // points over n^2.
    const double ax = x0 - 2 * c1x + c2x, ay = y0 - 2 * c1y + c2y;
    const double bx = c1x - 2 * c2x + x, by = c1y - 2 * c2y + y;
    const double dd = std::max(ax * ax + ay * ay, bx * bx + by * by);
    const int n = Pieces(0.75 * std::sqrt(dd));
    double px = x0, py = y0;
    for (int i = 1; i < n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        const double qx = a * x0 + b * c1x + c * c2x + d * x;
        const double qy = a * y0 + b * c1y + c * c2y + d * y;
        AddLine(px, py, qx, qy);
        px = qx;
        py = qy;
    }
    AddLine(px, py, x, y);
    cur_x_ = x;
    cur_y_ = y;
}

void TRasterHelper::Close() {
    if (open_) AddLine(cur_x_, cur_y_, start_x_, start_y_);
    cur_x_ = start_x_;
    cur_y_ = start_y_;
    open_ = false;
}

void TRasterHelper::Rectangle(double left, double top, double right, double bottom) {
    MoveTo(left, top);
    LineTo(right, top);
    LineTo(right, bottom);
    LineTo(left, bottom);
    Close();
}

void TRasterHelper::AddLine(double x0, double y0, double x1, double y1) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    if (edges_.size() >= kMaxEdges) return;
    const int32_t fx0 = Fix(x0), fy0 = Fix(y0), fx1 = Fix(x1), fy1 = Fix(y1);
    // An edge of no height covers nothing.
    if (fy0 == fy1) return;
    TEdge e{};
    if (fy0 < fy1)
        e = {fx0, fy0, fx1, fy1, 1, 0, 0, 0};
    else
        e = {fx1, fy1, fx0, fy0, -1, 0, 0, 0};
    e.dxdy = double(e.x1 - e.x0) / (e.y1 - e.y0);
    edges_.push_back(e);
}

void TRasterHelper::Fill(uint8_t alpha) {
    Close();
    if (edges_.empty() || width_ <= 0 || height_ <= 0 || !base_) {
        edges_.clear();
        return;
    }
    // The rows each edge crosses (edges wholly above or below the picture go) and the
    // columns the outline spans inside the picture.
    const int32_t bottom_edge = height_ * kSub;
    size_t n = 0;
    int32_t min_x = INT32_MAX, max_x = INT32_MIN;
    int top = height_, bottom = 0;
    for (const TEdge& e : edges_) {
        if (e.y1 <= 0 || e.y0 >= bottom_edge) continue;
        TEdge k = e;
        k.first = std::max(0, e.y0 >> 8);
        k.last = std::min(height_, (e.y1 + kSub - 1) >> 8) - 1;
        edges_[n++] = k;
        min_x = std::min({min_x, e.x0, e.x1});
        max_x = std::max({max_x, e.x0, e.x1});
        top = std::min(top, k.first);
        bottom = std::max(bottom, k.last + 1);
    }
    edges_.resize(n);
    if (n == 0) {
        edges_.clear();
        return;
    }
    origin_ = std::clamp(min_x >> 8, 0, width_);
    right_ = std::clamp((max_x + kSub - 1) >> 8, origin_, width_);
    // Two cells beyond the right end of each row: an edge's last pixel puts its remainder
    // in the one after it.
    stride_ = size_t(right_ - origin_) + 2;
    // Rows in bands of a bounded count of cells: a huge outline needs no huge memory. The
    // cells are zero between fills (each row zeroes those it used).
    const int band = int(std::max<size_t>(1, kMaxCells / stride_));
    const int rows = std::min(band, bottom - top);
    if (cells_.size() < stride_ * size_t(rows)) cells_.resize(stride_ * size_t(rows), 0);
    if (lo_.size() < size_t(rows)) {
        lo_.resize(size_t(rows));
        hi_.resize(size_t(rows));
    }
    words_ = (stride_ + 63) / 64;
    if (written_.size() < words_ * size_t(rows)) written_.resize(words_ * size_t(rows), 0);
    for (int b0 = top; b0 < bottom; b0 += band) {
        const int b1 = std::min(bottom, b0 + band);
        std::fill(lo_.begin(), lo_.begin() + (b1 - b0), INT32_MAX);
        std::fill(hi_.begin(), hi_.begin() + (b1 - b0), -1);
        for (const TEdge& e : edges_) {
            const int r0 = std::max(e.first, b0), r1 = std::min(e.last, b1 - 1);
            if (r0 > r1) continue;
            // Where the edge crosses a row's border; the same for the rows on either side.
            auto x_at = [&e](int32_t y) { return e.x0 + Round((y - e.y0) * e.dxdy); };
            int32_t ya = std::max(e.y0, r0 * kSub);
            int32_t xa = ya == e.y0 ? e.x0 : x_at(ya);
            for (int r = r0; r <= r1; ++r) {
                const int32_t yb = std::min(e.y1, (r + 1) * kSub);
                const int32_t xb = yb == e.y1 ? e.x1 : x_at(yb);
                AddPiece(r - b0, std::min(xa, xb), std::max(xa, xb), (yb - ya) * e.dir);
                ya = yb;
                xa = xb;
            }
        }
        for (int r = b0; r < b1; ++r) {
            uint8_t* pixels = base_ + row_bytes_ * size_t(r) + size_t(origin_) * size_t(step_);
            if (step_ == 1)
                EmitRow<1>(pixels, r - b0, alpha);
            else
                EmitRow<4>(pixels, r - b0, alpha);
        }
    }
    edges_.clear();
}

inline void TRasterHelper::Mark(int slot, int first, int last) {
    int32_t& lo = lo_[size_t(slot)];
    int32_t& hi = hi_[size_t(slot)];
    lo = std::min(lo, first);
    hi = std::max(hi, last);
    uint64_t* w = written_.data() + words_ * size_t(slot);
    const int w0 = first >> 6, w1 = last >> 6;
    const uint64_t head = ~uint64_t(0) << (first & 63), tail = ~uint64_t(0) >> (63 - (last & 63));
    if (w0 == w1) {
        w[w0] |= head & tail;
        return;
    }
    w[w0] |= head;
    for (int k = w0 + 1; k < w1; ++k) w[k] = ~uint64_t(0);
    w[w1] |= tail;
}

void TRasterHelper::AddPiece(int slot, int32_t lo, int32_t hi, int32_t h) {
    // Cell i holds the coverage of pixel i minus that of pixel i - 1, doubled: within the
    // pixels the piece passes, each part of height dh entering at f1 and leaving at f2
    // (1/256 pixel from the pixel's left) leaves dh x (512 - f1 - f2) there and the rest of
    // dh x 512 in the next cell, from where it holds for the rest of the row.
    uint32_t* c = cells_.data() + stride_ * size_t(slot);
    const int32_t left = origin_ * kSub, right = right_ * kSub;
    // Left of the picture an edge still covers every pixel to its right: that part counts
    // as if it ran down the left border (which is where the cells start then).
    if (lo < left) {
        const int32_t hl = hi <= left ? h : int32_t(int64_t(h) * (left - lo) / (hi - lo));
        c[0] += uint32_t(hl) * 2 * kSub;
        Mark(slot, 0, 0);
        if (hi <= left) return;
        h -= hl;
        lo = left;
    }
    // Right of it an edge covers nothing that is seen.
    if (hi > right) {
        if (lo >= right) return;
        h = int32_t(int64_t(h) * (right - lo) / (hi - lo));
        hi = right;
    }
    const int32_t column = lo >> 8;
    int i = column - origin_;
    const int first = i;
    int32_t cx = column * kSub;
    if (hi <= cx + kSub) {
        // Within one pixel.
        const int32_t f = lo + hi - 2 * cx;
        c[i] += uint32_t(h * (2 * kSub - f));
        c[i + 1] += uint32_t(h * f);
        Mark(slot, i, i + 1);
        return;
    }
    // Across pixels: the height shared out in proportion to the width in each.
    const double per_x = double(h) / (hi - lo);
    int32_t x = lo, used = 0;
    for (;;) {
        const int32_t xe = std::min(hi, cx + kSub);
        const int32_t he = xe == hi ? h : Round((xe - lo) * per_x);
        const int32_t dh = he - used;
        const int32_t f = x + xe - 2 * cx;
        c[i] += uint32_t(dh * (2 * kSub - f));
        c[i + 1] += uint32_t(dh * f);
        if (xe == hi) break;
        x = xe;
        used = he;
        cx += kSub;
        ++i;
    }
    Mark(slot, first, i + 1);
}

template <int Step>
void TRasterHelper::EmitRow(uint8_t* pixels, int slot, uint8_t alpha) {
    const int a = lo_[size_t(slot)], b = hi_[size_t(slot)];
    if (a > b) return;
    uint32_t* c = cells_.data() + stride_ * size_t(slot);
    uint64_t* w = written_.data() + words_ * size_t(slot);
    const int n = right_ - origin_;  // pixels of the row in the cells
    uint32_t acc = 0;
    int src = 0;
    int next = 0;  // the first pixel not taken yet
    for (int k = a >> 6; k <= b >> 6; ++k) {
        uint64_t bits = w[k];
        w[k] = 0;
        while (bits) {
            const int x = k * 64 + std::countr_zero(bits);
            bits &= bits - 1;
            // Between the cells written the coverage stays as it was.
            Run<Step>(pixels, next, std::min(x, n), src);
            acc += c[x];
            c[x] = 0;
            src = Share(acc, alpha);
            if (x < n) {
                uint8_t& p = pixels[size_t(x) * Step];
                p = Blend(p, src);
            }
            next = x + 1;
        }
    }
    // After the last cell written the coverage stays as it was to the row's end (an outline
    // that runs on past the picture's right border).
    Run<Step>(pixels, next, n, src);
}

}  // namespace kv
