#include "model/show_slide_host.h"

#include "config/case_fold.h"
#include "image/image_cache.h"

namespace kv {

TRef<TBitmapStore> TShowImageSource::ProvideImage(const std::string& name) {
    if (TRef<TBitmapStore> made = MakeGeneratedPicture(name, context_)) return made;
    return TAccessorImageSource::ProvideImage(name);
}

TShowSlideHost::TShowSlideHost(TRef<TFileAccessor> accessor, std::string button_path)
    : button_path_(std::move(button_path)),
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

void TShowSlideHost::SetSlideSize(TSizeD size) {
    slide_w_.store(size.w);
    slide_h_.store(size.h);
}

TSizeD TShowSlideHost::SlideSize() const {
    return {slide_w_.load(), slide_h_.load()};
}

TVideoOpen TShowSlideHost::OpenVideo(const std::string& name, bool from_disk) {
    if (video_opener_) return video_opener_(name, from_disk);
    return TKvlSlideHost::OpenVideo(name, from_disk);
}

const TVideoClip2* TShowSlideHost::FindVideoClip(const std::string& guid) const {
    // The last description of a GUID wins, as with duplicate keys.
    for (auto it = clips_.rbegin(); it != clips_.rend(); ++it)
        if (SameName(it->guid, guid)) return &*it;
    return nullptr;
}

}  // namespace kv
