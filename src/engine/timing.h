#pragma once
// TTiming: the show time shared by the engine (which writes it once per pass) and the slide
// loader (which builds the slides around it). The loader may watch a band of times: a
// current time set outside it wakes the loader once, so that it sleeps while the time moves
// within the slides it has built.

#include <atomic>
#include <functional>
#include <mutex>

#include "foundation/ref_object.h"

namespace kv {

class TTiming : public TRefObject {
public:
    // The time the engine last settled on, which the loader keeps slides ready for.
    double Current() const { return current_.load(std::memory_order_acquire); }
    void SetCurrent(double ms);
    // The clock's raw time of this pass, before barriers and the end were applied.
    double New() const { return new_.load(std::memory_order_acquire); }
    void SetNew(double ms) { new_.store(ms, std::memory_order_release); }

    // Calls wake (once, on the thread that sets the time) when the current time is set
    // outside [low, high]; at once when it lies outside already. Replaces an earlier watch.
    void Watch(const void* owner, double low, double high, std::function<void()> wake);
    // Ends the watch of owner (another owner's watch stays).
    void Unwatch(const void* owner);

private:
    std::atomic<double> current_{0};
    std::atomic<double> new_{0};
    std::mutex watch_lock_;
    const void* watcher_ = nullptr;
    double low_ = 0, high_ = 0;
    std::function<void()> wake_;
};

}  // namespace kv
