#pragma once
// What a slide needs from the show around it. The engine's loader implements it over the
// show's files and the image cache; tests and kvtool use TImageCacheSlideHost.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "image/image.h"
#include "model/layout.h"
#include "model/video_feed.h"

namespace kv {

class TButtonProducer;
class TDrawItem;
class TKvlObject;
class TKvlSlide;
class TImageSource;
class TStream;

class TKvlSlideHost {
public:
    virtual ~TKvlSlideHost() = default;

    // The picture an object names: a file of the show or a generated name. Never null: a
    // missing or broken picture is the placeholder. `level` > 0 asks for a copy reduced to
    // that mip level. Called on the loader thread.
    virtual TRef<TImage> OpenImage(const std::string& name, int level) = 0;
    // The folder prefix of button pictures.
    virtual std::string ButtonPath() const { return {}; }
    // The producer of a button theme of the show (one per theme and show); null when the
    // show has no such theme. Called on the loader thread.
    virtual std::shared_ptr<const TButtonProducer> ButtonTheme(const std::string& /*theme*/) { return nullptr; }
    // The number of slides of the show (the "<%SlidesCount%>" of texts); 0 when unknown.
    virtual int32_t SlidesCount() const { return 0; }
    // A file of the show opened afresh from its start (a picture's metadata is read from
    // it); nullptr when there is no such file or it cannot be opened. The caller owns it.
    virtual TRef<TStream> OpenFile(const std::string& /*name*/) { return nullptr; }
    // The eye the drawer will use, in the slide's pixels; by default centred on the slide
    // at one slide height in front of it.
    virtual TEye Eye(const TKvlSlide& slide) const { return DefaultEye(slide); }
    static TEye DefaultEye(const TKvlSlide& slide);
    // False once the loader no longer needs the slide (stops the measuring pass early).
    virtual bool IsSlideWanted(const TKvlSlide&) const { return true; }
    // The hide callback: true hides the object (for example while the slide is grabbed).
    virtual bool HasHideCallback() const { return false; }
    virtual bool IsObjectHidden(const TKvlObject&) const { return false; }
    // What a viewport without mask content draws through its stencil; nullptr for nothing.
    virtual TDrawItem* DefaultMaskContent() { return nullptr; }
    // Outgoing (1) or incoming (2) slide picture of a slide-based transition; nullptr when
    // none is being drawn.
    virtual TImage* EffectBuffer(int /*which*/) { return nullptr; }
    // The video a video object names: a file of the show, or beside the show on disk.
    // Objects naming one file share its feed. Called on the loader thread. Hosts without
    // video report the file as missing.
    virtual TVideoOpen OpenVideo(const std::string& name, bool from_disk);
    // The shared clip description of a "ClipGUID", or nullptr.
    virtual const TVideoClip2* FindVideoClip(const std::string& /*guid*/) const { return nullptr; }
    // Runs `job` on a worker of the host, away from the drawing thread (a shadow picture
    // whose parameters changed while the slide plays); false when the host has none, and
    // the caller then does the work itself. The job may run after the object that posted
    // it is gone, never after the host.
    virtual bool RunInBackground(std::function<void()> /*job*/) { return false; }
};

// A host over one picture source and the process-wide image cache.
class TImageCacheSlideHost : public TKvlSlideHost {
public:
    explicit TImageCacheSlideHost(TImageSource& source) : source_(source) {}
    TRef<TImage> OpenImage(const std::string& name, int level) override;
    int32_t SlidesCount() const override { return slides_count_; }
    TRef<TStream> OpenFile(const std::string& name) override;
    void SetSlidesCount(int32_t count) { slides_count_ = count; }

private:
    TImageSource& source_;
    int32_t slides_count_ = 0;
};

}  // namespace kv
