#pragma once
// TOfflineFrames: draws the frames of a show headless at any show times, as the player
// shows them: the slides visible at a time are built by the engine's slide producer as the
// loader builds them (every picture decoded before the frame is drawn), composed by the
// engine's root item (during a change both slides, through the transition) and drawn
// through the slide drawer with the show's background colour and unsharp pass, then the
// overlay above them as the player draws it: the dialogs, the logo and the bars around the
// slide area. Videos show the exact frame of each time (their feeds wait for it).
//
// The clock is the caller's: frames may be asked for at any times; the slides built for
// one frame are kept for the next while it still shows them, so a run of frames at rising
// times builds each slide once. Every frame is read back into Pixels().
//
// Slides are built on the drawing thread when they are first shown, or, once
// BuildOnLoader was called, ahead on the player's loader thread (engine/loader_thread.h):
// it builds the slides of the time last drawn and the next ones while frames are drawn,
// and a frame waits for the slides it shows (the frames are the same either way).
//
// One thread (the one that draws) for all calls.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw_container.h"
#include "engine/loader_thread.h"
#include "engine/root_item.h"
#include "engine/slide_producer.h"
#include "engine/timing.h"
#include "model/kvl_source.h"
#include "overlay/third_slide.h"
#include "package/file_accessor.h"
#include "render/drawer.h"
#include "render/pixel_buffer.h"

namespace kv {

class TShowVideoFeeds;

class TOfflineFrames {
public:
    // Frames of width x height. Raises when the show has no slides or no size, or when no
    // OpenGL context can be made for drawing. With `navigation`, the show's navigation bar
    // shows as it stands after a pointer move while the show plays (its fade-in over), sized
    // for a display of `dpi`; without, the frames carry no bar (exports, printed slides).
    TOfflineFrames(TRef<TKvlSource> source, TRef<TFileAccessor> files, int32_t width, int32_t height,
                   const TNavOptions* navigation = nullptr, double dpi = 96);
    ~TOfflineFrames();
    TOfflineFrames(const TOfflineFrames&) = delete;
    TOfflineFrames& operator=(const TOfflineFrames&) = delete;

    // From now on slides are built ahead on a loader thread (see above). Raises when the
    // thread cannot start.
    void BuildOnLoader();

    // Opens dialog NAME on top, fully faded in, as an "opendialog(" action would (the same
    // name again closes it). Raises when the show has no such dialog.
    void OpenDialog(const std::string& name);
    // Draws the frame shown at show time ms; raises when it cannot be drawn.
    void Draw(double time);
    // The picture of the last frame drawn (BGRA32, width x height).
    const TPixelBuffer& Pixels() const;
    // Frames read back while the next ones are drawn: with a queue of n frames (1 to 3),
    // Draw returns once the frame is drawn and its read-back started, and TakeFrame hands
    // out the frames drawn, oldest first, with the same pixels Pixels() would have held.
    // Keep fewer than n frames waiting before each Draw: a Draw with the queue full moves
    // the oldest to Pixels(). 0 (the default): every Draw reads its frame into Pixels().
    void SetReadQueue(int frames);
    // Waits for the oldest frame queued and writes it into out (which is reused when it
    // has the size); false when none waits or it could not be read back.
    bool TakeFrame(TPixelBuffer& out);
    size_t QueuedFrames() const;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // The slides built so far (each once while it stays in view).
    int64_t SlidesBuilt() const { return built_; }

private:
    class TFrameItem;
    class TLoaderProducer;
    // The slides shown at a time, built where they were not yet.
    std::vector<TRef<TDrawContainer>> SlidesAt(double time);
    // The slide of an index: from the loader's list (waiting for it while the loader is
    // at work on it) or built here. Null when it cannot be built.
    TRef<TDrawContainer> Slide(int32_t index);
    void StopLoaderThread();

    TRef<TKvlSource> source_;
    int32_t width_ = 0, height_ = 0;
    TRef<TTiming> timing_;
    TRef<TSlideProducer> producer_;
    std::shared_ptr<TShowVideoFeeds> videos_;
    TRect area_;
    uint32_t background_ = 0;
    std::map<int32_t, TRef<TDrawContainer>> slides_;
    std::vector<TRef<TKvlDialog>> dialogs_;
    TRef<TRootItem> root_;
    TRef<TThirdSlide> overlay_;
    TRef<T3DEngine> engine_;
    TRef<TDrawDevice> device_;
    TRef<T3DDrawer> drawer_;
    TRef<TFrameItem> frame_;
    int64_t built_ = 0;
    // The loader, the queue its lists come in and the latest list (null without a loader).
    TRef<TLoaderProducer> loader_producer_;
    TRef<TSlideLoaderThread> loader_;
    TRef<TThreadEventList> lists_;
    std::vector<TRef<TSlideContainer>> listed_;
    // The navigation bar's clock (null without a bar) and its fade-in.
    std::shared_ptr<double> nav_clock_;
    double nav_fade_ms_ = 0;
    bool nav_shown_ = false;
};

}  // namespace kv
