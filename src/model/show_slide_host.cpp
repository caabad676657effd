#include "model/show_slide_host.h"

#include "config/case_fold.h"
#include "image/image_cache.h"
#include "foundation/stream.h"
#include "model/text_bitmap_store.h"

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
                    [this] { return SlideSize(); },
                    [this](const std::string& name) -> std::optional<std::vector<uint8_t>> {
                        TRef<TStream> stream = pictures_.Accessor()->OpenStream(name);
                        if (!stream) return std::nullopt;
                        return ReadStreamBytes(*stream);
                    }}) {
    // Glyphs of the font cache belong to one show at a time; a show without its own tag
    // gets a new one, so that its glyphs never meet another show's.
    std::string tag = ReadExeGuid([this](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        TRef<TStream> stream = pictures_.Accessor()->OpenStream(name);
        if (!stream) return std::nullopt;
        return ReadStreamBytes(*stream, 1 << 16);
    });
    if (tag.empty()) {
        static std::atomic<uint64_t> counter{0};
        tag = "untagged show " + std::to_string(++counter);
    }
    TFontCache::Global().SetTag(tag);
}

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
