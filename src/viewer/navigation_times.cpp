#include "viewer/navigation_times.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/kvl_source.h"
#include "model/timeline.h"

namespace kv {

namespace {

constexpr int32_t kMaxIndex = std::numeric_limits<int32_t>::max();

// Rounded to the nearest, halves to even (the default rounding mode), inside int32.
int32_t RoundTime(double t) {
    if (std::isnan(t)) return 0;
    const double r = std::nearbyint(t);
    if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

int32_t PlusMs(int32_t t, int64_t ms) {
    return int32_t(std::clamp<int64_t>(int64_t(t) + ms, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

bool IsEndPosition(const TNavigationShow& show, int64_t index) {
    return !show.repeats && index == show.timeline.Count();
}

// Start and incoming transition of an index; the end position starts at the show's end
// and has no transition (nothing comes after it).
void StartAndEffect(const TNavigationShow& show, int64_t index, double& start, double& effect) {
    if (IsEndPosition(show, index)) {
        start = show.timeline.Duration();
        effect = 0;
        return;
    }
    const TSlideTiming t = show.timeline.Timing(int32_t(index));
    start = t.start;
    effect = t.effect;
}

// The rounded moment the slide's incoming transition has completed.
int32_t FullyShown(const TNavigationShow& show, int32_t index) {
    const TSlideTiming t = show.timeline.Timing(index);
    return RoundTime(t.start + t.effect);
}

}  // namespace

TNavigationShow TNavigationShow::Of(const TKvlSource& source) {
    return {source.Timeline(), source.RepeatMode() == TRepeatMode::kRepeat};
}

int32_t SlideIndexAt(const TNavigationShow& show, double t) {
    return show.timeline.SlideAt(t);
}

int32_t SlideStartTime(const TNavigationShow& show, int64_t index) {
    const int32_t count = show.timeline.Count();
    if (count == 0) return 0;
    index = std::clamp<int64_t>(index, 0, show.repeats ? kMaxIndex : count);
    double start = 0, effect = 0;
    StartAndEffect(show, index, start, effect);
    const int32_t c = RoundTime(start);
    return effect == 0 && !IsEndPosition(show, index) ? PlusMs(c, 1) : c;
}

int32_t NextSlideTime(const TNavigationShow& show, double t, bool paused) {
    const int32_t count = show.timeline.Count();
    if (count == 0) return 0;
    // A repeating show has no last index; kMaxIndex only keeps the count from overflowing.
    const int64_t last = show.repeats ? kMaxIndex : count - 1;
    int64_t i = std::min<int64_t>(SlideIndexAt(show, t), last);
    double start = 0, effect = 0;
    int32_t c = 0;
    do {
        ++i;
        StartAndEffect(show, i, start, effect);
        c = RoundTime(start);
    } while (!(c > t) && i < last);
    if (effect != 0 || IsEndPosition(show, i)) return paused ? PlusMs(c, RoundTime(effect)) : c;
    return PlusMs(c, 1);
}

int32_t PrevSlideTime(const TNavigationShow& show, double t) {
    if (show.timeline.Count() == 0) return 0;
    int32_t b = SlideIndexAt(show, t);
    // Before the first slide (and at time 0) there is nothing earlier to go to.
    if (b < 0) return 0;
    if (t < show.timeline.Timing(b).end) {
        if (b < 2) return 0;
        --b;
    }
    const int32_t r = FullyShown(show, b);
    if (t - r >= 500) return r;
    // Slide b was too short to be worth returning to: the one before it.
    return b <= 1 ? 0 : FullyShown(show, b - 1);
}

int32_t FindSlideByName(const TKvlSource& source, std::string_view name) {
    for (int32_t i = 0; i < source.SlideCount(); ++i)
        if (source.SlideId(i) == name) return i;
    return -1;
}

}  // namespace kv
