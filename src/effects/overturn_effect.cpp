#include "effects/overturn_effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

TOverturnEffect::TOverturnEffect(int32_t code, bool nonlinear, double depth)
    : code_(std::clamp(code, 1, 8)),
      nonlinear_(nonlinear),
      // Unreadable: the default; far beyond any use: cut, so that the geometry stays finite.
      depth_(std::isfinite(depth) ? std::clamp(depth, -1000.0, 1000.0) : 0.5) {}

double TOverturnEffect::Turn(double p) const {
    return std::numbers::pi * (nonlinear_ ? Ease(p) : p);
}

int32_t TOverturnEffect::Grey(double q) {
    return int32_t(std::lround(std::fabs(std::cos(q)) * 155 + 100));
}

TOverturnEffect::TPose TOverturnEffect::Pose() const {
    const int32_t base = (code_ - 1) % 4 + 1;
    const bool centre = code_ > 4;
    const double q = Turn(Progress());
    TPose pose;
    pose.vertical = base <= 2;
    pose.angle = base % 2 == 1 ? -q : q;
    pose.grey = Grey(q);
    const TRect& r = Rect();
    const double lo = pose.vertical ? r.left : r.top, hi = pose.vertical ? r.right : r.bottom;
    const double h = (lo + hi) / 2, d = (hi - lo) / 2;
    // Past a quarter turn the slide shows its face again (s = -1): never mirrored.
    const double s = std::fabs(pose.angle) < std::numbers::pi / 2 ? 1 : -1;
    const double b = std::cos(pose.angle) * d * s;
    const double e = std::sin(pose.angle) * d * depth_ * s;
    pose.low = h - b;
    pose.high = h + b;
    if (centre) {
        pose.high_depth = -e;
        pose.low_depth = e;
    } else {
        // The edge nearer the viewer stays in the slide plane: the hinge.
        pose.high_depth = std::fabs(e) - e;
        pose.low_depth = std::fabs(e) + e;
    }
    return pose;
}

void TOverturnEffect::Render(TEffController& c) {
    const TPose pose = Pose();
    if (pose.Line()) return;
    struct TOnQuad : TPlace {
        TPose pose;
        double lo, span;  // the rectangle along the turning direction
        TVec3 At(double x, double y) const override {
            const double f = ((pose.vertical ? x : y) - lo) / span;
            const double along = pose.low + (pose.high - pose.low) * f;
            const double z = pose.low_depth + (pose.high_depth - pose.low_depth) * f;
            return pose.vertical ? TVec3{along, y, z} : TVec3{x, along, z};
        }
    } place;
    place.pose = pose;
    const TRect& r = Rect();
    place.lo = pose.vertical ? r.left : r.top;
    place.span = std::max<double>(pose.vertical ? r.Width() : r.Height(), 1);
    EmitCells(c, place, GreyColor(pose.grey));
}

}  // namespace kv
