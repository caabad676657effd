#pragma once
// TIndexCursor: which slides the loader keeps around a show time. It remembers where the
// last search ended, so the steady advance of the clock costs a step or two.

#include <cstdint>

#include "engine/show_timeline.h"

namespace kv {

struct TIndexRange {
    int32_t first = 0;
    int32_t last = 0;  // first, or first + 1 while the next slide's transition shows both
};

class TIndexCursor {
public:
    // Compares whole ms (each side rounded to nearest, ties to even). A repeating show is
    // crossed a cycle at a time, and no search walks more than a few cycles' worth of
    // slides, so a show whose slides all last 0 ms cannot hold the loader.
    TIndexRange IndexRangeAt(const TShowTimeline& timeline, double t);
    int32_t Cursor() const { return cursor_; }

private:
    int32_t cursor_ = 0;
};

}  // namespace kv
