#pragma once
// TSlideCache: the slides the loader keeps built around the show time: the slide at the
// time and the next ones, at most `capacity`, in index order. Each Update builds at most
// one slide, so the loader returns to the clock between slides.
//
// The producer (the slide producer of the object tree) turns an index into a container;
// the callbacks tell the engine: slide-produced as soon as one is built (it may prepare
// it), list-changed after every change of the list (the loader sends the list to the
// engine and frees an evicted container only after the engine has accepted the new list).

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <vector>

#include "engine/index_range.h"
#include "engine/slide_list.h"

namespace kv {

class TContainerProducer : public TRefObject {
public:
    // The slides visible at t (first, and last while a transition shows two).
    virtual TIndexRange IndexRangeAt(double t) = 0;
    // The built slide of an index, or null when it cannot be built. Loader thread.
    virtual TRef<TSlideContainer> MakeContainer(int32_t index) = 0;
};

class TSlideCache {
public:
    using Produced = std::function<void(TSlideContainer& container)>;
    using ListChanged = std::function<void(std::span<const TRef<TSlideContainer>> list)>;

    // capacity: 1 to 3 (anything else is an internal error).
    TSlideCache(TRef<TContainerProducer> producer, int32_t capacity);

    void SetOnProduced(Produced handler) { on_produced_ = std::move(handler); }
    void SetOnListChanged(ListChanged handler) { on_list_changed_ = std::move(handler); }

    // Evicts what lies outside the window at t and builds the first missing slide of it.
    // Result: a slide was built.
    bool Update(double t);
    // Drops every container (reported as one change).
    void Clear();

    const std::vector<TRef<TSlideContainer>>& Containers() const { return containers_; }
    int32_t Capacity() const { return capacity_; }

private:
    void Changed();

    TRef<TContainerProducer> producer_;
    int32_t capacity_;
    std::vector<TRef<TSlideContainer>> containers_;
    // Indices whose building failed, not tried again while they stay in the window.
    std::set<int32_t> failed_;
    Produced on_produced_;
    ListChanged on_list_changed_;
};

}  // namespace kv
