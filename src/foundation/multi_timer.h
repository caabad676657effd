#pragma once
// TMultiTimer: one system timer shared by any number of periodic events of the
// user-interface thread (the cursor monitor and the like). Everything here, callbacks
// included, runs on the user-interface thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/ref_ptr.h"
#include "foundation/system_timer.h"

namespace kv {

class TMultiTimer;

class TMultiTimerEvent : public TRefObject {
public:
    using Callback = std::function<void(TMultiTimerEvent& event)>;

    int32_t Interval() const { return interval_; }
    intptr_t UserValue() const { return user_value_; }
    // The holder's use plus one while a tick serves the event.
    int32_t UseCount() const { return use_count_; }
    // Whole periods that passed unserved before the last call.
    int64_t MissedPeriods() const { return missed_periods_; }
    // All periods since creation, served or missed.
    int64_t TotalPeriods() const { return total_periods_; }
    uint64_t CreationTick() const { return creation_tick_; }
    uint64_t NextDueTick() const { return next_due_tick_; }

private:
    friend class TMultiTimer;
    TMultiTimerEvent(int32_t interval, intptr_t user_value, Callback callback, uint64_t now);

    int32_t interval_;
    intptr_t user_value_;
    Callback callback_;
    int32_t use_count_ = 1;
    int64_t missed_periods_ = 0;
    int64_t total_periods_ = 0;
    uint64_t creation_tick_;
    uint64_t next_due_tick_;
    bool listed_ = true;
};

class TMultiTimer : public TRefObject {
public:
    // Milliseconds of a monotonic clock; TickCount unless a test injects another.
    using Clock = std::function<uint64_t()>;

    // Without a system timer a TManualSystemTimer stands in.
    explicit TMultiTimer(TRef<TSystemTimer> system_timer = {}, Clock clock = {});

    // Adds an event due every interval ms from now. Result: the event, held by the caller
    // until RemoveEvent; nullptr when the interval is below 1 or there is no callback.
    TMultiTimerEvent* AddEvent(int32_t interval_ms, intptr_t user_value, TMultiTimerEvent::Callback callback);
    // Gives back the holder's use of the event and clears the holder's pointer; safe from
    // inside the event's own callback. The last event gone stops the system timer.
    void RemoveEvent(TMultiTimerEvent*& event);

    // One tick of the system timer: serves every due event once.
    void Tick();

    // Moves to another system timer (the window framework's), keeping the running state.
    void ReplaceSystemTimer(TRef<TSystemTimer> system_timer);
    TSystemTimer& SystemTimer() const { return *timer_; }
    size_t EventCount() const { return events_.size(); }

protected:
    // Destroying the timer while events remain is an assertion failure.
    void Dispose() override;

private:
    void StartSystemTimer(int32_t interval_ms, uint64_t now);
    void LowerUse(TMultiTimerEvent* event);

    TRef<TSystemTimer> timer_;
    Clock clock_;
    std::vector<TRef<TMultiTimerEvent>> events_;
    uint64_t next_due_tick_ = 0;  // of the system timer
};

// The process-wide multi-timer, created on first use.
TMultiTimer& MultiTimer();
// Frees the process-wide multi-timer (at shutdown, after its events are removed).
void FreeMultiTimer();

}  // namespace kv
