/*
 * Multiplexes one system timer over many periodic events. AddEvent lists a new event whose use
 * count of 1 belongs to the caller, and restarts the system timer with that event's interval when
 * the timer is idle or would tick later than the event is due. Each system tick calls Tick, which
 * serves every due event once, catching up missed periods in one call, then lowers the system
 * interval to the soonest due event. RemoveEvent and the per-callback guard both go through
 * LowerUse, which unlists an event when its use count runs out and stops the system timer once the
 * list is empty.
 */
#include "foundation/multi_timer.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "foundation/assertion.h"
#include "foundation/clock.h"

namespace kv {

namespace {
constexpr const char* kSource = "VxLib\\vxMultiTimer";
}

TMultiTimerEvent::TMultiTimerEvent(int32_t interval, intptr_t user_value, Callback callback, uint64_t now)
    : interval_(interval),
      user_value_(user_value),
      callback_(std::move(callback)),
      creation_tick_(now),
      next_due_tick_(now + static_cast<uint64_t>(interval)) {}

// A null system timer or clock is replaced at once, so timer_ and clock_ are never empty after
// construction.
TMultiTimer::TMultiTimer(TRef<TSystemTimer> system_timer, Clock clock)
    : timer_(system_timer ? std::move(system_timer) : TRef<TSystemTimer>(MakeRef<TManualSystemTimer>())),
      clock_(clock ? std::move(clock) : Clock(&TickCount)) {
    // The tick callback captures this; ReplaceSystemTimer and Dispose set an empty callback on the
    // old timer before letting go of it.
    timer_->SetOnTick([this] { Tick(); });
}

void TMultiTimer::StartSystemTimer(int32_t interval_ms, uint64_t now) {
    timer_->SetInterval(interval_ms);
    timer_->Start();
    next_due_tick_ = now + static_cast<uint64_t>(interval_ms);
}

TMultiTimerEvent* TMultiTimer::AddEvent(int32_t interval_ms, intptr_t user_value,
                                        TMultiTimerEvent::Callback callback) {
    if (interval_ms < 1 || !callback) return nullptr;
    const uint64_t now = clock_();
    auto* event = new TMultiTimerEvent(interval_ms, user_value, std::move(callback), now);
    events_.push_back(TRef<TMultiTimerEvent>::Adopt(event));
    // Restart with the new event's interval when the system timer is idle or its next tick comes
    // after the new event's due tick; otherwise the current schedule is left as it is.
    if (!timer_->Running() || next_due_tick_ > event->next_due_tick_) StartSystemTimer(interval_ms, now);
    return event;
}

void TMultiTimer::RemoveEvent(TMultiTimerEvent*& event) {
    TMultiTimerEvent* e = std::exchange(event, nullptr);
    if (!e) return;
    // Compare pointers only: an event that is not ours may already be gone.
    const bool ours = std::any_of(events_.begin(), events_.end(), [e](const auto& r) { return r.get() == e; });
    KV_ASSERT(ours, "TMultiTimer.RemoveEvent: unknown event", kSource);
    LowerUse(e);
}

void TMultiTimer::LowerUse(TMultiTimerEvent* event) {
    // A still-listed event is unlisted only when its count falls to 0 or below, so a removal from
    // inside its own callback (count 2 to 1) is finished by the tick's guard afterwards.
    if (--event->use_count_ > 0 || !event->listed_) return;
    event->listed_ = false;
    auto it = std::find_if(events_.begin(), events_.end(), [event](const auto& r) { return r.get() == event; });
    if (it != events_.end()) events_.erase(it);
    if (events_.empty()) timer_->Stop();
}

void TMultiTimer::Tick() {
    const uint64_t now = clock_();
    next_due_tick_ = now + static_cast<uint64_t>(timer_->Interval());
    // Callbacks may add and remove events; the copy keeps every event of this pass alive.
    const std::vector<TRef<TMultiTimerEvent>> pass = events_;
    for (const auto& ref : pass) {
        TMultiTimerEvent* event = ref.get();
        if (!event->listed_) continue;  // removed by an earlier callback of this pass
        ++event->use_count_;
        struct UseGuard {
            TMultiTimer* timer;
            TMultiTimerEvent* event;
            ~UseGuard() { timer->LowerUse(event); }
        } guard{this, event};
        // Example: interval 100, due 1000, now 1250 give periods = 250/100+1 = 3, so due becomes
        // 1300, MissedPeriods is 2, TotalPeriods grows by 3, and the callback runs once.
        if (event->next_due_tick_ <= now) {
            const uint64_t interval = static_cast<uint64_t>(event->interval_);
            const uint64_t periods = (now - event->next_due_tick_) / interval + 1;
            event->next_due_tick_ += periods * interval;
            event->missed_periods_ = static_cast<int64_t>(periods - 1);
            event->total_periods_ += static_cast<int64_t>(periods);
            event->callback_(*event);
        }
    }
    if (events_.empty()) return;
    uint64_t soonest = std::numeric_limits<uint64_t>::max();
    for (const auto& ref : events_) {
        const uint64_t due = ref->next_due_tick_;
        // An event not ahead of now counts as 1 ms, so the interval never drops to 0.
        soonest = std::min(soonest, due > now ? due - now : 1);
    }
    // Tick only ever lowers the interval: with a 100 ms system timer and an event due in 40 ms,
    // the timer switches to 40 ms.
    if (soonest < static_cast<uint64_t>(timer_->Interval())) {
        timer_->SetInterval(static_cast<int32_t>(soonest));
        next_due_tick_ = now + soonest;
    }
}

void TMultiTimer::ReplaceSystemTimer(TRef<TSystemTimer> system_timer) {
    const bool running = timer_->Running();
    const int32_t interval = timer_->Interval();
    timer_->Stop();
    timer_->SetOnTick({});
    timer_ = system_timer ? std::move(system_timer) : TRef<TSystemTimer>(MakeRef<TManualSystemTimer>());
    timer_->SetOnTick([this] { Tick(); });
    if (running) StartSystemTimer(interval, clock_());
}

void TMultiTimer::Dispose() {
    const size_t remaining = events_.size();
    for (auto& ref : events_) ref->listed_ = false;
    events_.clear();
    if (timer_) {
        timer_->Stop();
        timer_->SetOnTick({});
        timer_.reset();
    }
    TRefObject::Dispose();
    // The count was taken before the list was cleared, and the check runs once the base Dispose
    // has marked the object disposed.
    KV_ASSERT(remaining == 0, "TMultiTimer destroyed with " + std::to_string(remaining) + " events left", kSource);
}

namespace {
TMultiTimer* g_multi_timer = nullptr;
}

TMultiTimer& MultiTimer() {
    if (!g_multi_timer) g_multi_timer = new TMultiTimer();
    return *g_multi_timer;
}

void FreeMultiTimer() {
    // The global is cleared before Free, so a MultiTimer call afterwards creates a fresh timer
    // instead of reaching the freed one.
    if (TMultiTimer* timer = std::exchange(g_multi_timer, nullptr)) timer->Free();
}

}  // namespace kv
