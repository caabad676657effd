#pragma once
// The decisions of the engine's main loop that need no slides: whether the show should run,
// when it has ended, when to report the position, how long to sleep, whether the slides
// around the time are ready and a frame may be drawn, and what to draw.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/show_timeline.h"

namespace kv {

// A show time as whole ms: truncated, saturated at the 64-bit limits, 0 for non-numbers.
int64_t TruncMs(double ms);

// Running wanted? music_ready is asked only when everything else allows running (asking
// brings the player to the current time).
struct TRunInputs {
    bool paused = false;
    bool stopped_at_barrier = false;
    bool pausing_dialog = false;  // the overlay shows a dialog that pauses the show
    bool slides_ready = false;
    bool has_source = false;
    bool pause_when_inactive = false;
    bool window_active = true;
    bool ended = false;  // the show passed its end (and does not repeat)
};
template <class MusicReady>
bool WantRunning(const TRunInputs& in, MusicReady&& music_ready) {
    bool wanted = false;
    if (!in.paused && !in.stopped_at_barrier && !in.pausing_dialog && in.slides_ready) wanted = music_ready();
    if (!in.has_source || (in.pause_when_inactive && !in.window_active)) wanted = false;
    if (in.ended) wanted = false;
    return wanted;
}

// End of a show that does not repeat: past its duration the time is held at the duration,
// and the end is reported once per open.
struct TEndCheck {
    bool passed = false;  // the end was passed
    bool report = false;  // report the end now (first time since the open)
    double current = 0;   // the time to use
};
TEndCheck CheckEnd(bool repeats, double duration, double current, bool& end_reported);

// Position reports whenever the time moved by more than 20 ms since the last one.
class TPositionReporter {
public:
    static constexpr double kStep = 20.0;
    // After an open or a seek: the next check reports.
    void Reset() { last_ = kNotYet; }
    // The whole-ms time to report now, if one is due.
    std::optional<int64_t> Due(double current);

private:
    static constexpr int64_t kNotYet = INT64_MIN + 1;
    int64_t last_ = kNotYet;
};

// Sleep after a pass of the loop: 3 ms after a pass of at most 16 ms, else 1 ms.
int PassSleepMs(uint64_t pass_ms);

// Load-throttle modes the engine sets: decoders yield while the show runs, are left alone
// while it stands, and give up when the loader is being closed.
inline constexpr int kLoadModeStanding = 0;
inline constexpr int kLoadModeRunning = 2;
inline constexpr int kLoadModeAbort = 3;
inline int LoadModeFor(bool running) {
    return running ? kLoadModeRunning : kLoadModeStanding;
}

// The slide cache the engine wants filled before it starts: this many containers.
inline constexpr size_t kSlideCacheCapacity = 3;

// Standing: the cache is full and the time lies between the end of the first slide's
// incoming transition and the last slide's visible end. Running: always.
bool AreSlidesReady(bool running, std::span<const TSlideSpan> slides, double time,
                    size_t capacity = kSlideCacheCapacity);
// Whether the cached slides cover the time well enough to draw a frame.
bool CanDrawNow(bool running, std::span<const TSlideSpan> slides, double time,
                size_t capacity = kSlideCacheCapacity);

// Flags of the draw controller's state.
enum TDrawState : uint32_t {
    kDrawDeviceReady = 1,
    kDrawDeviceWasLost = 2,
    kDrawRedrawNeeded = 4,
    kDrawWindowActive = 8,
};

// What to draw this pass.
struct TDrawDecision {
    bool draw = false;
    bool forced = false;      // draw even when nothing changed
    bool clear_only = false;  // draw with no slides: clears to the background
};
TDrawDecision DecideDraw(bool have_slides, bool can_draw_now, uint32_t state);

// Which of the cached slides make the frame at a time: the newest that has started, and
// the one before it while the transition into the newest still shows it. At the boundary
// itself the earlier slide wins.
struct TFrameSlides {
    bool any = false;
    size_t first = 0;  // the outgoing slide during a transition, else == last
    size_t last = 0;
};
// has_transition[i]: container i carries a transition filter.
TFrameSlides ChooseFrameSlides(std::span<const TSlideSpan> slides, std::span<const bool> has_transition,
                               double time);

}  // namespace kv
