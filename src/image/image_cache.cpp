/*
 * Keeps one decoded store per normalised name and source key, hands each caller its own
 * TCachedImage on it, and drops pictures not in use when the shared picture budget runs short.
 * OpenImage finds or creates the handle under the table lock and decodes once under the handle's
 * own lock through Load. When a reduction is asked for, it wraps the store in a shared per-level
 * view. Disposing the last TCachedImage of a handle calls Release, which deletes the handle. The
 * budget calls back into Reclaimable and Reclaim, which gather each handle's chain of stores, lock
 * it for eviction and drop the levels of idle chains that can be read again, oldest use first.
 */
#include "image/image_cache.h"

#include <unistd.h>

#include <algorithm>

#include "foundation/log.h"
#include "image/placeholder.h"

namespace kv {

TRef<TBitmapStore> OrientStore(TRef<TBitmapStore> store, int orientation) {
    // A null store and codes 1 or anything other than 3, 6, 8 return the store unchanged.
    if (!store || (orientation != 3 && orientation != 6 && orientation != 8)) return store;
    return MakeRef<TWrapperBitmapStore>(std::move(store), 0, orientation);
}

void TCachedImage::Dispose() {
    // Clearing handle_ while taking it makes sure this image releases its handle at most once.
    if (TImageHandle* h = std::exchange(handle_, nullptr)) h->cache_.Release(h);
    TImage::Dispose();
}

TImageCache& TImageCache::Global() {
    // Never destroyed: images may still be freed by threads that outlive static destruction.
    static TImageCache* cache = new TImageCache;
    return *cache;
}

// The budget is shared with the stores that are charged through SetBudget, so it can outlive the
// cache. The destructor unregisters the reclaimer first so that the budget never calls into a
// destroyed cache.
TImageCache::TImageCache() : budget_(std::make_shared<TPictureBudget>(DefaultBudget())) {
    budget_->SetReclaimer(this);
}

TImageCache::~TImageCache() {
    budget_->SetReclaimer(nullptr);
    std::lock_guard guard(table_lock_);
    // Any handles still listed are deleted here.
    for (auto& [name, list] : table_)
        for (TImageHandle* h : list) delete h;
}

// Only ASCII A-Z is lowered, so "Pics\A.PNG" becomes "pics/a.png".
std::string TImageCache::NormaliseName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = char(c + 32);
    }
    return out;
}

int TImageCache::HandleCount() const {
    std::lock_guard guard(table_lock_);
    return handles_;
}

int64_t TImageCache::DefaultBudget() {
    // 2 << 30 is 2 GiB. A machine with 4 GiB gets 1 GiB, and one with 16 GiB is capped at 2 GiB.
    // If sysconf fails, the cap is used.
    constexpr int64_t kMaxBudget = int64_t(2) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return kMaxBudget;
    return std::min(kMaxBudget, int64_t(pages) * int64_t(page_size) / 4);
}

int64_t TImageCache::Budget() const { return budget_->Limit(); }

void TImageCache::SetBudget(int64_t bytes) { budget_->SetLimit(bytes); }

int64_t TImageCache::BudgetUsed() const { return budget_->Used(); }

int64_t TImageCache::EvictionCount() const {
    std::lock_guard guard(table_lock_);
    return evictions_;
}

namespace {

// The stores a picture is made of, from its reduced copies down to the decoder's store.
std::vector<TBitmapStore*> StoreChain(TBitmapStore* store, const std::map<int, TRef<TBitmapStore>>& views) {
    // The chain lists the reduced views first, then the store and each wrapper's source down to
    // the innermost store. chain.back() is therefore the decoder's store, the one asked whether it
    // can be read again.
    std::vector<TBitmapStore*> chain;
    for (const auto& [level, view] : views) chain.push_back(view.get());
    for (TBitmapStore* s = store; s;) {
        chain.push_back(s);
        auto* wrapper = dynamic_cast<TWrapperBitmapStore*>(s);
        s = wrapper ? wrapper->Source() : nullptr;
    }
    return chain;
}

// Takes every store's eviction lock; false, with none taken, when one of them is busy.
bool LockChain(const std::vector<TBitmapStore*>& chain) {
    // If any lock fails, the locks taken so far are released in reverse order before returning
    // false.
    for (size_t i = 0; i < chain.size(); ++i) {
        if (chain[i]->TryLockForEviction()) continue;
        while (i > 0) chain[--i]->UnlockAfterEviction();
        return false;
    }
    return true;
}

void UnlockChain(const std::vector<TBitmapStore*>& chain) {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->UnlockAfterEviction();
}

// Under the eviction locks: whether anyone besides the stores holds one of their bitmaps
// (a texture being filled, a drawing, a bitmap made from one of them).
bool HeldOutside(const std::vector<TBitmapStore*>& chain) {
    std::vector<const TBitmap*> kept;
    for (TBitmapStore* s : chain) s->CollectBitmaps(kept);
    std::sort(kept.begin(), kept.end());
    for (size_t i = 0; i < kept.size();) {
        size_t j = i;
        while (j < kept.size() && kept[j] == kept[i]) ++j;
        // Each store's own references are counted by how often the bitmap was collected. A bitmap
        // collected twice but with RefCount 3 has a holder outside the chain.
        if (kept[i]->RefCount() > int32_t(j - i)) return true;
        i = j;
    }
    return false;
}

}  // namespace

std::vector<std::pair<TImageHandle*, int64_t>> TImageCache::EvictionCandidates(const TBitmapStore* keep) {
    std::vector<std::pair<uint64_t, std::pair<TImageHandle*, int64_t>>> found;
    for (auto& [name, list] : table_) {
        for (TImageHandle* h : list) {
            if (!h->store_) continue;
            const std::vector<TBitmapStore*> chain = StoreChain(h->store_.get(), h->views_);
            // A chain that contains the store asking for room, or whose source cannot be read
            // again, is never a candidate.
            if (std::find(chain.begin(), chain.end(), keep) != chain.end() || !chain.back()->Reproducible()) continue;
            // A chain busy making or reading a level is skipped rather than waited for.
            if (!LockChain(chain)) continue;
            int64_t bytes = 0;
            uint64_t last_use = 0;
            for (TBitmapStore* s : chain) {
                bytes += s->Charged();
                last_use = std::max(last_use, s->LastUse());
            }
            // Chains that hold no charged bytes give nothing back and are left out. last_use is
            // the most recent use of any store in the chain.
            const bool idle = bytes > 0 && !HeldOutside(chain);
            UnlockChain(chain);
            if (idle) found.push_back({last_use, {h, bytes}});
        }
    }
    // Ascending last use puts the least recently used first. std::sort is not stable, so handles
    // with equal last use come in no fixed order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<TImageHandle*, int64_t>> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
}

int64_t TImageCache::Reclaimable(const TBitmapStore* keep) {
    std::lock_guard guard(table_lock_);
    int64_t bytes = 0;
    for (const auto& c : EvictionCandidates(keep)) bytes += c.second;
    return bytes;
}

void TImageCache::Reclaim(int64_t bytes, const TBitmapStore* keep) {
    std::lock_guard guard(table_lock_);
    const auto candidates = EvictionCandidates(keep);
    // The room that could exist if every candidate were dropped: what is left now plus all they
    // hold.
    int64_t could = budget_->Left();
    for (const auto& c : candidates) could += c.second;
    // Dropping pictures that still would not make room only costs their next decode.
    if (could < bytes) return;
    for (const auto& [handle, held] : candidates) {
        // Stops once enough is free, so newer candidates survive.
        if (budget_->Left() >= bytes) break;
        const std::vector<TBitmapStore*> chain = StoreChain(handle->store_.get(), handle->views_);
        // The locks were released after the candidates were listed, so the chain is locked and
        // checked again before its levels are dropped.
        if (!LockChain(chain)) continue;
        if (!HeldOutside(chain)) {
            for (TBitmapStore* s : chain) s->DropLevels();
            ++evictions_;
            LogMessage("Picture memory: dropped " + handle->name_ + " (" + std::to_string(held) + " bytes)");
        }
        UnlockChain(chain);
    }
}

TRef<TCachedImage> TImageCache::OpenImage(TImageSource& source, const std::string& name, const TOpenOptions& options) {
    const std::string key_name = NormaliseName(name);
    const int32_t key = source.ImageSourceKey();
    TImageHandle* handle = nullptr;
    {
        std::lock_guard guard(table_lock_);
        // Handles are grouped by normalised name and told apart by source key within the list.
        auto& list = table_[key_name];
        for (TImageHandle* h : list)
            if (h->key_ == key) handle = h;
        if (!handle) {
            handle = new TImageHandle(*this, key_name, key);
            list.push_back(handle);
            ++handles_;
        }
        // The handle gains its user under the table lock, so a concurrent Release cannot delete it
        // before this call loads or wraps it.
        ++handle->users_;
    }
    try {
        {
            std::lock_guard guard(handle->lock_);
            // loaded_ is set even when Load ends with a placeholder, so a failed picture is not
            // retried while its handle lives. If Load throws, loaded_ stays false and the next
            // caller tries again.
            if (!handle->loaded_) {
                Load(*handle, source, name, options);
                handle->loaded_ = true;
            }
        }
        TRef<TBitmapStore> store;
        {
            std::lock_guard guard(table_lock_);
            store = handle->store_;
            if (store && options.reduction_level > 0) {
                // One reduced copy per level, shared, so that the cache sees all of a
                // picture's stores when it judges whether the picture is in use.
                const int level = std::min(options.reduction_level, kMaxMipLevel);
                TRef<TBitmapStore>& view = handle->views_[level];
                if (!view) view = MakeRef<TWrapperBitmapStore>(store, level);
                store = view;
            }
        }
        if (!store) {
            Release(handle);
            return nullptr;
        }
        store->Touch();
        return TRef<TCachedImage>::Adopt(new TCachedImage(std::move(store), name, handle));
    } catch (...) {
        Release(handle);
        throw;
    }
}

void TImageCache::Load(TImageHandle& handle, TImageSource& source, const std::string& name,
                       const TOpenOptions& options) {
    TRef<TBitmapStore> store;
    try {
        // Providers come first. A provider error is logged and the file is tried instead.
        store = source.ProvideImage(name);
    } catch (const Exception& e) {
        LogMessage("Image provider failed on " + name + ": " + e.Message());
    }
    // The failure stays "not found" unless a stream was opened, and becomes a load error from then
    // on, including when the budget refuses the charge.
    TPlaceholderKind failure = TPlaceholderKind::ImageNotFound;
    if (!store) {
        TRef<TStream> stream;
        try {
            stream = source.OpenImageStream(name);
        } catch (const Exception& e) {
            handle.error_ = e.Message();
        }
        if (stream) {
            failure = TPlaceholderKind::ImageLoadError;
            try {
                // What is left of the budget, with what the pictures not in use would give
                // back, bounds the picture before it is decoded.
                TImageLoadParams params{name, source.ImageLimits(), options.progress,
                                        PixelsWithin(budget_->Available())};
                TRef<TImage> image = TImageLoaderRegistry::Default().Load(ReadImageBytes(*stream), params, &handle.error_);
                if (image) {
                    // Only the store is kept. The decoded TImage is dropped at the end of this
                    // block.
                    store = TRef<TBitmapStore>::Share(image->Store());
                    // The caller's callback is for this call only; the store outlives it.
                    store->SetProgress({});
                }
            } catch (const Exception& e) {
                handle.error_ = e.Message();
            } catch (const std::bad_alloc&) {
                handle.error_ = "out of memory";
            }
        }
        if (store) {
            // Two loads at once may each have fitted in what was left: the charge is
            // taken for good only when it still fits (pictures not in use making room).
            const int level = store->OpenedLevel();
            // The charge is for the level the store was opened at, which is reduced for very large
            // pictures.
            const int64_t charge = PictureCharge(store->LevelWidth(level), store->LevelHeight(level));
            // If Take fails, the store is dropped here and a load-error placeholder is used below.
            if (!budget_->Take(charge, store.get())) {
                handle.error_ = "over the memory budget of pictures";
                store.reset();
            } else {
                store->SetBudget(budget_, charge);
            }
        }
        // Orientation wraps the store after charging, so the charge stays with the decoded store.
        if (store) store = OrientStore(std::move(store), source.ImageOrientation(name));
    }
    if (!store) {
        LogMessage(std::string(PlaceholderMessage(failure)) + " " + name +
                   (handle.error_.empty() ? std::string() : " (" + handle.error_ + ")"));
        store = MakePlaceholderStore(failure, name);
        handle.placeholder_ = true;
    } else {
        // Clears messages left by earlier steps, such as a provider or stream error, once a store
        // was obtained.
        handle.error_.clear();
    }
    // store_ is read under the table lock by OpenImage and eviction, so it is written under that
    // lock as well.
    std::lock_guard guard(table_lock_);
    handle.store_ = std::move(store);
}

void TImageCache::Release(TImageHandle* handle) {
    {
        std::lock_guard guard(table_lock_);
        // The handle stays listed while other images still use it.
        if (--handle->users_ > 0) return;
        auto it = table_.find(handle->name_);
        if (it != table_.end()) {
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), handle), list.end());
            if (list.empty()) table_.erase(it);
        }
        --handles_;
    }
    // The picture's stores give their charge back when the last of them goes.
    delete handle;
}

}  // namespace kv
