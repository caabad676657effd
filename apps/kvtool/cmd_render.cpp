// kvtool render SHOW --time MS -o OUT.png [--size WxH] [--dialog NAME]...
// Draws the frame the player shows at show time MS in a window of that size (default: the
// show's design size), headless, and writes it as PNG. The slides visible at that time are
// built by the engine's slide producer as the loader builds them, composed by the engine's
// root item (during a change both slides, through the transition) and drawn through the
// slide drawer with the show's background colour and unsharp pass, then the overlay above
// them as the player draws it: the dialogs, the logo and the bars around the slide area.
// Each --dialog opens that dialog on top, fully faded in, as an "opendialog(" action would
// (the same name twice closes it again). Videos show the exact frame of the time.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "png_out.h"
#include "config/ini.h"
#include "effects/show_source.h"
#include "foundation/exceptions.h"
#include "image/bitmap.h"
#include "image/png_codec.h"
#include "engine/root_item.h"
#include "engine/slide_effects.h"
#include "engine/slide_producer.h"
#include "engine/timing.h"
#include "model/kvl_slide.h"
#include "navbar/nav_options.h"
#include "model/show_slide_host.h"
#include "overlay/third_slide.h"
#include "package/show_locator.h"
#include "render/device.h"
#include "render/drawer.h"
#include "render/backends/back_ends.h"
#include "video/video_feeds.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

namespace {

// The frame: background colour, the root item in the slide area (with the unsharp pass
// when the show asks for one), then the overlay, which has the bars around the slide area
// drawn where they belong among its pictures.
class TFrameItem : public kv::TDrawItem {
public:
    TFrameItem(kv::T3DDrawer& drawer, kv::TRootItem& root, kv::TThirdSlide& overlay, kv::TRect slide_rect,
               uint32_t background)
        : drawer_(drawer), root_(root), overlay_(overlay), rect_(slide_rect), background_(background) {}

    void Draw(kv::TDeviceDrawer&) override {
        drawer_.SetViewport({});
        drawer_.Clear(0xFF000000u | background_);
        drawer_.SetViewport(rect_);
        drawer_.Draw(root_);
        drawer_.SetViewport({});
        drawer_.Draw(overlay_);
    }
    void AfterDraw(kv::TDeviceDrawer& d) override { root_.AfterDraw(d); }

private:
    kv::T3DDrawer& drawer_;
    kv::TRootItem& root_;
    kv::TThirdSlide& overlay_;
    kv::TRect rect_;
    uint32_t background_;
};

}  // namespace

int RunRender(const std::vector<std::string>& args) {
    std::string show_path, out;
    double time = 0;
    bool has_time = false, has_size = false;
    int32_t width = 0, height = 0;
    double dpi = 96;
    std::vector<std::string> dialogs;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--time") {
            has_time = ParseNumber(TakeValue(args, i), time);
            if (!has_time) throw UsageError("--time needs a number of milliseconds");
        } else if (a == "--size") {
            has_size = ParseSize(TakeValue(args, i), width, height);
            if (!has_size) throw UsageError("--size needs WxH, each from 1 to " + std::to_string(kMaxSide));
        } else if (a == "--dpi") {
            dpi = RangedNumber(a, TakeValue(args, i), 1, 10000);
        } else if (a == "--dialog") {
            dialogs.push_back(TakeValue(args, i));
        } else if (a == "-o") {
            out = TakeValue(args, i);
        } else {
            TakeShowPath(a, show_path);
        }
    }
    if (show_path.empty()) throw UsageError("SHOW is missing");
    if (!has_time) throw UsageError("--time is missing");
    if (out.empty()) throw UsageError("-o OUT.png is missing");

    auto show = OpenShowOrFail(show_path);
    kv::TIniFile* project = show->Project();
    if (!project) throw kv::Exception("The show has no project");
    kv::TRef<kv::TKvlSource> source = kv::OpenKvlSource(*show);
    const int count = source->SlideCount();
    if (count <= 0) throw kv::Exception("No Slides in Presentation");
    const double design_w = source->Options().design_width, design_h = source->Options().design_height;
    if (design_w <= 0 || design_h <= 0) throw kv::Exception("ZeroSize of Presentation!");
    if (!has_size) {
        width = int32_t(std::min<double>(design_w, kMaxSide));
        height = int32_t(std::min<double>(design_h, kMaxSide));
    }
    const kv::TRenderBackEnd* gl = kv::FindRenderBackEnd("gl");
    if (!gl || !gl->probe()) throw kv::Exception("No OpenGL context can be made for drawing");

    // The slides shown at that time, as the loader builds them. Time 0 belongs to the blank
    // before the first slide on the timeline, but the show's first frame is its first
    // slide: render that.
    auto timing = kv::MakeRef<kv::TTiming>();
    timing->SetCurrent(time);
    auto producer = kv::MakeRef<kv::TSlideProducer>(source, timing);
    producer->SetGeometry(width, height, kv::kFitInside);
    kv::InstallSlideEffects(producer);
    // Videos show the exact frame of the time: their feeds wait for it.
    auto videos = std::make_shared<kv::TShowVideoFeeds>(show->Accessor()->Clone(), true);
    producer->Host().SetVideoOpener(
        [videos](const std::string& name, bool from_disk) { return videos->Open(name, from_disk); });
    const kv::TRect area = producer->GetSlideRect();
    kv::TIndexRange range = producer->IndexRangeAt(time);
    if (range.first < 0 && time == 0) range = {0, 0};
    std::vector<kv::TRef<kv::TDrawContainer>> slides;
    for (int32_t i = std::max(range.first, 0); i <= range.last; ++i) {
        kv::TRef<kv::TSlideContainer> c = producer->MakeContainer(i);
        if (auto* d = dynamic_cast<kv::TDrawContainer*>(c.get()))
            slides.push_back(kv::TRef<kv::TDrawContainer>::Share(d));
    }
    auto root = kv::MakeRef<kv::TRootItem>();
    root->Compose(slides, time, nullptr);
    root->SetUnsharpAmount(source->UnsharpAmount());

    // The overlay as the engine makes it for the window, and the dialogs asked for. The
    // dialogs get their pictures through the producer's host: it outlives them.
    std::vector<kv::TRef<kv::TKvlDialog>> made;
    kv::TThirdSlide::TSetup setup;
    setup.slide_rect = area;
    setup.window_width = width, setup.window_height = height;
    setup.slide_width = int32_t(design_w), setup.slide_height = int32_t(design_h);
    setup.options = source->Options();
    setup.navigation = kv::ReadNavOptions(*project);
    setup.dpi = dpi;
    setup.duration_ms = int64_t(std::clamp(std::nearbyint(source->Duration()), 0.0, 9e15));
    setup.volume = 1;
    // The navigation bar as it stands after a pointer move while the show plays (its fade
    // in over), on a clock of its own.
    auto clock = std::make_shared<double>(0);
    setup.clock = [clock] { return *clock; };
    setup.pictures = &producer->Host().Pictures();
    const uint32_t background = source->BackgroundColor() & 0xFFFFFFu;
    kv::TOverlayCallbacks callbacks;
    callbacks.draw_background_bars = [area, background](kv::TDeviceDrawer& d) {
        d.DrawBackgroundBars(area, background);
    };
    callbacks.is_playing = [] { return true; };
    auto overlay = kv::MakeRef<kv::TThirdSlide>(setup, std::move(callbacks));
    overlay->HitTest(kv::kMouseMove, -100000, -100000, 0);
    overlay->SetTime(time);
    *clock = std::max(0, setup.navigation.show_fade_ms);
    overlay->SetTime(time);
    for (const std::string& name : dialogs) {
        kv::TRef<kv::TKvlDialog> dialog = producer->MakeDialog(name);
        if (!dialog) throw kv::Exception("No dialog " + name);
        made.push_back(dialog);
        overlay->OpenDialog(std::move(dialog));
        overlay->FinishFades();
    }

    kv::SetPresentPacing(false);
    kv::TRef<kv::T3DEngine> engine = kv::RenderEngine(gl->name);
    if (!engine) throw kv::Exception("No OpenGL context can be made for drawing");
    auto device = kv::MakeRef<kv::TDrawDevice>(kv::TRect{0, 0, width, height});
    auto drawer = kv::MakeRef<kv::T3DDrawer>(engine.get());
    drawer->Attach(device.get());
    drawer->SetCaptureMode(true);
    for (const kv::TRef<kv::TKvlDialog>& d : made) d->Preload(*drawer);
    auto frame = kv::MakeRef<TFrameItem>(*drawer, *root, *overlay, area, background);
    if (!drawer->Draw(*frame)) throw kv::Exception("The frame could not be drawn");
    WritePng(drawer->CapturedPixels(), out);
    for (const auto& c : slides) c->Slide()->ReleaseDeviceObjects(*drawer);
    overlay->ReleaseDeviceObjects(*drawer);
    kv::RemoveSlideEffects(producer.get());
    return kExitOk;
}

}  // namespace kvtool
