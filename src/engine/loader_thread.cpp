#include "engine/loader_thread.h"

#include <chrono>
#include <thread>
#include <utility>

#include "engine/engine_codes.h"
#include "foundation/exceptions.h"
#include "package/load_throttle.h"

namespace kv {

TSlideLoaderThread::TSlideLoaderThread(TRef<TContainerProducer> producer, TRef<TTiming> timing,
                                       int32_t capacity)
    : timing_(std::move(timing)), cache_(std::move(producer), capacity), wake_(MakeRef<TEvent>()) {
    cache_.SetOnListChanged([this](std::span<const TRef<TSlideContainer>> list) { SendList(list); });
}

void TSlideLoaderThread::SendList(std::span<const TRef<TSlideContainer>> list) {
    if (!engine_queue_) return;
    auto data = MakeRef<TSlideData>();
    data->containers.assign(list.begin(), list.end());
    // Waits until the engine holds the list; only then may an evicted container go.
    engine_queue_->Send(kRequestSlideList, data.get());
}

bool TSlideLoaderThread::Start() {
    wake_->Reset();
    return TKvlThread::Start();
}

void TSlideLoaderThread::Terminate() {
    TKvlThread::Terminate();
    wake_->Set();
}

void TSlideLoaderThread::Step() {
    Messages().Process();
    try {
        TAbortableLoad abortable;
        cache_.Update(timing_->Current());
    } catch (const EAbort&) {
        // Asked to give up: the loader is being closed.
    }
    if (!Terminated()) wake_->Wait(kPassSleepMs);
}

void TSlideLoaderThread::Dispose() {
    Stop();
    engine_queue_.reset();
    TKvlThread::Dispose();
}

void StopLoader(TKvlThread& loader, TThreadEventList& engine_queue) {
    loader.Terminate();
    while (loader.Active()) {
        engine_queue.Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    loader.Stop();
}

}  // namespace kv
