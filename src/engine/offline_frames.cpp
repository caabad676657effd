#include "engine/offline_frames.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include "engine/engine_codes.h"
#include "engine/slide_effects.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "render/backends/back_ends.h"
#include "render/device.h"
#include "render/pacing.h"
#include "video/video_feeds.h"

namespace kv {

// The frame: background colour, the root item in the slide area (with the unsharp pass
// when the show asks for one), then the overlay, which has the bars around the slide area
// drawn where they belong among its pictures.
class TOfflineFrames::TFrameItem : public TDrawItem {
public:
    TFrameItem(T3DDrawer& drawer, TRootItem& root, TThirdSlide& overlay, TRect slide_rect,
               uint32_t background)
        : drawer_(drawer), root_(root), overlay_(overlay), rect_(slide_rect), background_(background) {}

    void Draw(TDeviceDrawer&) override {
        drawer_.SetViewport({});
        drawer_.Clear(0xFF000000u | background_);
        drawer_.SetViewport(rect_);
        drawer_.Draw(root_);
        drawer_.SetViewport({});
        drawer_.Draw(overlay_);
    }
    void AfterDraw(TDeviceDrawer& d) override { root_.AfterDraw(d); }

private:
    T3DDrawer& drawer_;
    TRootItem& root_;
    TThirdSlide& overlay_;
    TRect rect_;
    uint32_t background_;
};

// The producer as the loader sees it: the same slides, nothing kept ahead beyond the
// window (an export moves on through the show, no key jumps), and the indices that could
// not be built, so that a frame does not wait for them.
class TOfflineFrames::TLoaderProducer : public TContainerProducer {
public:
    explicit TLoaderProducer(TRef<TSlideProducer> producer) : producer_(std::move(producer)) {}

    TIndexRange IndexRangeAt(double t) override { return producer_->IndexRangeAt(t); }
    TRef<TSlideContainer> MakeContainer(int32_t index) override {
        TRef<TSlideContainer> c = producer_->MakeContainer(index);
        std::lock_guard<std::mutex> g(lock_);
        if (c)
            failed_.erase(index);
        else
            failed_.insert(index);
        return c;
    }
    bool Failed(int32_t index) const {
        std::lock_guard<std::mutex> g(lock_);
        return failed_.count(index) > 0;
    }

private:
    TRef<TSlideProducer> producer_;
    mutable std::mutex lock_;
    std::set<int32_t> failed_;
};

TOfflineFrames::TOfflineFrames(TRef<TKvlSource> source, TRef<TFileAccessor> files, int32_t width,
                               int32_t height, const TNavOptions* navigation, double dpi)
    : source_(std::move(source)), width_(width), height_(height) {
    if (source_->SlideCount() <= 0) throw Exception("No Slides in Presentation");
    const double design_w = source_->Options().design_width, design_h = source_->Options().design_height;
    if (design_w <= 0 || design_h <= 0) throw Exception("ZeroSize of Presentation!");
    const TRenderBackEnd* gl = FindRenderBackEnd("gl");
    if (!gl || !gl->probe()) throw Exception("No OpenGL context can be made for drawing");

    timing_ = MakeRef<TTiming>();
    producer_ = MakeRef<TSlideProducer>(source_, timing_);
    producer_->SetGeometry(width, height, kFitInside);
    InstallSlideEffects(producer_);
    videos_ = std::make_shared<TShowVideoFeeds>(std::move(files), true);
    producer_->Host().SetVideoOpener([videos = videos_](const std::string& name, bool from_disk) {
        return videos->Open(name, from_disk);
    });
    area_ = producer_->GetSlideRect();
    root_ = MakeRef<TRootItem>();
    root_->SetUnsharpAmount(source_->UnsharpAmount());

    // The overlay as the engine makes it for the window. Dialogs get their pictures through
    // the producer's host: it outlives them.
    TThirdSlide::TSetup setup;
    setup.slide_rect = area_;
    setup.window_width = width, setup.window_height = height;
    setup.slide_width = int32_t(design_w), setup.slide_height = int32_t(design_h);
    setup.no_controls = navigation == nullptr;
    setup.options = source_->Options();
    setup.pictures = &producer_->Host().Pictures();
    background_ = source_->BackgroundColor() & 0xFFFFFFu;
    TOverlayCallbacks callbacks;
    callbacks.draw_background_bars = [area = area_, background = background_](TDeviceDrawer& d) {
        d.DrawBackgroundBars(area, background);
    };
    if (navigation) {
        // The bar runs on a clock of its own, so that its fade-in can be over at once.
        setup.navigation = *navigation;
        setup.dpi = dpi;
        setup.duration_ms = int64_t(std::clamp(std::nearbyint(source_->Duration()), 0.0, 9e15));
        setup.volume = 1;
        nav_clock_ = std::make_shared<double>(0);
        setup.clock = [clock = nav_clock_] { return *clock; };
        nav_fade_ms_ = std::max(0, navigation->show_fade_ms);
        callbacks.is_playing = [] { return true; };
    }
    overlay_ = MakeRef<TThirdSlide>(setup, std::move(callbacks));
    if (navigation) overlay_->HitTest(kMouseMove, -100000, -100000, 0);

    SetPresentPacing(false);
    engine_ = RenderEngine(gl->name);
    if (!engine_) throw Exception("No OpenGL context can be made for drawing");
    device_ = MakeRef<TDrawDevice>(TRect{0, 0, width, height});
    drawer_ = MakeRef<T3DDrawer>(engine_.get());
    drawer_->Attach(device_.get());
    drawer_->SetCaptureMode(true);
    frame_ = MakeRef<TFrameItem>(*drawer_, *root_, *overlay_, area_, background_);
}

TOfflineFrames::~TOfflineFrames() {
    StopLoaderThread();
    try {
        if (drawer_) {
            for (auto& [index, c] : slides_)
                if (c->Slide()) c->Slide()->ReleaseDeviceObjects(*drawer_);
            if (overlay_) overlay_->ReleaseDeviceObjects(*drawer_);
        }
    } catch (const std::exception& e) {
        LogMessage(std::string("TOfflineFrames: release failed: ") + e.what());
    }
    slides_.clear();
    frame_.reset();
    if (producer_) RemoveSlideEffects(producer_.get());
}

void TOfflineFrames::BuildOnLoader() {
    if (loader_) return;
    // The lists come as messages the drawing thread takes while it waits for slides.
    lists_ = MakeRef<TThreadEventList>([this](int32_t code, TRefObject* payload) {
        auto* data = dynamic_cast<TSlideData*>(payload);
        if (code == kRequestSlideList && data) listed_ = data->containers;
    });
    lists_->SetOwnerThread(std::this_thread::get_id());
    loader_producer_ = MakeRef<TLoaderProducer>(producer_);
    // The slides of the time and the two after it.
    loader_ = MakeRef<TSlideLoaderThread>(loader_producer_, timing_, 3);
    loader_->ConnectEngine(lists_);
    if (!loader_->Start()) {
        loader_.reset();
        throw Exception("The loader thread does not start");
    }
}

void TOfflineFrames::StopLoaderThread() {
    if (!loader_) return;
    StopLoader(*loader_, *lists_);
    lists_->Close();
    listed_.clear();
    loader_.reset();
}

TRef<TDrawContainer> TOfflineFrames::Slide(int32_t index) {
    auto as_drawn = [](const TRef<TSlideContainer>& c) {
        auto* d = dynamic_cast<TDrawContainer*>(c.get());
        return d ? TRef<TDrawContainer>::Share(d) : TRef<TDrawContainer>();
    };
    // The loader builds the slides of the time just set and the two after them; wait for
    // this one unless it lies elsewhere, could not be built or the loader has ended.
    const int32_t window = producer_->IndexRangeAt(timing_->Current()).first;
    if (loader_ && index >= window && index <= window + 2) {
        for (;;) {
            lists_->Process();
            for (const TRef<TSlideContainer>& c : listed_)
                if (c && c->Index() == index) return as_drawn(c);
            if (loader_producer_->Failed(index) || !loader_->Active()) break;
            lists_->Wait(TSlideLoaderThread::kPassSleepMs);
        }
        if (loader_producer_->Failed(index)) return nullptr;
    }
    return as_drawn(producer_->MakeContainer(index));
}

void TOfflineFrames::OpenDialog(const std::string& name) {
    TRef<TKvlDialog> dialog = producer_->MakeDialog(name);
    if (!dialog) throw Exception("No dialog " + name);
    dialogs_.push_back(dialog);
    overlay_->OpenDialog(std::move(dialog));
    overlay_->FinishFades();
    dialogs_.back()->Preload(*drawer_);
}

std::vector<TRef<TDrawContainer>> TOfflineFrames::SlidesAt(double time) {
    // Time 0 belongs to the blank before the first slide on the timeline, but the show's
    // first frame is its first slide: draw that.
    TIndexRange range = producer_->IndexRangeAt(time);
    if (range.first < 0 && time == 0) range = {0, 0};
    const int32_t first = std::max(range.first, 0);
    // The loader's latest list: it does not wait for the next slide shown to hand it on.
    if (lists_) lists_->Process();
    // Slides no longer in view give their device resources back and are freed.
    for (auto it = slides_.begin(); it != slides_.end();) {
        if (it->first >= first && it->first <= range.last) {
            ++it;
            continue;
        }
        if (it->second->Slide()) it->second->Slide()->ReleaseDeviceObjects(*drawer_);
        it = slides_.erase(it);
    }
    std::vector<TRef<TDrawContainer>> shown;
    for (int32_t i = first; i <= range.last; ++i) {
        auto it = slides_.find(i);
        if (it == slides_.end()) {
            TRef<TDrawContainer> d = Slide(i);
            if (!d) continue;
            ++built_;
            it = slides_.emplace(i, std::move(d)).first;
        }
        shown.push_back(it->second);
    }
    return shown;
}

void TOfflineFrames::Draw(double time) {
    timing_->SetCurrent(time);
    std::vector<TRef<TDrawContainer>> shown = SlidesAt(time);
    root_->Compose(shown, time, nullptr);
    if (nav_clock_) {
        if (!nav_shown_) {
            // The pointer moved at the first frame; the bar's fade-in is over by the time
            // the frame shows.
            overlay_->SetTime(time);
            *nav_clock_ = nav_fade_ms_;
            nav_shown_ = true;
        }
        overlay_->SetTime(time);
    }
    if (!drawer_->Draw(*frame_)) throw Exception("The frame could not be drawn");
}

const TPixelBuffer& TOfflineFrames::Pixels() const {
    return drawer_->CapturedPixels();
}

void TOfflineFrames::SetReadQueue(int frames) {
    drawer_->SetCaptureQueue(frames);
}

bool TOfflineFrames::TakeFrame(TPixelBuffer& out) {
    return drawer_->TakeQueuedCapture(out);
}

size_t TOfflineFrames::QueuedFrames() const {
    return drawer_->QueuedCaptures();
}

}  // namespace kv
