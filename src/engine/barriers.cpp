#include "engine/barriers.h"

#include <algorithm>
#include <cmath>

namespace kv {

TBarrier FindBarrier(const TShowTimeline* timeline, bool enabled, double from, const TBarrier& previous) {
    TBarrier none;
    if (!enabled || !timeline) return none;
    const int32_t count = timeline->SlideCount();
    const bool repeats = timeline->Repeats();
    none.index = repeats ? kLastSearchIndex : count - 1;
    none.time = repeats ? kNeverTime : timeline->Duration();
    if (count <= 0) return none;

    int32_t index = from == previous.time ? previous.index : timeline->SlideAt(from);
    index = std::max(index, 0);
    int32_t examined = 0;
    int32_t skipped = 0;
    for (; index <= none.index && examined < count; ++index) {
        const TSlideSpan span = timeline->Timing(index);
        if (span.end <= from) {
            // Slides of length 0 at the search time; a show of them all must not spin.
            if (++skipped > count) break;
            continue;
        }
        ++examined;
        const TSlideEndKind kind = timeline->EndAction(index);
        if (kind == TSlideEndKind::kNone) continue;
        TBarrier found;
        found.found = true;
        found.index = index;
        found.time = span.end;
        if (kind == TSlideEndKind::kLoop) found.loop = std::max(0.0, span.end - span.start - span.effect);
        return found;
    }
    return none;
}

TTimedAction FindNextTimedAction(const TShowTimeline* timeline, bool enabled, double from,
                                 const TTimedAction& previous) {
    TTimedAction none;
    if (!enabled || !timeline) return none;
    const int32_t count = timeline->SlideCount();
    if (count <= 0) return none;
    int32_t index =
        from == previous.time ? std::min(previous.index, kLastSearchIndex - 1) + 1 : timeline->SlideAt(from);
    index = std::max(index, 0);
    // One slide more than a cycle: the slide at the time, already started, has its next
    // start a whole cycle later.
    for (int32_t k = 0; k <= count && index <= kLastSearchIndex; ++k, ++index) {
        std::optional<std::string> command = timeline->StartAction(index);
        if (!command) continue;
        const double time = timeline->Timing(index).start + 1.0;
        if (time > from) return TTimedAction{index, time, std::move(*command)};
    }
    return none;
}

TBarrierStep ApplyBarrier(bool running, const TBarrier& barrier, double new_time) {
    TBarrierStep step;
    step.current = new_time;
    if (!running || !barrier.found || !(new_time >= barrier.time)) return step;
    step.hit = true;
    const double loop = barrier.loop;
    if (!(loop > 0) || !std::isfinite(loop)) {
        step.stopped = true;
        step.current = barrier.time;
        return step;
    }
    // At least one loop back, and as many more as it takes: computed, not counted, so a
    // clock far past the barrier costs nothing.
    double t = new_time - (std::floor((new_time - barrier.time) / loop) + 1.0) * loop;
    while (t >= barrier.time) t -= loop;
    step.current = t;
    return step;
}

}  // namespace kv
