/*
 * Renders the flat transitions as quads given to the effect controller. The cross-fade draws the
 * whole rectangle at one opacity, while the slide and push draw the picture shifted along one axis
 * and clipped to the rectangle. The mosaic draws one quad per visible cell, with opacity from a
 * per-cell threshold that Init fills, so Init must precede Render.
 */
#include "effects/flat_filters.h"

#include <algorithm>
#include <cmath>

namespace kv {

// ---- cross-fade

void TAlphaFilter::Render(TEffController& c) {
    const TRect& r = Rect();
    EmitQuad(c, r.left, r.top, r.right, r.bottom, std::clamp(Progress() * 255, 0.0, 255.0));
}

// ---- slide and push

double TSlideFilter::Offset() const {
    const bool across = from_ == TSlideFrom::kLeft || from_ == TSlideFrom::kRight;
    return Progress() * (across ? Rect().Width() : Rect().Height());
}

void TSlideFilter::Shift(double& dx, double& dy) const {
    const double o = Offset();
    dx = dy = 0;
    switch (from_) {
        // At progress 0 the incoming slide lies one full rectangle outside and at 1 it is in
        // place: from the left on a 1920-wide rectangle, dx is -1920, then -960 halfway, then 0.
        case TSlideFrom::kLeft: dx = o - Rect().Width(); break;
        case TSlideFrom::kRight: dx = Rect().Width() - o; break;
        case TSlideFrom::kTop: dy = o - Rect().Height(); break;
        case TSlideFrom::kBottom: dy = Rect().Height() - o; break;
    }
}

void TSlideFilter::EmitShifted(TEffController& c, double dx, double dy) const {
    const TRect& r = Rect();
    // Only what lands inside the rectangle: the picture's part that is seen.
    const double l = std::max<double>(r.left, r.left - dx), rt = std::min<double>(r.right, r.right - dx);
    const double t = std::max<double>(r.top, r.top - dy), b = std::min<double>(r.bottom, r.bottom - dy);
    // A shift that moves the picture wholly off the rectangle, as at progress 0, emits nothing.
    if (!(rt > l) || !(b > t)) return;
    const TEffVertex q[4] = {{l + dx, t + dy, l, t, 255}, {rt + dx, t + dy, rt, t, 255},
                             {rt + dx, b + dy, rt, b, 255}, {l + dx, b + dy, l, b, 255}};
    c.AddPolygon(q, 4);
}

void TSlideFilter::Render(TEffController& c) {
    double dx, dy;
    Shift(dx, dy);
    EmitShifted(c, dx, dy);
}

void TPushFilter::RenderOld(TEffController& c) {
    // The old slide moves the same way, one rectangle ahead of the new one.
    double dx, dy;
    Shift(dx, dy);
    const TRect& r = Rect();
    switch (From()) {
        // From the left at progress 0.25 on width 1920, the new slide has dx -1440 and the old one
        // dx 480, so their edges meet.
        case TSlideFrom::kLeft: dx += r.Width(); break;
        case TSlideFrom::kRight: dx -= r.Width(); break;
        case TSlideFrom::kTop: dy += r.Height(); break;
        case TSlideFrom::kBottom: dy -= r.Height(); break;
    }
    EmitShifted(c, dx, dy);
}

// ---- mosaic

int32_t TMosaicRandom::Next(int32_t range) {
    // splitmix64: fixed arithmetic on 64-bit integers, the same everywhere.
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The state advances even for an empty range, so such a call still uses up one number of the
    // sequence.
    if (range <= 0) return 0;
    // Multiply-and-shift maps the high 32 bits onto 0 ... range - 1 without a modulo: high bits
    // 0x80000000 with range 10 give 5.
    return int32_t(((z >> 32) * uint64_t(range)) >> 32);
}

TRandomFilter::TRandomFilter(int32_t columns, int32_t rows, int32_t seed, int32_t appearance)
    : columns_(std::clamp(columns, 1, kMaxSide)),
      rows_(std::clamp(rows, 1, kMaxSide)),
      seed_(seed),
      spread_(std::clamp(appearance, 0, 1000) * 100) {}

void TRandomFilter::Init(const TRect& rect, double feather, double duration) {
    TDrawFilter::Init(rect, feather, duration);
    TMosaicRandom random{uint32_t(seed_)};
    // Each Init restarts the generator from the seed, so repeated Init yields the same pattern.
    thresholds_.assign(size_t(columns_) * size_t(rows_), 0);
    for (int32_t& v : thresholds_) v = random.Next(spread_);
}

int32_t TRandomFilter::CellOpacity(int32_t v, int32_t spread, double p) {
    // d sweeps from -256 at p = 0 to spread at p = 1, and a cell fades in over the 255 units after
    // d passes its threshold. With spread 1000, v 400 and p 0.5, d = 372, k = 28 and the opacity
    // is 227. Because v < spread, every cell is opaque at p = 1.
    const int64_t d = std::llround(p * (double(spread) + 256) - 256);
    const int64_t k = int64_t(v) - d;
    if (k >= 255) return 0;
    return k < 0 ? 255 : int32_t(255 - k);
}

void TRandomFilter::Render(TEffController& c) {
    const TRect& r = Rect();
    const double p = Progress();
    const double cw = double(r.Width()) / columns_, ch = double(r.Height()) / rows_;
    for (int32_t i = 0; i < rows_; ++i)
        for (int32_t j = 0; j < columns_; ++j) {
            const int32_t a = CellOpacity(thresholds_[size_t(i) * size_t(columns_) + size_t(j)], spread_, p);
            if (a <= 0) continue;
            // The last column and row end exactly on the rectangle's right and bottom, so
            // fractional cell sizes leave no seam there.
            EmitQuad(c, r.left + j * cw, r.top + i * ch, j + 1 == columns_ ? r.right : r.left + (j + 1) * cw,
                     i + 1 == rows_ ? r.bottom : r.top + (i + 1) * ch, a);
        }
}

}  // namespace kv
