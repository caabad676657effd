#include "engine/slide_cache.h"

#include <algorithm>
#include <utility>

#include "foundation/assertion.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"

namespace kv {

namespace {
constexpr const char* kSource = "KvlLib2\\KvlClasses\\KvlSlideLoader";
}  // namespace

TSlideCache::TSlideCache(TRef<TContainerProducer> producer, int32_t capacity)
    : producer_(std::move(producer)), capacity_(capacity) {
    KV_ASSERT(capacity_ >= 1 && capacity_ <= 3, "Slide cache capacity out of range", kSource);
    KV_ASSERT(producer_, "Slide cache without a producer", kSource);
}

void TSlideCache::Changed() {
    if (on_list_changed_) on_list_changed_(containers_);
}

namespace {

void InsertInOrder(std::vector<TRef<TSlideContainer>>& list, TRef<TSlideContainer> container) {
    const int32_t index = container->Index();
    auto at = std::find_if(list.begin(), list.end(), [&](const TRef<TSlideContainer>& c) { return c->Index() > index; });
    list.insert(at, std::move(container));
}

auto FindIndex(std::vector<TRef<TSlideContainer>>& list, int32_t index) {
    return std::find_if(list.begin(), list.end(), [&](const TRef<TSlideContainer>& c) { return c->Index() == index; });
}

}  // namespace

std::vector<int32_t> TSlideCache::KeepAheadFor(int32_t first, int32_t last, int32_t slide_count, bool repeats) {
    std::vector<int32_t> out;
    if (slide_count <= 0) return out;
    auto add = [&](int64_t index) {
        if (index < 0 || index > INT32_MAX || (index >= first && index <= last)) return;
        if (std::find(out.begin(), out.end(), int32_t(index)) == out.end()) out.push_back(int32_t(index));
    };
    add(int64_t(first) - 1);
    add(0);
    // The last position of a show that repeats is the start of its next cycle.
    add(repeats ? int64_t(slide_count) : int64_t(slide_count) - 1);
    return out;
}

std::vector<int32_t> TSlideCache::KeptAhead() const {
    std::vector<int32_t> out;
    for (const TRef<TSlideContainer>& c : ahead_) out.push_back(c->Index());
    return out;
}

bool TSlideCache::Cached(int32_t index) const {
    auto has = [&](const std::vector<TRef<TSlideContainer>>& list) {
        return std::any_of(list.begin(), list.end(), [&](const TRef<TSlideContainer>& c) { return c->Index() == index; });
    };
    return has(containers_) || has(ahead_);
}

TRef<TSlideContainer> TSlideCache::Build(int32_t index) {
    TRef<TSlideContainer> made;
    try {
        made = producer_->MakeContainer(index);
    } catch (const EAbort&) {
        throw;  // the loader is being closed
    } catch (const std::exception& e) {
        LogMessage(std::string("TSlideCache: slide ") + std::to_string(index) + " not built: " + e.what());
    }
    if (!made) failed_.insert(index);
    return made;
}

bool TSlideCache::Update(double t) {
    const int32_t first = producer_->IndexRangeAt(t).first;
    // The window's end, kept within the index range.
    const int32_t last = first > INT32_MAX - (capacity_ - 1) ? INT32_MAX : first + (capacity_ - 1);
    auto inside = [&](int32_t index) { return index >= first && index <= last; };
    const std::vector<int32_t> keep = KeepAheadFor(first, last, producer_->SlideCount(), producer_->Repeats());
    auto kept = [&](int32_t index) { return std::find(keep.begin(), keep.end(), index) != keep.end(); };

    // Slides built ahead that no key reaches any more go (the engine never held them).
    std::erase_if(ahead_, [&](const TRef<TSlideContainer>& c) { return !inside(c->Index()) && !kept(c->Index()); });

    // One at a time, each change seen by the engine before the container goes; one
    // container always stays, so the engine has something to draw.
    auto evict = [&] {
        while (containers_.size() >= 2) {
            auto out = std::find_if(containers_.begin(), containers_.end(),
                                    [&](const TRef<TSlideContainer>& c) { return !inside(c->Index()); });
            if (out == containers_.end()) break;
            TRef<TSlideContainer> gone = std::move(*out);
            containers_.erase(out);
            Changed();
            if (kept(gone->Index()) && producer_->RoomToKeepAhead()) InsertInOrder(ahead_, std::move(gone));
        }
    };
    evict();
    std::erase_if(failed_, [&](int32_t index) { return !inside(index) && !kept(index); });

    // Slides kept ahead come into the window at once; what stayed of the old window then
    // goes too, so that the slide a jump lands on is drawn without waiting for the rest.
    bool changed = false;
    for (int64_t index = first; index <= last; ++index) {
        auto a = FindIndex(ahead_, int32_t(index));
        if (a == ahead_.end() || FindIndex(containers_, int32_t(index)) != containers_.end()) continue;
        if (containers_.size() >= size_t(capacity_)) evict();
        if (containers_.size() >= size_t(capacity_)) break;
        TRef<TSlideContainer> moved = std::move(*a);
        ahead_.erase(a);
        InsertInOrder(containers_, std::move(moved));
        Changed();
        changed = true;
    }
    if (changed) evict();

    // The rest of the window in index order (its first slides are the ones shown at the
    // time): at most one is built.
    for (int64_t index = first; index <= last; ++index) {
        const int32_t i = int32_t(index);
        if (FindIndex(containers_, i) != containers_.end() || failed_.count(i)) continue;
        TRef<TSlideContainer> made = Build(i);
        if (!made) return changed;
        if (on_produced_) on_produced_(*made);
        InsertInOrder(containers_, std::move(made));
        Changed();
        return true;
    }
    if (changed) return true;

    // The window is complete: one slide more kept ahead, while there is room for it.
    if (!build_ahead_) return false;
    for (int32_t i : keep) {
        if (Cached(i) || failed_.count(i)) continue;
        if (!producer_->RoomToKeepAhead()) break;
        TRef<TSlideContainer> made = Build(i);
        if (!made) return false;
        InsertInOrder(ahead_, std::move(made));
        return true;
    }
    return false;
}

void TSlideCache::Clear() {
    ahead_.clear();
    if (containers_.empty()) return;
    std::vector<TRef<TSlideContainer>> gone;
    gone.swap(containers_);
    Changed();
}

}  // namespace kv
