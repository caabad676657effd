#pragma once
// TShowSlideHost: what the slides of a show get their pictures from, wherever they are
// hosted (the player's loader, kvtool render and tree). Pictures come
// through the image cache from the show's files; names with a generated-picture prefix
// ("Text: ", "Mask: ", "PresetedMask:", ...) are made instead of read (generated_images.h).
// Shared by the slides of one loader; called on the loader thread.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>
#include <string>

#include "image/accessor_image_source.h"
#include "model/background_jobs.h"
#include "model/generated_images.h"
#include "model/slide_host.h"

namespace kv {

// The show's files as a picture source, generated names first.
class TShowImageSource : public TAccessorImageSource {
public:
    TShowImageSource(TRef<TFileAccessor> accessor, TGeneratedContext context)
        : TAccessorImageSource(std::move(accessor)), context_(std::move(context)) {}
    TRef<TBitmapStore> ProvideImage(const std::string& name) override;

private:
    TGeneratedContext context_;
};

class TShowSlideHost : public TKvlSlideHost {
public:
    // button_path: [Main] PathToButtons; slides_count: the show's number of slides.
    TShowSlideHost(TRef<TFileAccessor> accessor, std::string button_path, int32_t slides_count = 0);
    ~TShowSlideHost() override;

    TRef<TImage> OpenImage(const std::string& name, int level) override;
    std::string ButtonPath() const override { return button_path_; }
    // A theme's description is the show file PathToButtons + theme + "\\" (an entry of a
    // container), or "theme.ini" in that folder (a show on disk); "aqua" is the player's own
    // when the show has none.
    std::shared_ptr<const TButtonProducer> ButtonTheme(const std::string& theme) override;
    int32_t SlidesCount() const override { return slides_count_; }
    TRef<TStream> OpenFile(const std::string& name) override;

    // Videos: opened by whoever hosts the slides (the video subsystem's shared feeds), and
    // the show's shared clip descriptions. Set before slides are built.
    using VideoOpener = std::function<TVideoOpen(const std::string& name, bool from_disk)>;
    void SetVideoOpener(VideoOpener opener) { video_opener_ = std::move(opener); }
    void SetVideoClips(std::vector<TVideoClip2> clips) { clips_ = std::move(clips); }
    TVideoOpen OpenVideo(const std::string& name, bool from_disk) override;
    const TVideoClip2* FindVideoClip(const std::string& guid) const override;

    // The size slides have on screen now (for the slide-effect buffer).
    void SetSlideSize(TSizeD size);
    TImageSource& Pictures() { return pictures_; }
    // The outgoing (1) and incoming (2) slide pictures while the content slide of a
    // slide-based transition is drawn (null otherwise). Drawing thread.
    void SetEffectBuffers(TImage* outgoing, TImage* incoming) {
        buffers_[0] = outgoing;
        buffers_[1] = incoming;
    }
    TImage* EffectBuffer(int which) override { return which == 1 || which == 2 ? buffers_[which - 1] : nullptr; }

    // On: work that slides hand over while they play (changed shadow pictures) runs on a
    // worker of the host. Off (the default, for pictures that must be complete when a frame
    // is drawn, as kvtool draws them): RunInBackground refuses and the slides do it at once.
    void SetBackgroundWork(bool on) { background_on_ = on; }
    bool RunInBackground(std::function<void()> job) override;
    // Background jobs finished since the last call (the engine draws again when some did).
    bool TakeBackgroundDone() { return background_done_.exchange(false); }
    // Called on the worker after each job (the engine is woken, so that a standing frame
    // shows what arrived). Set before the first job.
    void SetOnBackgroundDone(std::function<void()> done) { on_done_ = std::move(done); }
    // Waits for the jobs posted so far.
    void DrainBackground() { background_.Drain(); }

private:
    TSizeD SlideSize() const;

    std::string button_path_;
    int32_t slides_count_;
    std::mutex themes_lock_;
    std::map<std::string, std::shared_ptr<const TButtonProducer>> themes_;  // by folded name
    std::atomic<double> slide_w_{1}, slide_h_{1};
    TImage* buffers_[2] = {nullptr, nullptr};
    TShowImageSource pictures_;
    VideoOpener video_opener_;
    std::vector<TVideoClip2> clips_;
    std::atomic<bool> background_on_{false};
    std::atomic<bool> background_done_{false};
    std::function<void()> on_done_;
    // Last: its worker ends before anything its jobs use goes.
    TBackgroundJobs background_;
};

}  // namespace kv
