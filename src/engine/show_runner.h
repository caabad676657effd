#pragma once
// TShowRunner: the show-time half of the engine's main loop. Each pass it decides whether
// the show runs or stands, reads the show clock, stops at barriers or loops back, holds a
// show that ends at its duration, fires timed actions and produces the position reports.
// It draws nothing and builds no slides: the engine gives it the timings of the slides the
// loader has cached and the draw controller's state, and carries out what it returns
// (posting the notifications, drawing the frame, performing the action).
//
// Engine thread only, except StoppedAtBarrier and ClearStoppedAtBarrier (any thread).

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/barriers.h"
#include "engine/event_data.h"
#include "engine/loop_rules.h"
#include "engine/show_clock.h"
#include "engine/show_timeline.h"
#include "engine/timing.h"

namespace kv {

// What the engine knows at the start of a pass.
struct TPassInputs {
    bool paused = false;
    bool pausing_dialog = false;         // the overlay holds a dialog that pauses the show
    bool pause_when_inactive = false;    // the show's option
    bool hold = false;                   // stand this pass (the device was just restored)
    uint32_t draw_state = 0;             // TDrawState flags of the draw controller
    std::span<const TSlideSpan> slides;  // the cached slides, oldest first
};

// What the engine does after the pass.
struct TPassResult {
    double time = 0;                          // the show time of this pass: draw at it
    bool barrier_hit = false;                 // the clock reached a barrier this pass
    std::optional<std::string> timed_action;  // run this command (action type 10)
    TDrawDecision draw;
    std::vector<TKvlEventData> notifications;  // post these, in order
};

class TShowRunner {
public:
    struct THooks {
        // Before the clock starts (prepare the cached slides for drawing).
        std::function<void()> before_run;
        // After the clock stopped (the engine may replace the player now).
        std::function<void()> after_halt;
        // The process-wide load-throttle mode; default: package/load_throttle.h.
        std::function<void(int mode)> set_load_mode;
    };

    explicit TShowRunner(TRef<TTiming> timing, THooks hooks = {});

    // The open show's timeline (null: no show) and whether barriers stop it.
    void SetTimeline(const TShowTimeline* timeline);
    void SetBarriersEnabled(bool enabled) { barriers_enabled_ = enabled; }

    TShowClock& Clock() { return clock_; }
    const TShowClock& Clock() const { return clock_; }
    bool Running() const { return clock_.Running(); }
    double Current() const { return timing_->Current(); }
    int32_t RequestId() const { return request_id_; }
    const TBarrier& Barrier() const { return barrier_; }
    const TTimedAction& NextAction() const { return next_action_; }

    // A new open: the end may be reported again.
    void BeginOpen() { end_reported_ = false; }
    // Stand at a time (an open while paused, a position request): searches the next
    // barrier and timed action from there and reports the position at the next pass.
    void Seek(double time, int32_t request_id);
    // Answers a request without moving (an open that failed leaves the show where it is):
    // the reports carry its id from the next pass on.
    void AdoptRequest(int32_t request_id) {
        request_id_ = request_id;
        reporter_.Reset();
    }
    // Standing: brings the player to the current time and barrier now, so that it prepares
    // the music while the slides are still being built.
    void PrepareMusic() {
        if (!clock_.Running()) clock_.IsMusicReady(timing_->Current(), barrier_.time);
    }
    // Stops the clock (no effect when standing); reason goes to the log.
    void Halt(const char* reason);

    TPassResult Pass(const TPassInputs& in);

    bool StoppedAtBarrier() const { return stopped_at_barrier_.load(std::memory_order_acquire); }
    void ClearStoppedAtBarrier() { stopped_at_barrier_.store(false, std::memory_order_release); }

private:
    void SetActive(bool active);
    bool CheckEnd(TPassResult& result);
    void Report(TPassResult& result, int64_t time, int64_t duration, bool ended);

    TRef<TTiming> timing_;
    THooks hooks_;
    const TShowTimeline* timeline_ = nullptr;
    bool barriers_enabled_ = true;
    TShowClock clock_;
    TBarrier barrier_;
    TTimedAction next_action_;
    std::atomic<bool> stopped_at_barrier_{false};
    bool end_reported_ = false;
    TPositionReporter reporter_;
    int32_t request_id_ = 0;
};

}  // namespace kv
