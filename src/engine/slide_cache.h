#pragma once
// TSlideCache: the slides the loader keeps built around the show time: the slide at the
// time and the next ones, at most `capacity`, in index order. Each Update builds at most
// one slide, so the loader returns to the clock between slides; the slides shown at the
// time (where a jump lands) are built before the rest.
//
// Once that window is complete, the slides a key most likely jumps to next are kept built
// ahead beside it, while the producer says there is room for their pictures: the one
// before the window (Left), the first (Home) and the last (End). They are not part of the
// list the engine draws from; a jump onto one of them moves it into the window without
// building it again. A slide leaving the window that is one of them is kept, not freed.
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
    // The show's slides and whether it starts again after the last; a producer that gives
    // no count (0) has nothing kept ahead.
    virtual int32_t SlideCount() const { return 0; }
    virtual bool Repeats() const { return false; }
    // Whether the pictures of one more slide kept ahead still leave room for those of the
    // slides to come. Loader thread.
    virtual bool RoomToKeepAhead() const { return true; }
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
    // Whether slides are built ahead once the window is complete (on by default). Slides
    // already kept ahead stay.
    void SetBuildAhead(bool on) { build_ahead_ = on; }

    const std::vector<TRef<TSlideContainer>>& Containers() const { return containers_; }
    // The slides kept built ahead outside the window, in index order.
    std::vector<int32_t> KeptAhead() const;
    int32_t Capacity() const { return capacity_; }

    // The slides worth keeping ahead for a window that starts at `first`, most wanted first:
    // the one before it, the first slide and the slide the last position shows (the first
    // of the next cycle in a show that repeats). Indices of the window are left out.
    static std::vector<int32_t> KeepAheadFor(int32_t first, int32_t last, int32_t slide_count, bool repeats);

private:
    void Changed();
    bool Cached(int32_t index) const;
    // Builds one slide; null when it cannot be built (then remembered as failed).
    TRef<TSlideContainer> Build(int32_t index);

    TRef<TContainerProducer> producer_;
    int32_t capacity_;
    std::vector<TRef<TSlideContainer>> containers_;
    // Built ahead, outside the window: never in the engine's list.
    std::vector<TRef<TSlideContainer>> ahead_;
    // Indices whose building failed, not tried again while they stay in the window.
    std::set<int32_t> failed_;
    bool build_ahead_ = true;
    Produced on_produced_;
    ListChanged on_list_changed_;
};

}  // namespace kv
