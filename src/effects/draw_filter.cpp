/*
 * Keeps a transition's rectangle, feather, duration and time, with unreadable or negative inputs
 * forced to 0. It builds the two smooth-step ramps once, on first use, and adds a helper that
 * emits one axis-aligned quad into the tile controller.
 */
#include "effects/draw_filter.h"

#include <algorithm>
#include <cmath>

namespace kv {

void TDrawFilter::Init(const TRect& rect, double feather, double duration) {
    rect_ = rect;
    feather_ = std::isfinite(feather) ? std::max(feather, 0.0) : 0.0;
    duration_ = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    // Precomputed so that Progress only multiplies; a zero duration stores 0 here, which keeps the
    // progress at 0 instead of dividing by zero.
    inv_duration_ = duration_ > 0 ? 1.0 / duration_ : 0.0;
    time_ = 0;
}

void TDrawFilter::SetTime(double t) {
    // Before Init the duration is 0, so any time clamps to 0.
    time_ = std::isfinite(t) ? std::clamp(t, 0.0, duration_) : 0.0;
}

double TDrawFilter::Progress() const {
    return std::clamp(time_ * inv_duration_, 0.0, 1.0);
}

double TSoftRamp::Step(double x) {
    x = std::clamp(x, 0.0, 255.0);
    // Example: x = 64 gives 64 * 64 / 128 = 32, and x = 191 mirrors it as 255 - 32 = 223.
    return x < 127.5 ? x * x / 128 : 255 - (255 - x) * (255 - x) / 128;
}

const TSoftRamp& TSoftRamp::Get() {
    static const TSoftRamp ramp = [] {
        TSoftRamp r;
        for (int i = 0; i < kPoints; ++i) {
            r.x[size_t(i)] = i * 255.0 / (kPoints - 1);
            r.y[size_t(i)] = Step(r.x[size_t(i)]);
        }
        return r;
    }();
    return ramp;
}

const std::array<uint8_t, 256>& SweepRamp() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int i = 0; i < 128; ++i) {
            // Integer division truncates: i = 127 gives 16129 / 128 = 126, so entry 128 holds 255
            // - 126 = 129.
            t[size_t(i)] = uint8_t(i * i / 128);
            t[size_t(255 - i)] = uint8_t(255 - i * i / 128);
        }
        return t;
    }();
    return table;
}

void EmitQuad(TEffController& c, double left, double top, double right, double bottom, double alpha) {
    const TEffVertex q[4] = {EffPoint(left, top, alpha), EffPoint(right, top, alpha),
                             EffPoint(right, bottom, alpha), EffPoint(left, bottom, alpha)};
    c.AddPolygon(q, 4);
}

}  // namespace kv
