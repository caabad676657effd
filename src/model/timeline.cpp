#include "model/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/exceptions.h"

namespace kv {

namespace {

double NonNegative(double v) {
    return std::isfinite(v) && v > 0 ? v : 0;
}

}  // namespace

TSlideTimeline::TSlideTimeline(const std::vector<double>& ends, const std::vector<double>& effects,
                               bool repeat) {
    const size_t count = ends.size();
    records_.resize(count);
    double previous = 0;
    for (size_t i = 0; i < count; ++i) {
        const double end = ends[i];
        if (!std::isfinite(end) || end < previous) throw TCommonException("Incorrect time");
        TSlideTiming& r = records_[i];
        r.start = previous;
        r.end = end;
        // A transition cannot outlast its slide.
        r.effect = std::min(i < effects.size() ? NonNegative(effects[i]) : 0.0, end - previous);
        previous = end;
    }
    duration_ = count ? records_.back().end : 0;
    still_ = count == 0 || duration_ <= 0;
    repeat_ = repeat && !still_;
    for (size_t i = 0; i < count; ++i) {
        TSlideTiming& r = records_[i];
        // The next slide's transition as it will be drawn, that is after its clipping.
        if (i + 1 < count)
            r.next_effect = records_[i + 1].effect;
        else
            r.next_effect = repeat_ ? records_[0].effect : 0;
        r.visible_end = r.end + r.next_effect;
    }
}

TSlideTiming TSlideTimeline::Timing(int32_t index, int32_t* cycle) const {
    if (cycle) *cycle = 0;
    TSlideTiming r;
    if (index == -1) {
        r.start = kBlankSlideStart;
        r.end = 0;
        // The blank stays visible until the first transition has completed.
        r.visible_end = records_.empty() ? 0 : records_[0].effect;
        return r;
    }
    if (index < -1) {
        r.start = kFarPastStart;
        r.end = r.visible_end = kBlankSlideStart;
        return r;
    }
    const int32_t count = Count();
    if (index < count) return records_[size_t(index)];
    if (cycle && count) *cycle = index / count;
    if (still_) {
        r.start = r.end = r.visible_end = kFarFuture;
        return r;
    }
    r = records_[size_t(index % count)];
    const double shift = double(index / count) * duration_;
    r.start += shift;
    r.end += shift;
    r.visible_end += shift;
    return r;
}

int32_t TSlideTimeline::SlideAt(double t) const {
    // Slide -1 ends at 0, so it also wins at time 0.
    if (!(t > 0) || records_.empty()) return -1;
    const int32_t count = Count();
    if (still_) return count - 1;
    int64_t cycle = 0;
    double local = t;
    if (t > duration_) {
        const double cycles = std::floor(t / duration_);
        if (cycles >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
        cycle = int64_t(cycles);
        local = t - double(cycle) * duration_;
        // On a cycle boundary the last slide of the earlier cycle wins.
        if (local <= 0) {
            --cycle;
            local = duration_;
        }
    }
    // Ends never decrease, so the first slide ending at or after the time holds it.
    auto it = std::lower_bound(records_.begin(), records_.end(), local,
                               [](const TSlideTiming& r, double v) { return r.end < v; });
    const int64_t slide = std::min<int64_t>(it - records_.begin(), count - 1);
    const int64_t index = cycle * count + slide;
    return int32_t(std::min<int64_t>(index, std::numeric_limits<int32_t>::max()));
}

}  // namespace kv
