/*
 * Implements the slide host over one show's files: pictures go through TShowImageSource, which
 * offers each name to the generated-picture maker before reading it, and through the process-wide
 * image cache. The generator's context calls back into the host for cached bitmaps, the current
 * slide size, raw file bytes and button themes, so those lambdas capture this and depend on
 * pictures_ living as long as the host. Button themes are read once and kept by folded name under
 * a lock; background jobs run on a worker that the destructor stops first.
 */
#include "model/show_slide_host.h"

#include "config/case_fold.h"
#include "image/image_cache.h"
#include "foundation/stream.h"
#include "model/button_theme.h"
#include "model/text_bitmap_store.h"

namespace kv {

// When MakeGeneratedPicture gives null, the name is read from the show's files by the base source.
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
                        // Placeholders count as missing here, so a generated picture built from a
                        // missing file gets null instead of the placeholder bitmap.
                        TRef<TCachedImage> image = TImageCache::Global().OpenImage(pictures_, name);
                        if (!image || image->IsPlaceholder()) return nullptr;
                        return TRef<TBitmapStore>::Share(image->Store());
                    },
                    [this] { return SlideSize(); },
                    [this](const std::string& name) -> std::optional<std::vector<uint8_t>> {
                        // No size limit is passed here, unlike the 1 << 16 limit of the tag read
                        // below.
                        TRef<TStream> stream = pictures_.Accessor()->OpenStream(name);
                        if (!stream) return std::nullopt;
                        return ReadStreamBytes(*stream);
                    },
                    [this](const std::string& theme) { return ButtonTheme(theme); }}) {
    // Glyphs of the font cache belong to one show at a time; a show without its own tag
    // gets a new one, so that its glyphs never meet another show's.
    std::string tag = ReadExeGuid([this](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        TRef<TStream> stream = pictures_.Accessor()->OpenStream(name);
        if (!stream) return std::nullopt;
        return ReadStreamBytes(*stream, 1 << 16);
    });
    // The counter is a function-local static shared by every host in the process; pre-increment
    // makes the first tag "untagged show 1".
    if (tag.empty()) {
        static std::atomic<uint64_t> counter{0};
        tag = "untagged show " + std::to_string(++counter);
    }
    TFontCache::Global().SetTag(tag);
}

// Stopping the worker here, before any member is destroyed, keeps jobs from running against a host
// being torn down.
TShowSlideHost::~TShowSlideHost() {
    background_.Stop();
}

// Refuses when background work is off or the job is empty, and passes on Post's result, so a false
// from Post also makes the caller do the work. background_done_ is set before on_done_ runs, so an
// engine woken by it sees the flag in TakeBackgroundDone.
bool TShowSlideHost::RunInBackground(std::function<void()> job) {
    if (!background_on_ || !job) return false;
    return background_.Post([this, job = std::move(job)] {
        job();
        background_done_ = true;
        if (on_done_) on_done_();
    });
}

// Unlike the generator's lookup in the constructor, placeholders are returned as they are.
TRef<TImage> TShowSlideHost::OpenImage(const std::string& name, int level) {
    TImageCache::TOpenOptions options;
    options.reduction_level = level;
    return TImageCache::Global().OpenImage(pictures_, name, options);
}

// The map is checked and filled under themes_lock_, but files are read unlocked between; if two
// callers read one theme, emplace keeps the entry stored first and both return it. A null producer
// is stored too, so a theme without description is not searched for again.
std::shared_ptr<const TButtonProducer> TShowSlideHost::ButtonTheme(const std::string& theme) {
    if (theme.empty()) return nullptr;
    const std::string key = FoldUtf8(theme);
    {
        std::lock_guard<std::mutex> lock(themes_lock_);
        auto it = themes_.find(key);
        if (it != themes_.end()) return it->second;
    }
    // Example: button path "Buttons\" and theme "Blue" try "Buttons\Blue\" first, then
    // "Buttons\Blue\theme.ini". The path uses the theme as given; only the map key is folded.
    const std::string folder = button_path_ + theme + "\\";
    std::optional<std::vector<uint8_t>> bytes;
    for (const std::string& name : {folder, folder + "theme.ini"}) {
        try {
            if (TRef<TStream> stream = pictures_.Accessor()->OpenStream(name)) bytes = ReadStreamBytes(*stream, 1 << 20);
        } catch (const std::exception&) {
            // A folder of that name on disk, or an unreadable entry: not a description.
        }
        if (bytes) break;
    }
    std::shared_ptr<const TButtonProducer> producer;
    if (bytes) {
        TButtonTheme description =
            ReadButtonTheme(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), theme);
        producer = std::make_shared<TButtonProducer>(
            std::move(description), [this, folder](const std::string& file) -> TRef<TBitmapStore> {
                TRef<TCachedImage> image = TImageCache::Global().OpenImage(pictures_, folder + file);
                if (!image || image->IsPlaceholder()) return nullptr;
                return TRef<TBitmapStore>::Share(image->Store());
            });
    } else if (SameName(theme, "aqua")) {
        producer = TButtonProducer::BuiltinAqua();
    }
    std::lock_guard<std::mutex> lock(themes_lock_);
    return themes_.emplace(key, producer).first->second;
}

TRef<TStream> TShowSlideHost::OpenFile(const std::string& name) {
    return pictures_.OpenImageStream(name);
}

// Both start at 1, so SlideSize gives 1 x 1 until the first call here.
void TShowSlideHost::SetSlideSize(TSizeD size) {
    slide_w_.store(size.w);
    slide_h_.store(size.h);
}

TSizeD TShowSlideHost::SlideSize() const {
    return {slide_w_.load(), slide_h_.load()};
}

// An opener set with SetVideoOpener takes precedence; without one, the base reports the file
// missing.
TVideoOpen TShowSlideHost::OpenVideo(const std::string& name, bool from_disk) {
    if (video_opener_) return video_opener_(name, from_disk);
    return TKvlSlideHost::OpenVideo(name, from_disk);
}

// Matching is by SameName; the pointer points into clips_ and is valid until SetVideoClips
// replaces the vector.
const TVideoClip2* TShowSlideHost::FindVideoClip(const std::string& guid) const {
    // The last description of a GUID wins, as with duplicate keys.
    for (auto it = clips_.rbegin(); it != clips_.rend(); ++it)
        if (SameName(it->guid, guid)) return &*it;
    return nullptr;
}

}  // namespace kv
