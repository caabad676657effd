#pragma once
// The show times behind the navigation actions: where "go to slide", "next slide" and
// "previous slide" seek to, computed from the slide timeline. Times here are whole
// milliseconds as the viewer holds them; timeline times are rounded to the nearest
// (halves to even) and kept inside the 32-bit range.

#include <cstdint>
#include <string_view>

namespace kv {

class TSlideTimeline;
class TKvlSource;

// The timeline and how the show ends, which together decide the navigation times.
struct TNavigationShow {
    const TSlideTimeline& timeline;
    // True when the show starts over after its last slide; otherwise the index equal to
    // the slide count is the end position (the moment the show ends).
    bool repeats;

    static TNavigationShow Of(const TKvlSource& source);
};

// Where "go to slide" seeks for slide index i (counting from 0): its start, 1 ms later
// when it has no transition (so that the slide itself is shown, not the end of the one
// before). Indices below 0 count as 0; in a show that does not repeat, indices past the
// end count as the end position.
int32_t SlideStartTime(const TNavigationShow& show, int64_t index);

// Where "next slide" seeks from show time t: the start of the first later slide (its
// transition already played when paused, so the slide stands fully shown), or the end
// position from the last slide of a show that does not repeat.
int32_t NextSlideTime(const TNavigationShow& show, double t, bool paused);

// Where "previous slide" seeks from show time t: the moment the slide before the current
// one is fully shown; from exactly the end of a slide, the moment that slide is fully
// shown. Near the start, 0.
int32_t PrevSlideTime(const TNavigationShow& show, double t);

// The first slide whose name equals the text exactly, or -1.
int32_t FindSlideByName(const TKvlSource& source, std::string_view name);

// The slide index of show time t (-1 before the first slide).
int32_t SlideIndexAt(const TNavigationShow& show, double t);

}  // namespace kv
