/*
 * Adapts a TFileAccessor to the image cache's TImageSource. Pictures made by the file source's
 * providers come first; otherwise the named entry is opened as a stream, with rotation and size
 * limits taken from the accessor and its source. OpenShowImage wraps a borrowed accessor in such a
 * source for the length of one cache call.
 */
#include "image/accessor_image_source.h"

#include <algorithm>

#include "foundation/exceptions.h"
#include "package/file_source.h"

namespace kv {

int32_t TAccessorImageSource::ImageSourceKey() const { return accessor_->Source()->SourceNumber(); }

TRef<TBitmapStore> TAccessorImageSource::ProvideImage(const std::string& name) {
    TFileSource* source = accessor_->Source();
    for (const auto& provider : source->ImageProviders()) {
        TRef<TRefObject> made = provider(*source, name);
        // The first provider that returns a bitmap store wins. Share takes a reference of its own
        // because made releases its reference when the loop moves on.
        if (auto* store = dynamic_cast<TBitmapStore*>(made.get())) return TRef<TBitmapStore>::Share(store);
    }
    return nullptr;
}

TRef<TStream> TAccessorImageSource::OpenImageStream(const std::string& name) {
    // A damaged entry counts as a missing file here: the cache shows the placeholder.
    try {
        return accessor_->OpenStream(name);
    } catch (const Exception&) {
        return nullptr;
    }
}

int TAccessorImageSource::ImageOrientation(const std::string& name) {
    return accessor_->Source()->RotationOf(name);
}

TImageLimits TAccessorImageSource::ImageLimits() const {
    TImageLimits limits;
    // The accessor can only lower the hard limits; 0 or less means no wish of its own.
    int32_t w = accessor_->MaxImageWidth(), h = accessor_->MaxImageHeight();
    // Example: 4000 x 3000 gives max_side 4000 and max_pixels 12,000,000, while 4000 x 0 lowers
    // only the side.
    int32_t side = std::max(w, h);
    if (side > 0) limits.max_side = std::min(limits.max_side, side);
    if (w > 0 && h > 0) limits.max_pixels = std::min<int64_t>(limits.max_pixels, int64_t(w) * h);
    return limits;
}

TRef<TCachedImage> OpenShowImage(TFileAccessor& accessor, const std::string& name, TProgressCallback progress,
                                 TImageCache& cache) {
    TAccessorImageSource source(TRef<TFileAccessor>::Share(&accessor));
    TImageCache::TOpenOptions options;
    // A negative reduction level counts as 0.
    options.reduction_level = std::max(accessor.ReductionLevel(), 0);
    options.progress = std::move(progress);
    return cache.OpenImage(source, name, options);
}

}  // namespace kv
