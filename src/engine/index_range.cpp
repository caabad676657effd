/*
 * Finds the slides at a show time by moving a remembered cursor: a repeating show first jumps
 * whole cycles to within one cycle of the time, then the cursor walks slide by slide under a step
 * cap. The next slide is added while the time lies in its span.
 */
#include "engine/index_range.h"

#include <algorithm>
#include <cmath>

#include "engine/barriers.h"

namespace kv {

namespace {

double RoundMs(double x) {
    return std::nearbyint(x);
}

}  // namespace

TIndexRange TIndexCursor::IndexRangeAt(const TShowTimeline& timeline, double t) {
    // NaN counts as 0.
    t = std::isnan(t) ? 0 : RoundMs(t);
    const int32_t count = timeline.SlideCount();
    const double duration = timeline.Duration();
    // Cycles of a repeating show of length 0 would never end: keep to the first.
    const bool cycles = timeline.Repeats() && count > 0 && duration > 0;
    // Repeating indices stop one below the search limit, so cursor_ + 1 stays a valid index.
    const int32_t top = cycles ? kLastSearchIndex - 1 : std::max(count, 0);
    cursor_ = std::clamp(cursor_, -1, top);
    auto visible_end = [&](int32_t i) { return RoundMs(timeline.Timing(i).visible_end); };

    if (cycles) {
        // Whole cycles at once, to within one cycle of the time.
        const double target = std::clamp(std::floor(t / duration), 0.0, double(top / count));
        const int64_t at = cursor_ < 0 ? 0 : cursor_ / count;
        int64_t jump = 0;
        if (at > target + 1) jump = int64_t(target) + 1 - at;
        if (at + 1 < target) jump = int64_t(target) - 1 - at;
        cursor_ = int32_t(std::clamp<int64_t>(cursor_ + jump * count, -1, top));
    }
    // Ten slides allow 44 steps, ending walks over zero-length slides.
    const int64_t limit = 4 * int64_t(std::max(count, 1)) + 4;
    int64_t steps = 0;
    while (cursor_ > -1 && t < visible_end(cursor_ - 1) && steps++ < limit) --cursor_;
    while (cursor_ < top && visible_end(cursor_) < t && steps++ < limit) ++cursor_;

    TIndexRange range{cursor_, cursor_};
    if (cursor_ < kLastSearchIndex) {
        const TSlideSpan next = timeline.Timing(cursor_ + 1);
        if (t >= RoundMs(next.start) && t <= RoundMs(next.visible_end)) range.last = cursor_ + 1;
    }
    return range;
}

}  // namespace kv
