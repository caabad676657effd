/*
 * Every span is derived from the table of cumulative end times. Timing shifts an index of any
 * later cycle by whole durations, treats -1 as the lead-in before the first slide, and puts lower
 * indexes far before zero. SlideAt inverts that mapping. The two action maps are public, so a test
 * fills them directly, keyed by a slide's position within one cycle.
 */
#pragma once
// A slide timeline given as a table, for the engine's tests: slide i ends at ends[i] and
// its incoming transition lasts effects[i]; end and start actions per slide.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/show_timeline.h"

namespace kv::test {

class TableTimeline : public TShowTimeline {
public:
    // The resize pads missing effect durations with 0 and drops extra ones, so effects_ always has
    // one entry per slide.
    TableTimeline(std::vector<double> ends, std::vector<double> effects, bool repeat)
        : ends_(std::move(ends)), effects_(std::move(effects)), repeat_(repeat) {
        effects_.resize(ends_.size(), 0.0);
    }
    // Keys are indexes within one cycle, because lookups take the index modulo the slide count.
    std::map<int32_t, TSlideEndKind> end_actions;
    std::map<int32_t, std::string> start_actions;

    int32_t SlideCount() const override { return int32_t(ends_.size()); }
    double Duration() const override { return ends_.empty() ? 0 : ends_.back(); }
    bool Repeats() const override { return repeat_; }

    TSlideSpan Timing(int32_t index) const override {
        const int32_t count = SlideCount();
        TSlideSpan s;
        // These spans lie far before zero and end exactly where the -1 span starts, so no real
        // time maps to them.
        if (index < -1) {
            s.start = -2147483647.0;
            s.end = s.visible_end = -1073741823.0;
            return s;
        }
        if (index == -1) {
            s.start = -1073741823.0;
            // The lead-in stays visible through the first slide's incoming effect; with an empty
            // table it is 0.
            s.next_effect = s.visible_end = count ? effects_[0] : 0;
            return s;
        }
        // With ends {1000, 2500, 3000}, index 4 gives i = 1 and shift 3000, so the span is 4000 to
        // 5500.
        const int32_t i = index % count;
        const double shift = double(index / count) * Duration();
        s.start = (i ? ends_[size_t(i - 1)] : 0) + shift;
        s.end = ends_[size_t(i)] + shift;
        s.effect = effects_[size_t(i)];
        // The last slide borrows the first slide's effect only when the table repeats; otherwise
        // it has no following effect.
        s.next_effect = (i + 1 < count || repeat_) ? effects_[size_t((i + 1) % count)] : 0;
        s.visible_end = s.end + s.next_effect;
        return s;
    }

    int32_t SlideAt(double t) const override {
        const int32_t count = SlideCount();
        // Times at or below zero, NaN and empty tables give -1.
        if (!(t > 0) || count == 0) return -1;
        const double d = Duration();
        if (d <= 0) return count - 1;
        // With ends {1000, 2500, 3000}: t = 4000 gives cycle 1, local 1000, index 3; t = 3000
        // gives cycle 0, local 3000, index 2, so an exact end time belongs to the slide that ends
        // there.
        const double cycle = std::ceil(t / d) - 1;
        const double local = t - cycle * d;
        for (int32_t i = 0; i < count; ++i)
            if (local <= ends_[size_t(i)]) return int32_t(cycle) * count + i;
        return int32_t(cycle) * count + count - 1;
    }

    TSlideEndKind EndAction(int32_t index) const override {
        // The modulo lets one map entry act in every cycle.
        auto it = end_actions.find(index % SlideCount());
        return it == end_actions.end() ? TSlideEndKind::kNone : it->second;
    }
    std::optional<std::string> StartAction(int32_t index) const override {
        auto it = start_actions.find(index % SlideCount());
        if (it == start_actions.end()) return std::nullopt;
        return it->second;
    }

private:
    std::vector<double> ends_;
    std::vector<double> effects_;
    bool repeat_;
};

}  // namespace kv::test
