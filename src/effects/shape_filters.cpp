/*
 * Each frame, the shape wipes draw a solid region out to a = r - feather from the centre, then
 * thin strips whose opacity follows the soft ramp out to r. TCommonFilter fixes the centre and the
 * reach in Init and drives Render. Subclasses supply the metric and EmitStrip, which turns two
 * distances into polygons: outline shapes scale a fixed polygon about the centre, while bands lay
 * two long quads parallel to a line through it. Init must run before Render, which reads the
 * reach.
 */
#include "effects/shape_filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

void TCommonFilter::Init(const TRect& rect, double feather, double duration) {
    TDrawFilter::Init(rect, feather, duration);
    centre_x_ = rect.left + cx_ * rect.Width();
    centre_y_ = rect.top + cy_ * rect.Height();
    reach_ = ComputeReach();
}

double TCommonFilter::ComputeReach() const {
    const TRect& r = Rect();
    double far = 0;
    for (double x : {double(r.left), double(r.right)})
        for (double y : {double(r.top), double(r.bottom)}) far = std::max(far, Metric(x - centre_x_, y - centre_y_));
    // Example: a circle in the middle of 800 x 600 with a 30 px soft edge has its corners 500
    // away, so the reach is 530.
    return far + Feather();
}

void TCommonFilter::Render(TEffController& c) {
    const TSoftRamp& ramp = TSoftRamp::Get();
    double r = Progress() * reach_;
    // Reversed, the same distance shrinks from the reach to 0.
    if (Reverse()) r = reach_ - r;
    const double w = Feather();
    const double a = r - w;
    PrepareFrame(std::min(r, reach_));
    // Everything inside a is fully opaque: one strip out from the centre.
    if (a > 0) EmitStrip(c, 0, a, 255, 255);
    // The soft band from a to r; where it starts before the centre, from the centre at the
    // ramp's value there.
    double prev_r = a, prev_y = 0;
    if (a < 0) {
        prev_r = 0;
        // When the soft edge starts before the centre, the centre's opacity is the ramp's value at
        // -a x 255 / w; a zero-width edge leaves it opaque.
        prev_y = w > 0 ? TSoftRamp::Step(-a * 255 / w) : 0;
    }
    for (int i = 1; i < TSoftRamp::kPoints; ++i) {
        // Ramp x runs 0 ... 255 across the soft edge; example w = 30, a = 70: x = 127.5 lies at
        // distance 85.
        const double o = a + ramp.x[size_t(i)] * w / 255;
        const bool last = i == TSoftRamp::kPoints - 1;
        // Points at or before the centre, strips that would start at or past the reach, and steps
        // under 2 px (except at the last point) are skipped. A skipped point leaves prev_r and
        // prev_y unchanged, so the next strip spans it.
        if (!(o > 0) || !(prev_r < reach_) || !(last || o - prev_r > 2)) continue;
        // Opacity at each end is 255 minus the ramp's y there.
        if (o > prev_r) EmitStrip(c, prev_r, o, 255 - prev_y, 255 - ramp.y[size_t(i)]);
        prev_r = o;
        prev_y = ramp.y[size_t(i)];
    }
}

// ---- outlines

void TOutlineFilter::EmitStrip(TEffController& c, double inner, double outer, double alpha_in,
                               double alpha_out) {
    const double x0 = CentreX(), y0 = CentreY();
    const size_t n = outline_.size();
    for (size_t k = 0; k < n; ++k) {
        const TPointF& p = outline_[k];
        const TPointF& q = outline_[(k + 1) % n];
        // A strip from the centre is a fan with one triangle per outline edge, the centre at
        // alpha_in.
        if (inner <= 0) {
            const TEffVertex t[3] = {EffPoint(x0, y0, alpha_in), EffPoint(x0 + p.x * outer, y0 + p.y * outer, alpha_out),
                                     EffPoint(x0 + q.x * outer, y0 + q.y * outer, alpha_out)};
            c.AddPolygon(t, 3);
        } else {
            // Otherwise a quad between the outline scaled to inner and to outer.
            const TEffVertex s[4] = {EffPoint(x0 + p.x * inner, y0 + p.y * inner, alpha_in),
                                     EffPoint(x0 + p.x * outer, y0 + p.y * outer, alpha_out),
                                     EffPoint(x0 + q.x * outer, y0 + q.y * outer, alpha_out),
                                     EffPoint(x0 + q.x * inner, y0 + q.y * inner, alpha_in)};
            c.AddPolygon(s, 4);
        }
    }
}

namespace {

std::vector<TPointF> CircleOutline(int segments) {
    std::vector<TPointF> o;
    // The polygon's edges touch the circle from outside, so that at the full reach the
    // corners are covered, not cut by the chords.
    const double grow = 1 / std::cos(std::numbers::pi / segments);
    for (int k = 0; k < segments; ++k) {
        const double t = 2 * std::numbers::pi * k / segments;
        o.push_back({float(std::cos(t) * grow), float(std::sin(t) * grow)});
    }
    return o;
}

}  // namespace

TCircleFilter::TCircleFilter(double cx, double cy, bool reverse)
    : TOutlineFilter(cx, cy, reverse, CircleOutline(kSegments)) {}

int TCircleFilter::SegmentsFor(double radius, double feather) {
    if (!(radius > 0)) return 16;
    const double share = std::clamp(std::isfinite(feather) ? feather / 1020 : 0.0, 0.05, 0.25);
    // A corner of n lies radius / cos(pi / n) from the centre.
    const double n = std::numbers::pi / std::acos(radius / (radius + share));
    // Large radii push the ratio towards 1 and n towards infinity; those take the maximum.
    if (!(n < kSegments)) return kSegments;
    return std::clamp(int(std::ceil(n / 8)) * 8, 16, kSegments);
}

void TCircleFilter::PrepareFrame(double outermost) {
    const int n = SegmentsFor(outermost, Feather());
    // The outline is rebuilt only when the corner count changes.
    if (size_t(n) != OutlineSize()) SetOutline(CircleOutline(n));
}

double TCircleFilter::Metric(double dx, double dy) const {
    return std::hypot(dx, dy);
}

TRhombFilter::TRhombFilter(double cx, double cy, bool reverse)
    : TOutlineFilter(cx, cy, reverse, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}) {}

double TRhombFilter::Metric(double dx, double dy) const {
    return std::fabs(dx) + std::fabs(dy);
}

TSquareFilter::TSquareFilter(double cx, double cy, bool reverse)
    : TOutlineFilter(cx, cy, reverse, {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}) {}

double TSquareFilter::Metric(double dx, double dy) const {
    return std::max(std::fabs(dx), std::fabs(dy));
}

// ---- bands

double TBandFilter::Metric(double dx, double dy) const {
    // Distance across the line through the centre; both sides share it, so one metric serves both
    // bands.
    return std::fabs(dx * nx_ + dy * ny_);
}

void TBandFilter::EmitStrip(TEffController& c, double inner, double outer, double alpha_in, double alpha_out) {
    // Along the line far enough to cross the whole rectangle from anywhere on it.
    const TRect& r = Rect();
    // Example: a centre in the middle of 800 x 600 gives 2 x (400 + 400 + 300 + 300) + 1 = 2801 px
    // to each side.
    const double along = 2.0 * (std::fabs(r.right - CentreX()) + std::fabs(r.left - CentreX()) +
                                std::fabs(r.bottom - CentreY()) + std::fabs(r.top - CentreY())) + 1;
    const double tx = -ny_ * along, ty = nx_ * along;
    // One quad on each side of the line, mirrored through the centre.
    for (double side : {1.0, -1.0}) {
        const double ix = CentreX() + side * nx_ * inner, iy = CentreY() + side * ny_ * inner;
        const double ox = CentreX() + side * nx_ * outer, oy = CentreY() + side * ny_ * outer;
        const TEffVertex q[4] = {EffPoint(ix - tx, iy - ty, alpha_in), EffPoint(ix + tx, iy + ty, alpha_in),
                                 EffPoint(ox + tx, oy + ty, alpha_out), EffPoint(ox - tx, oy - ty, alpha_out)};
        c.AddPolygon(q, 4);
    }
}

namespace {

struct TDiagSetup {
    double cx, cy, nx, ny;
    bool reverse;
};

TDiagSetup DiagSetup(int kind, int corner) {
    // Corners outside 1 ... 4 act as the nearest of them.
    corner = std::clamp(corner, 1, 4);
    const double h = std::numbers::sqrt2 / 2;
    // Corners 1 and 2 lie on the falling diagonal: bands across it run as x + y = const.
    const bool falling = corner <= 2;
    TDiagSetup s{0.5, 0.5, h, falling ? h : -h, false};
    if (kind == 10) {
        static constexpr double kCorner[4][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
        s.cx = kCorner[corner - 1][0];
        s.cy = kCorner[corner - 1][1];
    } else {
        // Other kinds stay at the middle and take their direction of growth from the corner.
        s.reverse = corner == 1 || corner == 3;
    }
    return s;
}

}  // namespace

// DiagSetup depends only on its arguments, so the four calls yield the same setup.
TDiagLines::TDiagLines(int kind, int corner)
    : TBandFilter(DiagSetup(kind, corner).cx, DiagSetup(kind, corner).cy, DiagSetup(kind, corner).reverse,
                  DiagSetup(kind, corner).nx, DiagSetup(kind, corner).ny),
      kind_(kind),
      corner_(corner) {}

}  // namespace kv
