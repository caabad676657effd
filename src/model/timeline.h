#pragma once
// The slide timeline of a show: when each slide starts and ends, how long its incoming
// transition lasts and until when it stays visible, and the look-ups by index and by time.
// Pure arithmetic over the per-slide records; the show source builds it from the project.
//
// Indices count on past the last slide: index k >= count is slide k mod count in cycle
// k div count, shifted by whole show durations. Index -1 is the blank before the first
// slide; lower indices lie further in the past.

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

struct TSlideTiming {
    double start = 0;        // ms
    double end = 0;          // ms; also the next slide's start
    double effect = 0;       // duration of this slide's incoming transition, <= end - start
    double next_effect = 0;  // duration of the next slide's incoming transition
    double visible_end = 0;  // end + next_effect
};

// Where fixed records of the blank slides lie.
inline constexpr double kBlankSlideStart = -1073741823.0;
inline constexpr double kFarPastStart = -2147483647.0;
// A still show's indices past its slides start here, so forward searches stop.
inline constexpr double kFarFuture = 1073741823.0;

class TSlideTimeline {
public:
    TSlideTimeline() = default;
    // ends[i] is the end of slide i, effects[i] the duration of its incoming transition
    // (negative and non-finite values count as 0). Raises the open error "Incorrect time"
    // when an end is below the one before it (or is not a finite number). A show without
    // slides or of duration 0 is a still show: it does not repeat (cycles of length 0 would
    // never end), and its indices past the slides lie far in the future.
    TSlideTimeline(const std::vector<double>& ends, const std::vector<double>& effects, bool repeat);

    int32_t Count() const { return int32_t(records_.size()); }
    double Duration() const { return duration_; }
    // Whether the show loops (false for a still show, whatever was asked).
    bool Repeats() const { return repeat_; }
    // No slides, or duration 0.
    bool IsStill() const { return still_; }

    // The record of any index, and the cycle it lies in (0 for indices below the count).
    TSlideTiming Timing(int32_t index, int32_t* cycle = nullptr) const;
    // The first index from -1 upward whose start <= t <= end: at a boundary the earlier
    // slide wins; negative (and non-number) times give -1. In a still show a time past the
    // end gives the last slide.
    int32_t SlideAt(double t) const;

private:
    std::vector<TSlideTiming> records_;
    double duration_ = 0;
    bool repeat_ = false;
    bool still_ = false;
};

}  // namespace kv
