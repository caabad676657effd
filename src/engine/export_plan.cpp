#include "engine/export_plan.h"

#include <algorithm>
#include <cmath>

#include "engine/barriers.h"

namespace kv {

TExportPlan::TExportPlan(const TShowTimeline& timeline, double from, double to, double barrier_hold,
                         int32_t rate_num, int32_t rate_den)
    : from_(from), to_(to), rate_num_(std::max(rate_num, 1)), rate_den_(std::max(rate_den, 1)) {
    // Every barrier before the end holds; a loop barrier's loop has already played once
    // when the show reaches it, so it is passed over.
    TBarrier previous;
    double t = from;
    for (int32_t guard = 0; guard <= timeline.SlideCount(); ++guard) {
        const TBarrier b = FindBarrier(&timeline, true, t, previous);
        if (!b.found || !(b.time < to)) break;
        if (!(b.loop > 0) && barrier_hold > 0) holds_.push_back({b.time, barrier_hold});
        previous = b;
        t = b.time;
    }
    duration_ = to - from;
    for (const THold& h : holds_) duration_ += h.length;
    // Frames start at n * den / num seconds; the ones that start before the end are written.
    const double exact = duration_ * rate_num_ / (1000.0 * rate_den_);
    frames_ = std::max<int64_t>(1, int64_t(std::ceil(exact - 1e-9)));
}

double TExportPlan::FileTime(int64_t n) const {
    return double(n) * 1000.0 * rate_den_ / rate_num_;
}

double TExportPlan::ShowTimeAt(double file_ms) const {
    double t = from_ + file_ms;
    for (const THold& h : holds_) {
        if (t <= h.at) break;
        if (t < h.at + h.length) return h.at;
        t -= h.length;
    }
    return std::min(t, to_);
}

int64_t TExportPlan::SoundFramesThrough(int64_t n) const {
    const double end_ms = n + 1 >= frames_ ? duration_ : FileTime(n + 1);
    return int64_t(std::llround(end_ms * 44.1));
}

}  // namespace kv
