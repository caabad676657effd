#include "render/pacing.h"

#include <algorithm>
#include <atomic>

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

namespace {
std::atomic<uint64_t> g_last_present{0};
std::atomic<bool> g_pacing{true};
}  // namespace

uint64_t LastPresentTime() {
    return g_last_present.load();
}
void SetLastPresentTime(uint64_t ms) {
    g_last_present.store(ms);
}
void SetPresentPacing(bool on) {
    g_pacing.store(on);
}
bool PresentPacing() {
    return g_pacing.load();
}

}  // namespace kv
