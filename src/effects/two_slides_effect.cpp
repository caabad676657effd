#include "effects/two_slides_effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

namespace {

bool Across(TSlideFrom from) {
    return from == TSlideFrom::kLeft || from == TSlideFrom::kRight;
}

// +1 when the named side is the right or the bottom.
double SideSign(TSlideFrom from) {
    return from == TSlideFrom::kRight || from == TSlideFrom::kBottom ? 1 : -1;
}

// Unreadable numbers take the default; sizes beyond any use are cut, so that the geometry
// stays finite.
double Finite(double v, double def, double limit) {
    return std::isfinite(v) ? std::clamp(v, -limit, limit) : def;
}

}  // namespace

TTwoSlidesEffect::TTwoSlidesEffect(TSlideFrom from, double angle, double distance, double depth)
    : from_(from),
      angle_(Finite(angle, 60, 360) * std::numbers::pi / 180),
      distance_(Finite(distance, 1, 1000)),
      depth_(Finite(depth, 4, 1000)) {}

TTwoSlidesEffect::TPlacement TTwoSlidesEffect::Placement(double u) const {
    const TRect& r = Rect();
    const double half = (Across(from_) ? r.Width() : r.Height()) / 2.0;
    const double k = SideSign(from_);
    const double s = std::sin(std::numbers::pi * u);
    TPlacement p;
    // The incoming slide (u < 0) on the named side, the outgoing one (u > 0) opposite.
    p.shift = -k * s * distance_ * half;
    p.recede = (1 - std::cos(std::numbers::pi * u)) / 2 * depth_ * r.Height() / 4;
    // The edge on the side the slide moved to comes nearer.
    p.turn = -k * s * angle_;
    return p;
}

void TTwoSlidesEffect::Emit(TEffController& c, double u) const {
    struct TTurned : TPlace {
        TPlacement p;
        bool across = true;
        double middle = 0;
        TVec3 At(double x, double y) const override {
            const double d = (across ? x : y) - middle;
            const double along = middle + p.shift + d * std::cos(p.turn);
            const double z = p.recede - d * std::sin(p.turn);
            return across ? TVec3{along, y, z} : TVec3{x, along, z};
        }
    } place;
    place.p = Placement(u);
    place.across = Across(from_);
    const TRect& r = Rect();
    place.middle = place.across ? (r.left + r.right) / 2.0 : (r.top + r.bottom) / 2.0;
    EmitCells(c, place, 0xFFFFFFFFu);
}

void TTwoSlidesEffect::Render(TEffController& c) {
    Emit(c, IncomingPhase());
}

void TTwoSlidesEffect::RenderOld(TEffController& c) {
    Emit(c, OutgoingPhase());
}

}  // namespace kv
