#pragma once
// Where the show stands next: barriers (slides that pause or loop at their end) and timed
// actions (slides that run a command as they start), searched forward from a show time.

#include <cstdint>
#include <string>

#include "engine/show_timeline.h"

namespace kv {

// "Never": beyond any show time (the largest single-precision value).
inline constexpr double kNeverTime = 3.4E38;
// The highest index a search of a repeating show reaches.
inline constexpr int32_t kLastSearchIndex = 0x7FFFFFFE;

struct TBarrier {
    bool found = false;
    int32_t index = 0;
    double time = kNeverTime;
    double loop = 0;  // > 0: jump back by this much at the barrier; 0: stop there
};

struct TTimedAction {
    int32_t index = kLastSearchIndex;
    double time = kNeverTime;
    std::string text;
};

// The first barrier after from. Searching again from the barrier just stopped at
// (previous.time) starts at that barrier's slide and passes over it. Without barriers
// (disabled, no show) nothing is found and the time is never.
TBarrier FindBarrier(const TShowTimeline* timeline, bool enabled, double from, const TBarrier& previous);

// The first slide start (+1 ms) after from that runs a command; searching again from the
// previous action's time starts at the slide after it.
TTimedAction FindNextTimedAction(const TShowTimeline* timeline, bool enabled, double from,
                                 const TTimedAction& previous);

// What reaching a barrier does to the time the clock has just given.
struct TBarrierStep {
    bool hit = false;      // the barrier was reached: the clock must stop
    bool stopped = false;  // a pause: the show stands at the barrier until the user goes on
    double current = 0;    // the show time from now on
};
// A loop jumps back by whole loop lengths until the time lies before the barrier again.
TBarrierStep ApplyBarrier(bool running, const TBarrier& barrier, double new_time);

}  // namespace kv
