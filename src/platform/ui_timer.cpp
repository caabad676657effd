#include "platform/ui_timer.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "foundation/clock.h"
#include "foundation/ref_ptr.h"

namespace kv {

namespace {
// The running timers; touched on the user-interface thread only.
std::vector<TUiTimer*>& RunningTimers() {
    static std::vector<TUiTimer*> timers;
    return timers;
}

void List(TUiTimer* timer) {
    auto& timers = RunningTimers();
    if (std::find(timers.begin(), timers.end(), timer) == timers.end()) timers.push_back(timer);
}

void Unlist(TUiTimer* timer) {
    auto& timers = RunningTimers();
    timers.erase(std::remove(timers.begin(), timers.end(), timer), timers.end());
}
}  // namespace

TUiTimer::TUiTimer(Clock clock) : clock_(clock ? std::move(clock) : Clock(&TickCount)) {}

void TUiTimer::SetInterval(int32_t interval_ms) {
    interval_ = std::max<int32_t>(interval_ms, 1);
    if (running_) due_ = clock_() + static_cast<uint64_t>(interval_);
}

void TUiTimer::Start() {
    running_ = true;
    due_ = clock_() + static_cast<uint64_t>(interval_);
    List(this);
}

void TUiTimer::Stop() {
    running_ = false;
    Unlist(this);
}

bool TUiTimer::Poll(uint64_t now) {
    if (!running_ || now < due_) return false;
    const uint64_t interval = static_cast<uint64_t>(interval_);
    due_ += ((now - due_) / interval + 1) * interval;
    // The handler may stop, restart or re-time this timer; its changes stand.
    Tick();
    return true;
}

void TUiTimer::Dispose() {
    Stop();
    TSystemTimer::Dispose();
}

int32_t UiTimersWaitTime() {
    int64_t wait = -1;
    for (TUiTimer* timer : RunningTimers()) {
        const uint64_t now = timer->Now();
        const int64_t left = timer->DueTick() > now ? static_cast<int64_t>(timer->DueTick() - now) : 0;
        if (wait < 0 || left < wait) wait = left;
    }
    return static_cast<int32_t>(std::min<int64_t>(wait, std::numeric_limits<int32_t>::max()));
}

void ServeUiTimers() {
    // Handlers may start, stop or free timers: serve a held copy of the list and skip the
    // timers that stopped on the way.
    std::vector<TRef<TUiTimer>> pass;
    for (TUiTimer* timer : RunningTimers()) pass.push_back(TRef<TUiTimer>::Share(timer));
    for (const auto& timer : pass) {
        if (timer->Running()) timer->Poll(timer->Now());
    }
}

}  // namespace kv
