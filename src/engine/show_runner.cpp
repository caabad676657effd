#include "engine/show_runner.h"

#include <cmath>
#include <utility>

#include "engine/engine_codes.h"
#include "foundation/log.h"
#include "package/load_throttle.h"

namespace kv {

TShowRunner::TShowRunner(TRef<TTiming> timing, THooks hooks)
    : timing_(std::move(timing)), hooks_(std::move(hooks)) {
    if (!hooks_.set_load_mode) hooks_.set_load_mode = SetLoadThrottleMode;
}

void TShowRunner::SetTimeline(const TShowTimeline* timeline) {
    timeline_ = timeline;
}

void TShowRunner::Seek(double time, int32_t request_id) {
    SetActive(false);
    clock_.Hold(time);
    timing_->SetCurrent(time);
    reporter_.Reset();
    next_action_ = FindNextTimedAction(timeline_, barriers_enabled_, time, next_action_);
    barrier_ = FindBarrier(timeline_, barriers_enabled_, time, barrier_);
    ClearStoppedAtBarrier();
    request_id_ = request_id;
}

void TShowRunner::Halt(const char* reason) {
    if (clock_.Running()) LogMessage(std::string("TKvlEngine.MainLoop: SetActive(False) - ") + reason);
    SetActive(false);
}

void TShowRunner::SetActive(bool active) {
    if (active == clock_.Running()) return;
    if (!active) {
        clock_.Halt(timing_->Current());
        hooks_.set_load_mode(LoadModeFor(false));
        if (hooks_.after_halt) hooks_.after_halt();
        return;
    }
    if (hooks_.before_run) hooks_.before_run();
    clock_.Run(barrier_.time);
    hooks_.set_load_mode(LoadModeFor(clock_.Running()));
}

void TShowRunner::Report(TPassResult& result, int64_t time, int64_t duration, bool ended) {
    result.notifications.push_back(
        TKvlEventData{kNotifyPosition, {request_id_, time, duration, ended ? 1 : 0}, {}, {}});
}

bool TShowRunner::CheckEnd(TPassResult& result) {
    if (!timeline_) return false;
    const double duration = timeline_->Duration();
    double current = timing_->Current();
    // The player halts at the show's end (its barrier when no slide stops earlier), so a
    // running clock reaches the duration but never passes it: reaching it is the end.
    if (clock_.Running() && !timeline_->Repeats() && current >= duration) current = std::nextafter(duration, INFINITY);
    TEndCheck end = ::kv::CheckEnd(timeline_->Repeats(), duration, current, end_reported_);
    if (!end.passed) return false;
    timing_->SetCurrent(end.current);
    if (end.report) Report(result, TruncMs(duration), TruncMs(duration), true);
    return true;
}

TPassResult TShowRunner::Pass(const TPassInputs& in) {
    TPassResult result;
    uint32_t state = in.draw_state;

    // Run or stand.
    TRunInputs run;
    run.paused = in.paused;
    run.stopped_at_barrier = StoppedAtBarrier();
    run.pausing_dialog = in.pausing_dialog;
    run.slides_ready = AreSlidesReady(clock_.Running(), in.slides, timing_->Current());
    run.has_source = timeline_ != nullptr;
    run.pause_when_inactive = in.pause_when_inactive;
    run.window_active = (state & kDrawWindowActive) != 0;
    // A show that ends stands at its end once that was reported; only a seek moves it on.
    if (clock_.Running()) run.ended = CheckEnd(result);
    if (timeline_ && !timeline_->Repeats() && end_reported_ && timing_->Current() >= timeline_->Duration())
        run.ended = true;
    bool wanted = WantRunning(run, [&] { return clock_.IsMusicReady(timing_->Current(), barrier_.time); });
    if (in.hold) wanted = false;
    if (!wanted) {
        if (clock_.Running()) {
            LogMessage(in.hold ? "TKvlEngine.MainLoop: SetActive(False) - Stop by Reinited"
                               : "TKvlEngine.MainLoop: SetActive(False) - Stop by not NewActive");
            state |= kDrawRedrawNeeded;
        }
        SetActive(false);
    } else if (!clock_.Running()) {
        LogMessage("TKvlEngine.MainLoop: SetActive(True) - Start by NewActive");
        SetActive(true);
    }

    // The time of this pass.
    const double t = clock_.GetTime();
    timing_->SetNew(t);
    const TBarrierStep step = ApplyBarrier(clock_.Running(), barrier_, t);
    if (step.hit) {
        LogMessage("TKvlEngine.MainLoop: SetActive(False) - Stop by Barrier");
        SetActive(false);
        result.barrier_hit = true;
        if (step.stopped) {
            stopped_at_barrier_.store(true, std::memory_order_release);
            // The search from the barrier passes over it: the same barrier never holds twice.
            barrier_ = FindBarrier(timeline_, barriers_enabled_, step.current, barrier_);
        }
        timing_->SetCurrent(step.current);
        clock_.Hold(step.current);
        // Where the show stands (or jumped back to) is reported, however close to the last report.
        reporter_.Reset();
        if (clock_.Player()) clock_.Player()->SetTime(barrier_.time, step.current);
    } else {
        timing_->SetCurrent(t);
    }
    CheckEnd(result);

    // Commands that start with a slide.
    const double now = timing_->Current();
    if (clock_.Running() && now >= next_action_.time) {
        std::string text = next_action_.text;
        next_action_ = FindNextTimedAction(timeline_, barriers_enabled_, next_action_.time, next_action_);
        if (!text.empty()) result.timed_action = std::move(text);
    }

    result.time = now;
    result.draw = DecideDraw(!in.slides.empty(), CanDrawNow(clock_.Running(), in.slides, now), state);
    // Once the end was reported the show stands there: the end barrier the clock meets in
    // the same pass must not follow it with a report that says the show goes on.
    const bool standing_at_end =
        timeline_ && !timeline_->Repeats() && end_reported_ && now >= timeline_->Duration();
    if (std::optional<int64_t> due = reporter_.Due(now); due && !standing_at_end)
        Report(result, *due, timeline_ ? TruncMs(timeline_->Duration()) : 0, false);
    return result;
}

}  // namespace kv
