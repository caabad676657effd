/*
 * Keeps the throttling mode in one atomic that every reader thread checks after each piece it
 * reads. Entering mode 2 lowers the process nice value, and leaving it puts the saved value back;
 * both happen under a mutex. A thread-local flag, set for a scope by TAbortableLoad, decides
 * whether mode 3 throws EAbort on that thread or lets the read go on.
 */
#include "package/load_throttle.h"

#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "foundation/clock.h"
#include "foundation/exceptions.h"

namespace kv {

namespace {
std::atomic<int> g_mode{0};
// Tick of the last pause, shared by all reader threads, so the 5 ms interval is counted across the
// process and not per thread.
std::atomic<uint64_t> g_last_yield{0};
std::mutex g_priority_mutex;
bool g_priority_raised = false;
// The nice value from before the raise; it only means something while g_priority_raised is true.
int g_saved_nice = 0;
constexpr int kRaisedNice = -5;
constexpr uint64_t kYieldIntervalMs = 5;
constexpr int kAbortMode = 3;
thread_local bool t_abortable = false;

// Raising the priority needs privileges that a player seldom has; without them the mode
// still paces the loaders, only the priority stays as it was.
void RaisePriority(bool raise) {
    std::lock_guard<std::mutex> lock(g_priority_mutex);
    if (raise == g_priority_raised) return;
    if (raise) {
        // getpriority may legitimately return -1, so errno is cleared first and checked afterwards
        // to tell a failure from that value.
        errno = 0;
        int now = ::getpriority(PRIO_PROCESS, 0);
        if (errno != 0) return;
        // A lower nice value is a higher priority. From nice 0 the process goes to -5 and 0 is
        // saved. At -10 nothing changes and g_priority_raised stays false, so leaving mode 2 later
        // changes nothing.
        if (now > kRaisedNice && ::setpriority(PRIO_PROCESS, 0, kRaisedNice) == 0) {
            g_saved_nice = now;
            g_priority_raised = true;
        }
    } else {
        ::setpriority(PRIO_PROCESS, 0, g_saved_nice);
        g_priority_raised = false;
    }
}
}  // namespace

void SetLoadThrottleMode(int mode) {
    // exchange returns the previous mode. Going from 1 to 2 raises the priority, 2 to 3 restores
    // it, and setting 2 again returns here.
    int old = g_mode.exchange(mode);
    if (old == mode) return;
    if (mode == 2) RaisePriority(true);
    if (old == 2) RaisePriority(false);
}

int LoadThrottleMode() {
    return g_mode.load(std::memory_order_relaxed);
}

bool LoadAbortRequested() {
    return g_mode.load(std::memory_order_relaxed) == kAbortMode;
}

// The outer flag is saved, so an inner scope's destructor puts back true rather than false.
TAbortableLoad::TAbortableLoad() : outer_(std::exchange(t_abortable, true)) {}
TAbortableLoad::~TAbortableLoad() {
    t_abortable = outer_;
}

void LoadThrottleCallback() {
    int mode = g_mode.load(std::memory_order_relaxed);
    if (mode == kAbortMode) {
        if (t_abortable) throw EAbort();
        return;
    }
    if (mode != 1 && mode != 2) return;
    uint64_t now = TickCount();
    uint64_t last = g_last_yield.load(std::memory_order_relaxed);
    // With the last pause at 100 ms, now 104 gives 4 and returns; now 106 gives 6 and pauses.
    if (now - last <= kYieldIntervalMs) return;
    g_last_yield.store(now, std::memory_order_relaxed);
    if (mode == 1)
        ::sched_yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace kv
