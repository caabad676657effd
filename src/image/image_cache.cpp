#include "image/image_cache.h"

#include <unistd.h>

#include <algorithm>

#include "foundation/log.h"
#include "image/placeholder.h"

namespace kv {

TRef<TBitmapStore> OrientStore(TRef<TBitmapStore> store, int orientation) {
    if (!store || (orientation != 3 && orientation != 6 && orientation != 8)) return store;
    return MakeRef<TWrapperBitmapStore>(std::move(store), 0, orientation);
}

void TCachedImage::Dispose() {
    if (TImageHandle* h = std::exchange(handle_, nullptr)) h->cache_.Release(h);
    TImage::Dispose();
}

TImageCache& TImageCache::Global() {
    // Never destroyed: images may still be freed by threads that outlive static destruction.
    static TImageCache* cache = new TImageCache;
    return *cache;
}

TImageCache::~TImageCache() {
    std::lock_guard guard(table_lock_);
    for (auto& [name, list] : table_)
        for (TImageHandle* h : list) delete h;
}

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

namespace {
// Three times the bytes a pixel is charged: 4 at level 0 and a third more for the smaller
// levels.
constexpr int64_t kChargePerPixelTimes3 = 4 * 4;
}  // namespace

int64_t TImageCache::DefaultBudget() {
    constexpr int64_t kMaxBudget = int64_t(2) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return kMaxBudget;
    return std::min(kMaxBudget, int64_t(pages) * int64_t(page_size) / 4);
}

int64_t TImageCache::PictureCharge(int64_t width, int64_t height) {
    return std::max<int64_t>(width, 0) * std::max<int64_t>(height, 0) * kChargePerPixelTimes3 / 3;
}

int64_t TImageCache::PixelsWithin(int64_t bytes) {
    return std::max<int64_t>(bytes, 0) * 3 / kChargePerPixelTimes3;
}

int64_t TImageCache::Budget() const { return budget_->Limit(); }

void TImageCache::SetBudget(int64_t bytes) { budget_->SetLimit(bytes); }

int64_t TImageCache::BudgetUsed() const { return budget_->Used(); }

TRef<TCachedImage> TImageCache::OpenImage(TImageSource& source, const std::string& name, const TOpenOptions& options) {
    const std::string key_name = NormaliseName(name);
    const int32_t key = source.ImageSourceKey();
    TImageHandle* handle = nullptr;
    {
        std::lock_guard guard(table_lock_);
        auto& list = table_[key_name];
        for (TImageHandle* h : list)
            if (h->key_ == key) handle = h;
        if (!handle) {
            handle = new TImageHandle(*this, key_name, key);
            list.push_back(handle);
            ++handles_;
        }
        ++handle->users_;
    }
    try {
        {
            std::lock_guard guard(handle->lock_);
            if (!handle->loaded_) {
                Load(*handle, source, name, options);
                handle->loaded_ = true;
            }
        }
        if (!handle->store_) {
            Release(handle);
            return nullptr;
        }
        TRef<TBitmapStore> store = handle->store_;
        if (options.reduction_level > 0)
            store = MakeRef<TWrapperBitmapStore>(std::move(store), std::min(options.reduction_level, kMaxMipLevel));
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
        store = source.ProvideImage(name);
    } catch (const Exception& e) {
        LogMessage("Image provider failed on " + name + ": " + e.Message());
    }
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
                // What is left of the budget bounds the picture before it is decoded.
                TImageLoadParams params{name, source.ImageLimits(), options.progress,
                                        PixelsWithin(budget_->Left()), budget_};
                TRef<TImage> image = TImageLoaderRegistry::Default().Load(ReadImageBytes(*stream), params, &handle.error_);
                if (image) {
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
            // taken for good only when it still fits.
            const int level = store->OpenedLevel();
            const int64_t charge = PictureCharge(store->LevelWidth(level), store->LevelHeight(level));
            if (!budget_->Take(charge)) {
                handle.error_ = "over the memory budget of pictures";
                store.reset();
            } else {
                std::lock_guard guard(table_lock_);
                handle.charged_ = charge;
            }
        }
        if (store) store = OrientStore(std::move(store), source.ImageOrientation(name));
    }
    if (!store) {
        LogMessage(std::string(PlaceholderMessage(failure)) + " " + name +
                   (handle.error_.empty() ? std::string() : " (" + handle.error_ + ")"));
        store = MakePlaceholderStore(failure, name);
        handle.placeholder_ = true;
    } else {
        handle.error_.clear();
    }
    handle.store_ = std::move(store);
}

void TImageCache::Release(TImageHandle* handle) {
    {
        std::lock_guard guard(table_lock_);
        if (--handle->users_ > 0) return;
        auto it = table_.find(handle->name_);
        if (it != table_.end()) {
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), handle), list.end());
            if (list.empty()) table_.erase(it);
        }
        --handles_;
    }
    budget_->Give(handle->charged_);
    delete handle;
}

}  // namespace kv
