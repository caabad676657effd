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
    : producer_(producer), timing_(std::move(timing)), cache_(std::move(producer), capacity) {
    cache_.SetOnListChanged([this](std::span<const TRef<TSlideContainer>> list) { SendList(list); });
    // Decoding yields to drawing: on two cores a decode beside the frames (the engine and
    // the rasteriser's threads) would otherwise make every frame of its time late.
    SetPriority(TThreadPriority::kLower);
}

void TSlideLoaderThread::SendList(std::span<const TRef<TSlideContainer>> list) {
    if (!engine_queue_) return;
    auto data = MakeRef<TSlideData>();
    data->containers.assign(list.begin(), list.end());
    // Waits until the engine holds the list; only then may an evicted container go.
    engine_queue_->Send(kRequestSlideList, data.get());
}

void TSlideLoaderThread::HoldBuildingAhead(bool hold) {
    if (hold_ahead_.exchange(hold, std::memory_order_acq_rel) && !hold) SharedMessages()->Wake();
}

void TSlideLoaderThread::Step() {
    passes_.fetch_add(1, std::memory_order_acq_rel);
    Messages().Process();
    cache_.SetBuildAhead(!hold_ahead_.load(std::memory_order_acquire));
    const double t = timing_->Current();
    bool built = true;
    try {
        TAbortableLoad abortable;
        built = cache_.Update(t);
    } catch (const EAbort&) {
        // Asked to give up: the loader is being closed.
    }
    if (Terminated()) return;
    if (!built && Complete(t))
        SleepWhileSettled(t);
    else
        WaitForWork(kPassSleepMs);
}

bool TSlideLoaderThread::Complete(double t) {
    // Every slide of the window at t is built (a slide that failed leaves a gap, which
    // the next passes go on filling as they always did).
    const int32_t first = producer_->IndexRangeAt(t).first;
    const auto& list = cache_.Containers();
    if (int32_t(list.size()) != cache_.Capacity()) return false;
    for (size_t i = 0; i < list.size(); ++i)
        if (int64_t(list[i]->Index()) != int64_t(first) + int64_t(i)) return false;
    return true;
}

void TSlideLoaderThread::SleepWhileSettled(double t) {
    // Nothing was built at t: the cache holds every slide of the window at t that can be
    // built. The window stays the same while the first slide is the one at the time,
    // that is up to its visible end (whole ms, so one less to stay clear of rounding);
    // any step back wakes too.
    double high = t;
    const int32_t first = producer_->IndexRangeAt(t).first;
    for (const TRef<TSlideContainer>& c : cache_.Containers())
        if (c->Index() == first && c->Span().visible_end - 1 > t) high = c->Span().visible_end - 1;
    TRef<TThreadEventList> queue = SharedMessages();
    timing_->Watch(this, t, high, [queue] { queue->Wake(); });
    WaitForWork(kIdleSleepMs);
    timing_->Unwatch(this);
}

void TSlideLoaderThread::Dispose() {
    Stop();
    timing_->Unwatch(this);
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
