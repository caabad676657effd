/*
 * Default behaviour of the slide host: the default eye, the video stub, and the image-cache host's
 * picture and file opening.
 */
#include "model/slide_host.h"

#include "image/image_cache.h"
#include "model/kvl_slide.h"

namespace kv {

// The eye sits at the slide's centre, one screen height in front (negative z); heights of 1 or
// less use 1, so a zero-height slide still gets distance 1.
TEye TKvlSlideHost::DefaultEye(const TKvlSlide& slide) {
    const TPointF c = slide.Centre();
    const double h = slide.ScreenSize().h;
    return TEye{{c.x, c.y, -(h > 1 ? h : 1)}};
}

TRef<TImage> TImageCacheSlideHost::OpenImage(const std::string& name, int level) {
    TImageCache::TOpenOptions options;
    options.reduction_level = level;
    return TImageCache::Global().OpenImage(source_, name, options);
}

// from_disk is ignored; the error names the file.
TVideoOpen TKvlSlideHost::OpenVideo(const std::string& name, bool) {
    TVideoOpen open;
    open.missing = true;
    open.error = "no video support for " + name;
    return open;
}

TRef<TStream> TImageCacheSlideHost::OpenFile(const std::string& name) {
    return source_.OpenImageStream(name);
}

}  // namespace kv
