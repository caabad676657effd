#include "effects/sweep_filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kRimSteps = 1000;          // rim points around the full turn
constexpr int kWideTriangle = 10;        // steps of one triangle where all is shown
constexpr double kStep = 2 * kPi / kRimSteps;

}  // namespace

double SoftEdgeAngle(double distance, double feather) {
    if (!(feather > 0) || !std::isfinite(feather)) return 0;
    // arccot(x) = atan(1 / x) for x > 0.
    return 2 * std::atan(feather / (2 * std::max(distance, 1e-9)));
}

void TSweepFilter::SetSweep(double pivot_x, double pivot_y, double rim, double soft, double from, double to) {
    pivot_x_ = pivot_x, pivot_y_ = pivot_y, rim_ = rim, soft_ = soft, from_ = from, to_ = to;
}

double TSweepFilter::ValueAt(double t) const {
    const double a = HandAngle();
    if (t <= a) return 0;
    if (t >= a + soft_ || !(soft_ > 0)) return 255;
    const int i = std::clamp(int(std::lround((t - a) * 255 / soft_)), 0, 255);
    return SweepRamp()[size_t(i)];
}

void TSweepFilter::Render(TEffController& c) {
    const double a = HandAngle();
    const double last = std::min(to_, a + soft_);
    if (!(last > from_)) return;
    // Rim angles: the steps of the turn, and the hand's two edges exactly.
    std::vector<double> angles;
    for (int64_t k = int64_t(std::floor(from_ / kStep)); k * kStep < last; ++k) {
        const double t = k * kStep;
        if (t > from_) angles.push_back(t);
    }
    angles.push_back(from_);
    angles.push_back(last);
    if (a > from_ && a < last) angles.push_back(a);
    std::sort(angles.begin(), angles.end());
    angles.erase(std::unique(angles.begin(), angles.end()), angles.end());
    const TRect& r = Rect();
    auto vertex = [&](double x, double y, double value) {
        if (mirror_) x = r.left + r.right - x;
        return EffPoint(x, y, 255 - value);
    };
    auto rim = [&](double t) { return std::pair{pivot_x_ + rim_ * std::sin(t), pivot_y_ - rim_ * std::cos(t)}; };
    size_t i = 0;
    while (i + 1 < angles.size()) {
        // Where all is shown, one triangle over several steps.
        size_t j = i + 1;
        if (angles[i + 1] <= a)
            while (j + 1 < angles.size() && angles[j + 1] <= a && j - i < size_t(kWideTriangle)) ++j;
        const double v0 = ValueAt(angles[i]), v1 = ValueAt(angles[j]);
        const auto [x0, y0] = rim(angles[i]);
        const auto [x1, y1] = rim(angles[j]);
        const TEffVertex t[3] = {vertex(pivot_x_, pivot_y_, (v0 + v1) / 2), vertex(x0, y0, v0), vertex(x1, y1, v1)};
        // Mirrored, the triangle turns the other way; the controller takes either.
        c.AddPolygon(t, 3);
        i = j;
    }
}

// ---- clock

void TClockEffect::Init(const TRect& rect, double feather, double duration) {
    TSweepFilter::Init(rect, feather, duration);
    const double px = std::round(rect.left + cx_ * rect.Width()), py = std::round(rect.top + cy_ * rect.Height());
    const double d = std::max(1.0, std::min(rect.Width(), rect.Height()) / 2.0);
    SetSweep(px, py, double(rect.Width()) + rect.Height() + 1, SoftEdgeAngle(d, Feather()), 0, 2 * kPi);
}

double TClockEffect::HandAngle() const {
    // From just before twelve o'clock (the soft edge still short of it) to a full turn.
    const double s = SoftAngle();
    return -s + (2 * kPi + s) * Progress();
}

// ---- broom

TBroomEffect::TBroomEffect(int code, double offset)
    : TSweepFilter(code > 8, false),
      code_(std::clamp(code, 1, 16)),
      offset_(std::isfinite(offset) ? std::max(offset, 0.0) : 0.0) {}

void TBroomEffect::Init(const TRect& rect, double feather, double duration) {
    TSweepFilter::Init(rect, feather, duration);
    const double L = rect.left, T = rect.top, W = rect.Width(), H = rect.Height(), b = offset_;
    const double f = Feather();
    const double corner_d = std::hypot(b + W / 2, b + H / 2);
    double px = 0, py = 0, d = 0, start = 0, end = 0;
    const int base = (code_ - 1) % 8 + 1;
    // The start angle before the soft edge is taken off it.
    switch (base) {
        case 1:  // up
            px = L + W / 2, py = T - b, d = b + H / 2;
            start = kPi / 2 + std::atan2(2 * b, W), end = 3 * kPi / 2 - std::atan2(2 * b, W);
            break;
        case 2:  // right
            px = L + W + b, py = T + H / 2, d = b + W / 2;
            start = kPi + std::atan2(2 * b, H), end = 2 * kPi - std::atan2(2 * b, H);
            break;
        case 3:  // down
            px = L + W / 2, py = T + H + b, d = b + H / 2;
            start = 3 * kPi / 2 + std::atan2(2 * b, W), end = 5 * kPi / 2 - std::atan2(2 * b, W);
            break;
        case 4:  // left
            px = L - b, py = T + H / 2, d = b + W / 2;
            start = std::atan2(2 * b, H), end = kPi - std::atan2(2 * b, H);
            break;
        case 5:  // up-right
            px = L + W + b, py = T - b, d = corner_d;
            start = kPi + std::atan2(b, b + H), end = 3 * kPi / 2 - std::atan2(b, b + W);
            break;
        case 6:  // down-right
            px = L + W + b, py = T + H + b, d = corner_d;
            start = 3 * kPi / 2 + std::atan2(b, b + W), end = 2 * kPi - std::atan2(b, b + H);
            break;
        case 7:  // down-left
            px = L - b, py = T + H + b, d = corner_d;
            start = std::atan2(b, b + H), end = kPi / 2 - std::atan2(b, b + W);
            break;
        default:  // 8, up-left
            px = L - b, py = T - b, d = corner_d;
            start = kPi / 2 + std::atan2(b, b + W), end = kPi - std::atan2(b, b + H);
            break;
    }
    const double s = SoftEdgeAngle(d, f);
    start_ = start - s;
    end_ = end;
    // The rim from where the rectangle begins (the start before the soft edge) to the end.
    SetSweep(px, py, W + H + b + 1, s, start, end + s);
}

double TBroomEffect::HandAngle() const {
    const double p = Progress();
    return start_ + (end_ - start_) * (Reverse() ? 1 - p : p);
}

}  // namespace kv
