#pragma once
// TSlideLoaderThread: the loader thread. About every 10 ms it updates the slide cache at
// the show time the engine last settled on (TTiming) and sends every new list to the
// engine's queue as request 101, waiting until the engine has taken it. Slides are built
// inside a TAbortableLoad scope, so load-throttle mode 3 makes a long decode give up.
//
// The engine stops it with StopLoader, which keeps serving the engine's own queue while
// it waits: the loader may be blocked in a send to that queue.

#include <cstdint>

#include "engine/slide_cache.h"
#include "engine/timing.h"
#include "foundation/message_thread.h"
#include "foundation/sync.h"

namespace kv {

class TSlideLoaderThread : public TKvlThread {
public:
    static constexpr int kPassSleepMs = 10;

    TSlideLoaderThread(TRef<TContainerProducer> producer, TRef<TTiming> timing, int32_t capacity);

    // Where the lists go (null: nowhere). Before Start.
    void ConnectEngine(TRef<TThreadEventList> engine_queue) { engine_queue_ = std::move(engine_queue); }
    // Before Start; then loader thread only.
    TSlideCache& Cache() { return cache_; }

    bool Start() override;
    void Terminate() override;

protected:
    void Step() override;
    void Dispose() override;

private:
    void SendList(std::span<const TRef<TSlideContainer>> list);

    TRef<TTiming> timing_;
    TSlideCache cache_;
    TRef<TThreadEventList> engine_queue_;
    TRef<TEvent> wake_;
};

// Terminates the loader and waits for its end, handling the engine's own queue meanwhile
// (from the thread that processes that queue).
void StopLoader(TKvlThread& loader, TThreadEventList& engine_queue);

}  // namespace kv
