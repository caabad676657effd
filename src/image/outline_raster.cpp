#include "image/outline_raster.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr double kFlat = 2.0;       // pixels: a curve piece smaller than this each way is a line
constexpr int kMaxDepth = 32;       // halvings of a curve at most
constexpr size_t kMaxEdges = 1 << 22;  // per fill: hostile outlines stop here
constexpr size_t kMaxCells = 1 << 20;  // cells of the rows filled at once
constexpr size_t kMaxSpans = 1 << 20;  // spans listed at once; rows beyond are taken whole
constexpr double kMinHeight = 1e-9;    // pixels: flatter edges are dropped

}  // namespace

TRasterHelper::TRasterHelper(TDirectBitmap& target)
    : target_(target), width_(target.Width()), height_(target.Height()) {}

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
    Quad(cur_x_, cur_y_, cx, cy, x, y, 0);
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
    Cubic(cur_x_, cur_y_, c1x, c1y, c2x, c2y, x, y, 0);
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
    // An edge this flat covers nothing that shows, and its slope could overflow.
    if (std::fabs(y1 - y0) < kMinHeight) return;
    if (edges_.size() >= kMaxEdges) return;
    TEdge e{};
    if (y0 < y1)
        e = {x0, y0, x1, y1, 0, 1, 0, 0};
    else
        e = {x1, y1, x0, y0, 0, -1, 0, 0};
    e.dxdy = (e.x1 - e.x0) / (e.y1 - e.y0);
    edges_.push_back(e);
}

void TRasterHelper::Quad(double x0, double y0, double cx, double cy, double x, double y, int depth) {
    const double ext_x = std::max(std::fabs(cx - x0), std::fabs(x - x0));
    const double ext_y = std::max(std::fabs(cy - y0), std::fabs(y - y0));
    if (depth >= kMaxDepth || (ext_x < kFlat && ext_y < kFlat)) {
        AddLine(x0, y0, x, y);
        return;
    }
    const double ax = (x0 + cx) / 2, ay = (y0 + cy) / 2, bx = (cx + x) / 2, by = (cy + y) / 2;
    const double mx = (ax + bx) / 2, my = (ay + by) / 2;
    Quad(x0, y0, ax, ay, mx, my, depth + 1);
    Quad(mx, my, bx, by, x, y, depth + 1);
}

void TRasterHelper::Cubic(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x, double y,
                          int depth) {
    const double ext_x = std::max({std::fabs(c1x - x0), std::fabs(c2x - x0), std::fabs(x - x0)});
    const double ext_y = std::max({std::fabs(c1y - y0), std::fabs(c2y - y0), std::fabs(y - y0)});
    if (depth >= kMaxDepth || (ext_x < kFlat && ext_y < kFlat)) {
        AddLine(x0, y0, x, y);
        return;
    }
    const double ax = (x0 + c1x) / 2, ay = (y0 + c1y) / 2;
    const double bx = (c1x + c2x) / 2, by = (c1y + c2y) / 2;
    const double cx = (c2x + x) / 2, cy = (c2y + y) / 2;
    const double abx = (ax + bx) / 2, aby = (ay + by) / 2, bcx = (bx + cx) / 2, bcy = (by + cy) / 2;
    const double mx = (abx + bcx) / 2, my = (aby + bcy) / 2;
    Cubic(x0, y0, ax, ay, abx, aby, mx, my, depth + 1);
    Cubic(mx, my, bcx, bcy, cx, cy, x, y, depth + 1);
}

void TRasterHelper::Fill(uint8_t alpha) {
    Close();
    if (edges_.empty() || width_ <= 0 || height_ <= 0) {
        edges_.clear();
        return;
    }
    // The rows each edge crosses (edges wholly above or below the picture go) and the
    // columns the outline spans inside the picture.
    size_t n = 0;
    double min_x = double(width_), max_x = 0;
    int top = height_, bottom = 0;
    for (const TEdge& e : edges_) {
        TEdge k = e;
        k.first = int(std::max(0.0, std::floor(e.y0)));
        k.last = int(std::min(double(height_), std::ceil(e.y1))) - 1;
        if (k.first > k.last) continue;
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
    origin_ = int(std::clamp(std::floor(min_x), 0.0, double(width_)));
    const int right = int(std::clamp(std::ceil(max_x), double(origin_), double(width_)));
    right_ = right;
    // Two cells beyond the right end of each row: an edge's last pixel puts its remainder
    // in the one after it.
    stride_ = size_t(right - origin_) + 2;
    // Rows in bands of a bounded count of cells: a huge outline needs no huge memory. The
    // cells are zero between fills (each row zeroes those it used).
    const int band = int(std::max<size_t>(1, kMaxCells / stride_));
    const size_t needed = stride_ * size_t(std::min(band, bottom - top));
    if (cells_.size() < needed) cells_.assign(needed, 0.0);
    for (int b0 = top; b0 < bottom; b0 += band) {
        const int b1 = std::min(bottom, b0 + band);
        heads_.assign(size_t(b1 - b0), -1);
        spans_.clear();
        for (const TEdge& e : edges_) {
            const int r0 = std::max(e.first, b0), r1 = std::min(e.last, b1 - 1);
            for (int r = r0; r <= r1; ++r) {
                const double ya = std::max(e.y0, double(r)), yb = std::min(e.y1, r + 1.0);
                if (!(yb > ya)) continue;
                const double xa = ya == e.y0 ? e.x0 : e.x0 + (ya - e.y0) * e.dxdy;
                const double xb = yb == e.y1 ? e.x1 : e.x0 + (yb - e.y0) * e.dxdy;
                AddToRow(r - b0, xa, xb, (yb - ya) * e.dir);
            }
        }
        for (int r = b0; r < b1; ++r) EmitRow(r, r - b0, right, alpha);
    }
    edges_.clear();
}

void TRasterHelper::AddToRow(int slot, double xa, double xb, double d) {
    double* cells = cells_.data() + stride_ * size_t(slot);
    const double w = width_;
    // Left of the picture an edge still covers every pixel to its right: that part counts
    // as if it ran down the left border.
    if (xa < 0 || xb < 0) {
        if (xa <= 0 && xb <= 0) {
            cells[-origin_] += d;
            Mark(slot, -origin_, -origin_);
            return;
        }
        const double t = -xa / (xb - xa);  // where it crosses x = 0
        if (xa < 0) {
            cells[-origin_] += d * t;
            Mark(slot, -origin_, -origin_);
            xa = 0;
            d *= 1 - t;
        } else {
            cells[-origin_] += d * (1 - t);
            Mark(slot, -origin_, -origin_);
            xb = 0;
            d *= t;
        }
    }
    // Right of it an edge covers nothing that is seen.
    if (xa > w || xb > w) {
        if (xa >= w && xb >= w) return;
        const double t = (w - xa) / (xb - xa);  // where it crosses x = width
        if (xa > w) {
            xa = w;
            d *= 1 - t;
        } else {
            xb = w;
            d *= t;
        }
    }
    // A point worked out along an edge may stray by a rounding from the outline's box.
    const double lo = origin_, hi = right_;
    AddInside(slot, cells, std::clamp(xa, lo, hi), std::clamp(xb, lo, hi), d);
}

void TRasterHelper::AddInside(int slot, double* cells, double xa, double xb, double d) {
    // Cell i holds the coverage of pixel i minus that of pixel i - 1: the area right of the
    // edge inside each pixel it passes, and the full height d from the pixel after it on.
    const double lo = std::min(xa, xb), hi = std::max(xa, xb);
    const double lo_floor = std::floor(lo), hi_ceil = std::ceil(hi);
    const int i0 = int(lo_floor) - origin_, i1 = int(hi_ceil) - origin_;
    double* a = cells;
    if (i1 <= i0 + 1) {
        // Within one pixel: the area right of its mean x.
        const double m = 0.5 * (xa + xb) - lo_floor;
        a[i0] += d - d * m;
        a[i0 + 1] += d * m;
        Mark(slot, i0, i0 + 1);
        return;
    }
    const double s = 1 / (hi - lo);  // height per unit of x, over d
    const double f0 = lo - lo_floor;
    const double a0 = 0.5 * s * (1 - f0) * (1 - f0);  // the triangle in the first pixel
    const double f1 = hi - hi_ceil + 1;
    const double am = 0.5 * s * f1 * f1;  // the triangle left uncovered in the last
    a[i0] += d * a0;
    if (i1 == i0 + 2) {
        a[i0 + 1] += d * (1 - a0 - am);
    } else {
        const double a1 = s * (1.5 - f0);
        a[i0 + 1] += d * (a1 - a0);
        const double ds = d * s;
        for (int i = i0 + 2; i < i1 - 1; ++i) a[i] += ds;
        const double a2 = a1 + (i1 - i0 - 3) * s;
        a[i1 - 1] += d * (1 - a2 - am);
    }
    a[i1] += d * am;
    Mark(slot, i0, i1);
}

void TRasterHelper::Mark(int slot, int first, int last) {
    int& head = heads_[size_t(slot)];
    if (head == kWholeRow) return;
    if (spans_.size() >= kMaxSpans) {
        // Too many pieces to list: the row is gone through cell by cell.
        head = kWholeRow;
        return;
    }
    spans_.push_back({first, last, head});
    head = int(spans_.size()) - 1;
}

namespace {

// Alpha src over the alpha of pixel x.
inline void Blend(uint8_t* pixels, int x, int src) {
    uint8_t& a = pixels[size_t(x) * 4 + 3];
    // Opaque or over nothing: no blend needed.
    if (src == 255 || a == 0) a = uint8_t(src);
    else a = uint8_t(src + (a * (255 - src) + 127) / 255);
}

}  // namespace

void TRasterHelper::EmitRow(int row, int slot, int right, uint8_t alpha) {
    // The cells written in the row, left to right.
    order_.clear();
    if (heads_[size_t(slot)] == kWholeRow) order_.push_back({0, int(stride_) - 1, -1});
    for (int i = heads_[size_t(slot)]; i >= 0; i = spans_[size_t(i)].next) order_.push_back(spans_[size_t(i)]);
    std::sort(order_.begin(), order_.end(), [](const TSpan& a, const TSpan& b) { return a.first < b.first; });
    if (order_.empty()) return;
    uint8_t* pixels = target_.Row(row) + size_t(origin_) * 4;
    double* cells = cells_.data() + stride_ * size_t(slot);
    const int n = right - origin_;  // pixels of the row in the cells
    double acc = 0;
    int src = 0;
    int next = 0;  // the first cell not taken yet
    auto run = [&](int to) {
        // Between the cells written the coverage stays as it was.
        to = std::min(to, n);
        if (src <= 0 || next >= to) return;
        if (src == 255) {
            for (int x = next; x < to; ++x) pixels[size_t(x) * 4 + 3] = 255;
        } else {
            for (int x = next; x < to; ++x) Blend(pixels, x, src);
        }
    };
    for (const TSpan& s : order_) {
        if (s.last < next) continue;
        run(s.first);
        for (int x = std::max(s.first, next); x <= s.last; ++x) {
            acc += cells[x];
            cells[x] = 0;
            if (x >= n) continue;
            // Windings beyond one in either direction are full.
            const double cover = std::fabs(acc);
            const int k = cover >= 1 ? 256 : int(cover * 256 + 0.5);
            src = (k * alpha) >> 8;
            if (src > 0) Blend(pixels, x, src);
        }
        next = s.last + 1;
    }
    run(n);
}

}  // namespace kv
