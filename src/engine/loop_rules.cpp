/*
 * Implements the main loop's slide-free decisions: time truncation, end clamping, throttling of
 * position reports, the sleep after a pass, readiness of the cached slides, and which of them make
 * the frame. Only CheckEnd's flag and the reporter's last value keep state; every other function
 * works only from its arguments.
 */
#include "engine/loop_rules.h"

#include <cmath>
#include <cstdlib>

namespace kv {

int64_t TruncMs(double ms) {
    if (std::isnan(ms)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (ms >= kLimit) return INT64_MAX;
    if (ms <= -kLimit) return INT64_MIN;
    return int64_t(std::trunc(ms));
}

TEndCheck CheckEnd(bool repeats, double duration, double current, bool& end_reported) {
    TEndCheck check;
    check.current = current;
    // Repeating shows and times not past the duration pass through unchanged. Example: duration
    // 5000, current 5012 gives current 5000, reported only the first time.
    if (repeats || !(current > duration)) return check;
    check.passed = true;
    check.current = duration;
    if (!end_reported) {
        end_reported = true;
        check.report = true;
    }
    return check;
}

std::optional<int64_t> TPositionReporter::Due(double current) {
    // After Reset the first check reports for any ordinary time, since kNotYet lies far from it.
    // With last 1000, 1020 is not due and 1021 is.
    if (!(std::fabs(current - double(last_)) > kStep)) return std::nullopt;
    last_ = TruncMs(current);
    return last_;
}

int PassSleepMs(uint64_t pass_ms) {
    return pass_ms <= 16 ? 3 : 1;
}

namespace {
bool Shows(const TSlideSpan& s, double time) {
    return s.start + s.effect <= time && time <= s.visible_end;
}
}  // namespace

bool AreSlidesReady(bool running, std::span<const TSlideSpan> slides, double time, size_t capacity) {
    if (running) return true;
    if (slides.empty() || slides.size() != capacity) return false;
    // Only the first span's start and the last span's visible end bound the window.
    return slides.front().start + slides.front().effect <= time && time <= slides.back().visible_end;
}

bool CanDrawNow(bool running, std::span<const TSlideSpan> slides, double time, size_t capacity) {
    if (running) return true;
    switch (slides.size()) {
        case 1:
            // One slide draws from the end of its incoming transition up to its end.
            return slides[0].start + slides[0].effect <= time && time <= slides[0].end;
        case 2:
            return Shows(slides[0], time) && slides[1].start <= time && time <= slides[1].end;
        case 3:
            return AreSlidesReady(running, slides, time, capacity);
        default:
            return false;
    }
}

TDrawDecision DecideDraw(bool have_slides, bool can_draw_now, uint32_t state) {
    TDrawDecision d;
    const bool refresh = (state & kDrawRedrawNeeded) != 0;
    if (have_slides) {
        if (can_draw_now) {
            d.draw = true;
            // Without slides nothing is drawn, even when a redraw is asked.
            d.forced = refresh || (state & kDrawDeviceWasLost) != 0;
        } else if (refresh) {
            // Slides that cannot cover the time, with a redraw asked: only clear to the
            // background.
            d.draw = d.forced = d.clear_only = true;
        }
    }
    return d;
}

TFrameSlides ChooseFrameSlides(std::span<const TSlideSpan> slides, std::span<const bool> has_transition,
                               double time) {
    TFrameSlides f;
    for (size_t a = slides.size(); a-- > 0;) {
        // Walks from the newest slide back. With starts 0, 1000, 2000 at time 1000, slide 0 is
        // chosen.
        if (slides[a].start > time) continue;
        // At a boundary the earlier slide wins: a show that stands at a slide's end (a
        // barrier) keeps that slide on screen until the user goes on.
        if (a > 0 && slides[a].start == time && slides[a - 1].start < time) continue;
        f.any = true;
        f.first = f.last = a;
        const bool filtered = a < has_transition.size() && has_transition[a];
        if (a > 0 && filtered && slides[a - 1].start <= time && time <= slides[a - 1].visible_end)
            f.first = a - 1;
        return f;
    }
    return f;
}

}  // namespace kv
