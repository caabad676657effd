#include "image/outline_raster.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr double kFlat = 2.0;       // pixels: a curve piece smaller than this each way is a line
constexpr int kMaxDepth = 32;       // halvings of a curve at most
constexpr size_t kMaxEdges = 1 << 22;  // per fill: hostile outlines stop here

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
    if (y0 == y1 || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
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
    // The rows each edge crosses; edges wholly above or below the picture go.
    size_t n = 0;
    for (const TEdge& e : edges_) {
        TEdge k = e;
        k.first = int(std::max(0.0, std::floor(e.y0)));
        k.last = int(std::min(double(height_), std::ceil(e.y1))) - 1;
        if (k.first <= k.last) edges_[n++] = k;
    }
    edges_.resize(n);
    if (n == 0) return;
    std::sort(edges_.begin(), edges_.end(), [](const TEdge& a, const TEdge& b) { return a.first < b.first; });
    if (cells_.size() < size_t(width_) + 2) cells_.assign(size_t(width_) + 2, 0.0);
    touched_min_ = width_;
    touched_max_ = -1;
    active_.clear();
    size_t next = 0;
    int row = edges_.front().first;
    while (row < height_) {
        while (next < n && edges_[next].first <= row) active_.push_back(&edges_[next++]);
        const double top = row, bottom = row + 1.0;
        for (const TEdge* e : active_) {
            const double ya = std::max(e->y0, top), yb = std::min(e->y1, bottom);
            if (!(yb > ya)) continue;
            const double xa = ya == e->y0 ? e->x0 : e->x0 + (ya - e->y0) * e->dxdy;
            const double xb = yb == e->y1 ? e->x1 : e->x0 + (yb - e->y0) * e->dxdy;
            AddToRow(xa, xb, (yb - ya) * e->dir);
        }
        EmitRow(row, alpha);
        std::erase_if(active_, [row](const TEdge* e) { return e->last <= row; });
        ++row;
        if (active_.empty()) {
            if (next >= n) break;
            row = std::max(row, edges_[next].first);
        }
    }
    active_.clear();
    edges_.clear();
}

void TRasterHelper::AddToRow(double xa, double xb, double d) {
    const double w = width_;
    // Left of the picture an edge still covers every pixel to its right: that part counts
    // as if it ran down the left border.
    if (xa < 0 || xb < 0) {
        if (xa <= 0 && xb <= 0) {
            cells_[0] += d;
            Touch(0, 0);
            return;
        }
        const double t = -xa / (xb - xa);  // where it crosses x = 0
        if (xa < 0) {
            cells_[0] += d * t;
            Touch(0, 0);
            xa = 0;
            d *= 1 - t;
        } else {
            cells_[0] += d * (1 - t);
            Touch(0, 0);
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
    AddInside(xa, xb, d);
}

void TRasterHelper::AddInside(double xa, double xb, double d) {
    // Cell i holds the coverage of pixel i minus that of pixel i - 1: the area right of the
    // edge inside each pixel it passes, and the full height d from the pixel after it on.
    const double lo = std::min(xa, xb), hi = std::max(xa, xb);
    const double lo_floor = std::floor(lo), hi_ceil = std::ceil(hi);
    const int i0 = int(lo_floor), i1 = int(hi_ceil);
    double* a = cells_.data();
    if (i1 <= i0 + 1) {
        // Within one pixel: the area right of its mean x.
        const double m = 0.5 * (xa + xb) - lo_floor;
        a[i0] += d - d * m;
        a[i0 + 1] += d * m;
        Touch(i0, i0 + 1);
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
    Touch(i0, i1);
}

void TRasterHelper::EmitRow(int row, uint8_t alpha) {
    if (touched_max_ < touched_min_) return;
    uint8_t* pixels = target_.Row(row);
    double* cells = cells_.data();
    const int end = std::min(touched_max_, width_ - 1);
    double acc = 0;
    int src = 0;
    for (int x = touched_min_; x <= end; ++x) {
        // Between the cells an edge touched, the coverage stays as it was.
        if (const double c = cells[x]; c != 0) {
            acc += c;
            cells[x] = 0;
            // Windings beyond one in either direction are full.
            const double cover = std::fabs(acc);
            const int k = cover >= 1 ? 256 : int(cover * 256 + 0.5);
            src = k >= 256 ? alpha : (k * alpha) >> 8;
        }
        if (src <= 0) continue;
        uint8_t& a = pixels[size_t(x) * 4 + 3];
        // Opaque or over nothing: no blend needed.
        if (src == 255 || a == 0) a = uint8_t(src);
        else a = uint8_t(src + (a * (255 - src) + 127) / 255);
    }
    // An outline that goes on past the right border covers the rest of the row.
    if (src > 0)
        for (int x = end + 1; x < width_; ++x) {
            uint8_t& a = pixels[size_t(x) * 4 + 3];
            if (src == 255 || a == 0) a = uint8_t(src);
            else a = uint8_t(src + (a * (255 - src) + 127) / 255);
        }
    for (int x = end + 1; x <= touched_max_; ++x) cells[x] = 0;
    touched_min_ = width_;
    touched_max_ = -1;
}

}  // namespace kv
