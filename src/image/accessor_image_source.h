#pragma once
// The show's file accessor as a source of pictures for the image cache: generated images
// from the source's providers first, then the file by name, turned as "RotationState" says.

#include "image/image_cache.h"
#include "package/file_accessor.h"

namespace kv {

class TAccessorImageSource : public TImageSource {
public:
    explicit TAccessorImageSource(TRef<TFileAccessor> accessor) : accessor_(std::move(accessor)) {}

    int32_t ImageSourceKey() const override;
    TRef<TBitmapStore> ProvideImage(const std::string& name) override;
    TRef<TStream> OpenImageStream(const std::string& name) override;
    int ImageOrientation(const std::string& name) override;
    TImageLimits ImageLimits() const override;

    TFileAccessor* Accessor() const { return accessor_.get(); }

private:
    TRef<TFileAccessor> accessor_;
};

// A picture of the show as slides open it: through the image cache (the process-wide one
// unless another is given), as a reduced copy when the accessor has a reduction level above
// 0. Never null: a missing or undecodable file gives its placeholder.
TRef<TCachedImage> OpenShowImage(TFileAccessor& accessor, const std::string& name, TProgressCallback progress = {},
                                 TImageCache& cache = TImageCache::Global());

}  // namespace kv
