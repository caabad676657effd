/*
 * Tracks pointer rests and turns them into a fading opacity. Pointer records only moves beyond the
 * rest distance. Update compares whether the pointer is still moving with the shown state, and
 * starts a fade when they differ. A reversed fade starts from the opacity the old one reached, so
 * its start time is set back by the part already done.
 */
#include "navbar/nav_hider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kv {

TNavHider::TNavHider(bool enabled, int32_t rest_limit_ms, int32_t show_fade_ms, int32_t hide_fade_ms)
    : enabled_(enabled),
      limit_(std::max(0, rest_limit_ms)),
      show_fade_(std::max(0, show_fade_ms)),
      hide_fade_(std::max(0, hide_fade_ms)) {}

void TNavHider::Pointer(int32_t x, int32_t y, double now) {
    // City-block distance in 64 bits. A jitter of at most 5 pixels from the last recorded point
    // neither counts as a move nor shifts that point.
    if (have_position_ && int64_t(std::abs(int64_t(x) - x_)) + std::abs(int64_t(y) - y_) <= kRestDistance)
        return;
    have_position_ = true;
    x_ = x, y_ = y;
    moved_ = true;
    moved_at_ = now;
}

bool TNavHider::Moving(double now) const {
    return moved_ && now - moved_at_ <= limit_;
}

double TNavHider::NextChangeIn(double now, bool pointer_inside) const {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    // A hovered bar never hides.
    if (!enabled_ || pointer_inside) return kNever;
    const bool wanted = Moving(now);
    if (wanted != shown_) return 0;
    if (!wanted) return kNever;
    // Shown while the pointer moved: the rest turns it at limit_ after the last move
    // (a rest counts once it is longer than the limit).
    return std::max(0.0, std::floor(moved_at_ + limit_ - now) + 1);
}

double TNavHider::Progress(double now) const {
    if (!fade_ || now >= fade_end_ || fade_end_ <= fade_start_) return 100;
    return std::clamp((now - fade_start_) / (fade_end_ - fade_start_) * 100, 0.0, 100.0);
}

bool TNavHider::Fading(double now) const {
    return enabled_ && fade_ && now < fade_end_;
}

double TNavHider::Update(double now, bool pointer_inside) {
    if (!enabled_) return 100;
    // While hovered, the move time keeps being refreshed, so the rest limit never runs out inside
    // the bar.
    if (pointer_inside && moved_) moved_at_ = now;
    if (pointer_inside && !moved_) {
        moved_ = true;
        moved_at_ = now;
    }
    const bool wanted = Moving(now);
    if (wanted != shown_) {
        const double d = Progress(now);
        shown_ = wanted;
        const double g = shown_ ? show_fade_ : hide_fade_;
        // Example: a show fade reached 30 (opacity 30) and is reversed into a 1000 ms hide.
        // fade_end_ becomes now+300 and fade_start_ now-700, so Progress gives 70 and the returned
        // opacity stays 30.
        fade_end_ = now + std::nearbyint(d * g / 100);
        fade_start_ = fade_end_ - g;
        fade_ = true;
    }
    const double d = Progress(now);
    return shown_ ? d : 100 - d;
}

}  // namespace kv
