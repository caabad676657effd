#pragma once
// TSlideLoaderThread: the loader thread. It updates the slide cache at the show time the
// engine last settled on (TTiming) and sends every new list to the engine's queue as
// request 101, waiting until the engine has taken it. Slides are built inside a
// TAbortableLoad scope, so load-throttle mode 3 makes a long decode give up.
//
// While slides are being built it passes about every 10 ms. Once the cache holds what the
// time asks for, it sleeps until the time leaves the span in which the same slides are
// wanted (a jump, or the clock passing the first slide's visible end), a message
// arrives, or it is told to end.
//
// The engine stops it with StopLoader, which keeps serving the engine's own queue while
// it waits: the loader may be blocked in a send to that queue.

#include <atomic>
#include <cstdint>

#include "engine/slide_cache.h"
#include "engine/timing.h"
#include "foundation/message_thread.h"
#include "foundation/sync.h"

namespace kv {

class TSlideLoaderThread : public TKvlThread {
public:
    static constexpr int kPassSleepMs = 10;
    // The longest sleep while nothing is to be done (a safety net: the time wakes it).
    static constexpr int kIdleSleepMs = 2000;

    TSlideLoaderThread(TRef<TContainerProducer> producer, TRef<TTiming> timing, int32_t capacity);

    // Where the lists go (null: nowhere). Before Start.
    void ConnectEngine(TRef<TThreadEventList> engine_queue) { engine_queue_ = std::move(engine_queue); }
    // Before Start; then loader thread only.
    TSlideCache& Cache() { return cache_; }

    // Holds back building slides ahead of the window (any thread). The player holds it
    // while the first frame of a show is drawn, so that the first slides alone take the
    // processor; releasing it wakes the loader.
    void HoldBuildingAhead(bool hold);

    // Passes of the body so far (for tests).
    uint64_t PassCount() const { return passes_.load(std::memory_order_acquire); }

protected:
    void Step() override;
    void Dispose() override;

private:
    void SendList(std::span<const TRef<TSlideContainer>> list);
    // Whether the cache holds the whole window of slides at t.
    bool Complete(double t);
    // Sleeps until the time needs other slides (see above).
    void SleepWhileSettled(double t);

    TRef<TContainerProducer> producer_;
    TRef<TTiming> timing_;
    TSlideCache cache_;
    TRef<TThreadEventList> engine_queue_;
    std::atomic<uint64_t> passes_{0};
    std::atomic<bool> hold_ahead_{false};
};

// Terminates the loader and waits for its end, handling the engine's own queue meanwhile
// (from the thread that processes that queue).
void StopLoader(TKvlThread& loader, TThreadEventList& engine_queue);

}  // namespace kv
