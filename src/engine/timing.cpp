/*
 * Keeps the shared show time and a single watch slot. SetCurrent and Watch fire the watch and
 * clear it once the time lies outside the band, calling the wake function after the lock is
 * released.
 */
#include "engine/timing.h"

#include <utility>

namespace kv {

namespace {
bool Outside(double ms, double low, double high) {
    // Both bounds are inside the band; a NaN time counts as outside.
    return !(ms >= low && ms <= high);
}
}  // namespace

void TTiming::SetCurrent(double ms) {
    current_.store(ms, std::memory_order_release);
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> guard(watch_lock_);
        // With no watch, or with the time still inside the band, the watch stays armed.
        if (!watcher_ || !Outside(ms, low_, high_)) return;
        watcher_ = nullptr;
        wake = std::move(wake_);
        wake_ = nullptr;
    }
    // Called outside watch_lock_, so wake may call Watch or Unwatch without blocking on the
    // non-recursive mutex.
    if (wake) wake();
}

void TTiming::Watch(const void* owner, double low, double high, std::function<void()> wake) {
    {
        std::lock_guard<std::mutex> guard(watch_lock_);
        watcher_ = owner;
        low_ = low;
        high_ = high;
        wake_ = std::move(wake);
        // Checked against the stored time, so a band that the time has already left fires at once.
        if (!Outside(Current(), low, high)) return;
        watcher_ = nullptr;
        wake = std::move(wake_);
        wake_ = nullptr;
    }
    if (wake) wake();
}

void TTiming::Unwatch(const void* owner) {
    // Declared before the guard, so the removed callback is destroyed after the lock is released.
    std::function<void()> gone;
    std::lock_guard<std::mutex> guard(watch_lock_);
    if (watcher_ != owner) return;
    watcher_ = nullptr;
    gone = std::move(wake_);
    wake_ = nullptr;
}

}  // namespace kv
