#include "render/pacing.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kv {

int PresentPeriod(int refresh_rate) {
    if (refresh_rate <= 0) refresh_rate = kDefaultRefreshRate;
    return 1000 / refresh_rate;
}

int PresentSleep(uint64_t now, uint64_t last_present, int refresh_rate) {
    int64_t period = PresentPeriod(refresh_rate);
    // A last time after now (another thread presented meanwhile) counts as no time passed.
    int64_t since = now >= last_present ? int64_t(std::min<uint64_t>(now - last_present, 1u << 30)) : 0;
    int64_t wait = period - since;
    if (wait < 1) wait = 1;
    if (wait > period) wait = period;
    return int(std::max<int64_t>(1, wait - 3));
}

double DisplayPeriodMs(int refresh_rate) {
    if (refresh_rate <= 0) refresh_rate = kDefaultRefreshRate;
    return 1000.0 / double(refresh_rate);
}

TPresentSlot NextPresentSlot(const TPresentSchedule& schedule, double now, double period) {
    TPresentSlot slot;
    slot.due = now;
    if (!schedule.anchored || !(period > 0)) return slot;
    const double due = schedule.due + period;
    // Late by more than a period: start again from now.
    if (now - due > period) return slot;
    // A schedule ahead of now by more than a period (the clock went back, or another
    // renderer took slots ahead) is no schedule either.
    if (due - now > period) return slot;
    slot.due = due;
    slot.sleep = due > now ? due - now : 0;
    return slot;
}

void TSwapWaitCheck::Swapped(double now, double period) {
    if (have_last_ && now - last_ < period * 0.5) {
        if (++fast_ >= kFastSwapsToDistrust) trusted_ = false;
    } else {
        fast_ = 0;
    }
    last_ = now;
    have_last_ = true;
}

namespace {
std::mutex g_schedule_lock;
TPresentSchedule g_schedule;
}  // namespace

TPresentSlot TakePresentSlot(double now, double period) {
    std::lock_guard<std::mutex> guard(g_schedule_lock);
    TPresentSlot slot = NextPresentSlot(g_schedule, now, period);
    g_schedule.due = slot.due;
    g_schedule.anchored = true;
    return slot;
}

void ResetPresentSchedule() {
    std::lock_guard<std::mutex> guard(g_schedule_lock);
    g_schedule = {};
}

namespace {
std::atomic<bool> g_pacing{true};
}  // namespace

void SetPresentPacing(bool on) {
    g_pacing.store(on);
}
bool PresentPacing() {
    return g_pacing.load();
}

}  // namespace kv
