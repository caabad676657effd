#include "image/image_cache.h"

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
                TImageLoadParams params{name, source.ImageLimits(), options.progress};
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
    delete handle;
}

}  // namespace kv
