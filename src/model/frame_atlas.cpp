/*
 * Maps slide-local time to a frame of a grid animation. The constructor normalises the grid and
 * frame count, and turns the comma-separated interval list into running sums. Interval and
 * PrefixEnd read those sums; past the written list they repeat the last interval, or 100 ms when
 * there is no list. FrameAt finds the run first and then the frame within it.
 */
#include "model/frame_atlas.h"

#include <algorithm>
#include <cmath>

#include "config/ini_value.h"

namespace kv {

namespace {

constexpr double kDefaultInterval = 100;

// Intervals of 0 or less (and broken numbers) would never move time on: they last 1 ms.
double SaneInterval(double v) {
    return std::isfinite(v) && v >= 1 ? v : 1;
}

}  // namespace

TFrameAtlas::TFrameAtlas(int32_t columns, int32_t rows, int32_t count, int32_t repeats, double offset,
                         std::string_view intervals)
    : columns_(std::max(columns, 0)), rows_(std::max(rows, 0)), repeats_(std::max(repeats, 0)),
      offset_(std::isfinite(offset) ? offset : 0) {
    // A grid without cells or a count of 0 shows the first cell only.
    if (columns_ <= 0 || rows_ <= 0 || count <= 0) {
        columns_ = std::max(columns_, 1);
        rows_ = std::max(rows_, 1);
        frames_ = 0;
    } else {
        // Frames beyond the grid's cells are dropped: a 4 x 2 grid with count 10 has 8 frames.
        frames_ = std::min<int64_t>(count, int64_t(columns_) * rows_);
    }
    double sum = 0;
    size_t start = 0;
    // An empty list writes no sums, so every frame then lasts 100 ms.
    while (start <= intervals.size() && !intervals.empty() && prefix_.size() < kMaxIntervals) {
        size_t comma = intervals.find(',', start);
        std::string_view item = intervals.substr(start, comma == std::string_view::npos ? comma : comma - start);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        // Items that do not parse count as 100 ms. For example, "100,50" gives the sums 100 and
        // 150.
        sum += SaneInterval(ParseIniReal(item).value_or(kDefaultInterval));
        prefix_.push_back(sum);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

double TFrameAtlas::Interval(int64_t frame) const {
    if (prefix_.empty()) return kDefaultInterval;
    const size_t i = size_t(std::min<int64_t>(frame, int64_t(prefix_.size()) - 1));
    return i == 0 ? prefix_[0] : prefix_[i] - prefix_[i - 1];
}

double TFrameAtlas::PrefixEnd(int64_t frame) const {
    if (frame < 0) return 0;
    if (prefix_.empty()) return double(frame + 1) * kDefaultInterval;
    const int64_t written = int64_t(prefix_.size());
    if (frame < written) return prefix_[size_t(frame)];
    // With sums 100 and 150, frame 3 ends at 150 + 2 * 50 = 250.
    return prefix_.back() + double(frame - written + 1) * Interval(written - 1);
}

int64_t TFrameAtlas::FrameAt(double time) const {
    if (!IsAnimated() || !std::isfinite(time)) return 0;
    const double t = std::max(0.0, time - offset_);
    const double cycle = CycleLength();
    // Frame i shows while end(i-1) < t <= end(i); run k (from 0) covers (k * cycle, (k+1) * cycle].
    if (t <= 0 || !(cycle > 0)) return 0;
    // A run's end belongs to that run: t equal to the cycle length is run 0, not run 1.
    const double run = std::ceil(t / cycle) - 1;
    // After the last allowed run, the final frame stays shown.
    if (repeats_ > 0 && run >= repeats_) return frames_ - 1;
    const double r = std::min(t - std::max(run, 0.0) * cycle, cycle);
    // The first frame whose end is not before r.
    const int64_t written = int64_t(prefix_.size());
    if (written > 0 && r <= prefix_.back()) {
        auto it = std::lower_bound(prefix_.begin(), prefix_.end(), r);
        // The min covers a written interval list that is longer than the frame count.
        return std::min<int64_t>(it - prefix_.begin(), frames_ - 1);
    }
    const double base = written > 0 ? prefix_.back() : 0;
    const double step = written > 0 ? Interval(written - 1) : kDefaultInterval;
    // Worked example: sums 100 and 150, a cycle of 250 and t = 700 give run 2 and r = 200. So i =
    // 2 + 1 - 1 = 2, the frame ending at 200.
    const int64_t i = written + int64_t(std::ceil((r - base) / step)) - 1;
    return std::clamp<int64_t>(i, 0, frames_ - 1);
}

}  // namespace kv
