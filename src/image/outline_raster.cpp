#include "image/outline_raster.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr int kSub = 16;            // sub-samples per pixel, each way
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
    if (y0 == y1) return;
    if (edges_.size() >= kMaxEdges) {
        overflow_ = true;
        return;
    }
    TEdge e;
    if (y0 < y1) {
        e = {float(x0 * kSub), float(y0 * kSub), float(x1 * kSub), float(y1 * kSub), 1};
    } else {
        e = {float(x1 * kSub), float(y1 * kSub), float(x0 * kSub), float(y0 * kSub), -1};
    }
    if (e.y0 < e.y1) edges_.push_back(e);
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
    const int sub_h = height_ * kSub;
    const int sub_w = width_ * kSub;
    // Sub-lines run through sample centres: an edge crosses sub-line sy when
    // y0 <= sy + 0.5 < y1. Its x there is kept and stepped from one sub-line to the next.
    active_.clear();
    pending_.clear();
    for (const TEdge& e : edges_) {
        const int first = std::max(0, int(std::ceil(double(e.y0) - 0.5)));
        const int last = std::min(sub_h - 1, int(std::ceil(double(e.y1) - 0.5)) - 1);
        if (first > last) continue;
        const double slope = (double(e.x1) - e.x0) / (double(e.y1) - e.y0);
        pending_.push_back({first, last, float(e.x0 + (first + 0.5 - e.y0) * slope), float(slope), e.dir});
    }
    edges_.clear();
    overflow_ = false;
    if (pending_.empty()) return;
    std::sort(pending_.begin(), pending_.end(), [](const TStep& a, const TStep& b) { return a.first < b.first; });
    if (cover_.size() < size_t(width_) + 2) {
        cover_.assign(size_t(width_) + 2, 0);
        full_.assign(size_t(width_) + 2, 0);
    }
    int* cover = cover_.data();
    int* full = full_.data();
    int touched_min = width_, touched_max = -1;
    size_t next = 0;
    int sy_end = 0;
    for (const TStep& a : pending_) sy_end = std::max(sy_end, a.last);

    auto emit_row = [&](int row) {
        if (touched_max < touched_min) return;
        uint8_t* pixels = target_.Row(row);
        int running = 0;
        for (int x = touched_min; x <= touched_max; ++x) {
            running += full[x];
            const int k = cover[x] + running;
            cover[x] = 0;
            full[x] = 0;
            if (k <= 0) continue;
            const int src = k >= kSub * kSub ? alpha : (k * alpha) >> 8;
            uint8_t& a = pixels[size_t(x) * 4 + 3];
            // Opaque or over nothing: no blend needed.
            if (src == 255 || a == 0) a = uint8_t(src);
            else a = uint8_t(src + (a * (255 - src) + 127) / 255);
        }
        full[touched_max + 1] = 0;
        touched_min = width_;
        touched_max = -1;
    };

    for (int sy = pending_.front().first; sy <= sy_end; ++sy) {
        if (active_.empty() && next < pending_.size() && pending_[next].first > sy) {
            // Nothing between here and the next edge: finish this row and jump.
            emit_row(sy / kSub);
            sy = pending_[next].first;
        }
        while (next < pending_.size() && pending_[next].first <= sy) active_.push_back(pending_[next++]);
        // Crossings of this sub-line, kept in x order (they are nearly sorted already).
        size_t keep = 0;
        for (size_t i = 0; i < active_.size(); ++i) {
            if (active_[i].last < sy) continue;
            TStep e = active_[i];
            size_t j = keep++;
            while (j > 0 && active_[j - 1].x > e.x) {
                active_[j] = active_[j - 1];
                --j;
            }
            active_[j] = e;
        }
        active_.resize(keep);
        int winding = 0;
        for (size_t i = 0; i + 1 < active_.size(); ++i) {
            winding += active_[i].dir;
            if (winding == 0) continue;
            // Samples of this sub-line at x + 0.5 between the two crossings.
            const int s0 = std::clamp(int(std::ceil(active_[i].x - 0.5f)), 0, sub_w);
            const int s1 = std::clamp(int(std::ceil(active_[i + 1].x - 0.5f)), 0, sub_w);
            if (s0 >= s1) continue;
            const int p0 = s0 / kSub, p1 = (s1 - 1) / kSub;
            if (p0 == p1) {
                cover[p0] += s1 - s0;
            } else {
                cover[p0] += kSub - (s0 % kSub);
                cover[p1] += (s1 - 1) % kSub + 1;
                full[p0 + 1] += kSub;
                full[p1] -= kSub;
            }
            touched_min = std::min(touched_min, p0);
            touched_max = std::max(touched_max, p1);
        }
        for (TStep& e : active_) e.x += e.slope;
        if (sy % kSub == kSub - 1 || sy == sy_end) emit_row(sy / kSub);
    }
}

}  // namespace kv
