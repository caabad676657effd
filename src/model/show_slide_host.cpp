#include "model/show_slide_host.h"

#include "image/image_cache.h"

namespace kv {

TRef<TBitmapStore> TShowImageSource::ProvideImage(const std::string& name) {
    if (TRef<TBitmapStore> made = MakeGeneratedPicture(name, context_)) return made;
    return TAccessorImageSource::ProvideImage(name);
}

TShowSlideHost::TShowSlideHost(TRef<TFileAccessor> accessor, std::string button_path, int32_t slides_count)
    : button_path_(std::move(button_path)),
      slides_count_(slides_count),
      pictures_(std::move(accessor),
                TGeneratedContext{
                    [this](const std::string& name) -> TRef<TBitmapStore> {
                        TRef<TCachedImage> image = TImageCache::Global().OpenImage(pictures_, name);
                        if (!image || image->IsPlaceholder()) return nullptr;
                        return TRef<TBitmapStore>::Share(image->Store());
                    },
                    [this] { return SlideSize(); }}) {}

TRef<TImage> TShowSlideHost::OpenImage(const std::string& name, int level) {
    TImageCache::TOpenOptions options;
    options.reduction_level = level;
    return TImageCache::Global().OpenImage(pictures_, name, options);
}

TRef<TStream> TShowSlideHost::OpenFile(const std::string& name) {
    return pictures_.OpenImageStream(name);
}

void TShowSlideHost::SetSlideSize(TSizeD size) {
    slide_w_.store(size.w);
    slide_h_.store(size.h);
}

TSizeD TShowSlideHost::SlideSize() const {
    return {slide_w_.load(), slide_h_.load()};
}

}  // namespace kv
