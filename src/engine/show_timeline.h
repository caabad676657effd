#pragma once
// TShowTimeline: what the engine and the loader read of an open show's slide timeline.
// The show source implements it (an adapter over TKvlSource); tests give a table.
//
// Indices count on past the last slide: index k >= count is slide k mod count in cycle
// k div count, its times shifted by whole show durations. Index -1 is the blank before the
// first slide. Implementations are immutable after the open and safe to read from the
// engine and the loader threads at once.

#include <cstdint>
#include <optional>
#include <string>

namespace kv {

struct TSlideSpan {
    double start = 0;        // ms
    double end = 0;          // ms; the next slide's start
    double effect = 0;       // the slide's incoming transition
    double next_effect = 0;  // the next slide's incoming transition
    double visible_end = 0;  // end + next_effect
};

// What the show does at a slide's end.
enum class TSlideEndKind { kNone, kPause, kLoop };

class TShowTimeline {
public:
    virtual ~TShowTimeline() = default;

    virtual int32_t SlideCount() const = 0;
    // One pass of the show (ms).
    virtual double Duration() const = 0;
    // Whether the show starts again after its last slide.
    virtual bool Repeats() const = 0;
    // The record of any index (see above).
    virtual TSlideSpan Timing(int32_t index) const = 0;
    // The first index from -1 upward with start <= t <= end (-1 for t <= 0).
    virtual int32_t SlideAt(double t) const = 0;
    // The action at the end of slide index mod count (index >= 0).
    virtual TSlideEndKind EndAction(int32_t index) const = 0;
    // The command the slide (index mod count, index >= 0) runs as it starts, if any.
    virtual std::optional<std::string> StartAction(int32_t index) const = 0;
};

}  // namespace kv
