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

bool TSlideCache::Update(double t) {
    const int32_t first = producer_->IndexRangeAt(t).first;
    // The window's end, kept within the index range.
    const int32_t last = first > INT32_MAX - (capacity_ - 1) ? INT32_MAX : first + (capacity_ - 1);
    auto inside = [&](int32_t index) { return index >= first && index <= last; };

    // One at a time, each change seen by the engine before the container goes.
    while (containers_.size() >= 2) {
        auto out = std::find_if(containers_.begin(), containers_.end(),
                                [&](const TRef<TSlideContainer>& c) { return !inside(c->Index()); });
        if (out == containers_.end()) break;
        TRef<TSlideContainer> gone = std::move(*out);
        containers_.erase(out);
        Changed();
    }
    std::erase_if(failed_, [&](int32_t index) { return !inside(index); });

    for (int64_t index = first; index <= last; ++index) {
        const int32_t i = int32_t(index);
        const bool cached = std::any_of(containers_.begin(), containers_.end(),
                                        [&](const TRef<TSlideContainer>& c) { return c->Index() == i; });
        if (cached || failed_.count(i)) continue;
        TRef<TSlideContainer> made;
        try {
            made = producer_->MakeContainer(i);
        } catch (const EAbort&) {
            throw;  // the loader is being closed
        } catch (const std::exception& e) {
            LogMessage(std::string("TSlideCache: slide ") + std::to_string(i) + " not built: " + e.what());
        }
        if (!made) {
            failed_.insert(i);
            return false;
        }
        if (on_produced_) on_produced_(*made);
        auto at = std::find_if(containers_.begin(), containers_.end(),
                               [&](const TRef<TSlideContainer>& c) { return c->Index() > i; });
        containers_.insert(at, std::move(made));
        Changed();
        return true;
    }
    return false;
}

void TSlideCache::Clear() {
    if (containers_.empty()) return;
    std::vector<TRef<TSlideContainer>> gone;
    gone.swap(containers_);
    Changed();
}

}  // namespace kv
