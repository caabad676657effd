#pragma once
// TUiTimer: the periodic system timer beneath TMultiTimer. Its ticks are served by the
// message loop of the user-interface thread (TApplication), which sleeps no longer than
// until the next tick is due. Everything here belongs to the user-interface thread.

#include <cstdint>
#include <functional>

#include "foundation/system_timer.h"

namespace kv {

class TUiTimer : public TSystemTimer {
public:
    // Milliseconds of a monotonic clock; TickCount unless a test injects another.
    using Clock = std::function<uint64_t()>;

    explicit TUiTimer(Clock clock = {});

    // Below 1 counts as 1. On a running timer the new period starts now.
    void SetInterval(int32_t interval_ms) override;
    int32_t Interval() const override { return interval_; }
    // Starts ticking; on a running timer the period starts again now.
    void Start() override;
    void Stop() override;
    bool Running() const override { return running_; }

    // Tick count at which the next tick is due (meaningful while running).
    uint64_t DueTick() const { return due_; }
    // Serves the timer at time now: one tick when due. Periods that passed while the
    // thread was busy collapse into that one tick; the next stays on the period's grid.
    // Result: ticked.
    bool Poll(uint64_t now);
    uint64_t Now() const { return clock_(); }

protected:
    void Dispose() override;

private:
    Clock clock_;
    int32_t interval_ = 1000;
    bool running_ = false;
    uint64_t due_ = 0;
};

// For the message loop: milliseconds until the earliest running timer is due (0 when one
// is due already), or -1 when no timer runs.
int32_t UiTimersWaitTime();
// Ticks every running timer that is due.
void ServeUiTimers();

}  // namespace kv
