// kvtool render SHOW --time MS -o OUT.png [--size WxH]
// Draws the frame the player shows at show time MS in a window of that size (default: the
// show's design size), headless, and writes it as PNG. The slide visible at that time is
// built as the loader builds it, set to its own time and drawn through the slide drawer with
// the show's background colour, bars and unsharp pass. Transitions are cuts for now: during
// a slide's incoming transition the new slide is shown.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "png_out.h"
#include "config/ini.h"
#include "effects/show_source.h"
#include "foundation/exceptions.h"
#include "image/bitmap.h"
#include "image/png_codec.h"
#include "model/kvl_slide.h"
#include "model/show_slide_host.h"
#include "package/show_locator.h"
#include "render/device.h"
#include "render/drawer.h"
#include "render/backends/back_ends.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

namespace {

constexpr int32_t kMaxSide = 16384;

bool ParseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0 && std::isfinite(out);
}

bool ParseSize(const std::string& text, int32_t& w, int32_t& h) {
    const size_t x = text.find('x');
    double a = 0, b = 0;
    if (x == std::string::npos || !ParseNumber(text.substr(0, x), a) || !ParseNumber(text.substr(x + 1), b))
        return false;
    if (a < 1 || b < 1 || a > kMaxSide || b > kMaxSide || a != std::floor(a) || b != std::floor(b))
        return false;
    w = int32_t(a), h = int32_t(b);
    return true;
}

// The slide area in the window: the design proportions fitted into the window, centred;
// an odd side smaller than the window's grows by one.
kv::TRect SlideRect(int32_t w, int32_t h, double design_w, double design_h) {
    const double ratio = design_w / design_h;
    double sw = std::nearbyint(h * ratio), sh = h;
    const float factor = std::min(float(w / sw), float(h / sh));
    if (factor != 1.0f) sw = std::nearbyint(sw * factor), sh = std::nearbyint(sh * factor);
    int32_t iw = int32_t(sw), ih = int32_t(sh);
    if (iw % 2 && iw < w) ++iw;
    if (ih % 2 && ih < h) ++ih;
    const int32_t left = int32_t(std::nearbyint(w / 2.0 - iw / 2.0));
    const int32_t top = int32_t(std::nearbyint(h / 2.0 - ih / 2.0));
    return {std::max(left, 0), std::max(top, 0), std::min(w, left + iw), std::min(h, top + ih)};
}

// The frame: background colour, the slide (through the unsharp pass when the show asks for
// one), and the bars around the slide area.
class TFrameItem : public kv::TDrawItem {
public:
    TFrameItem(kv::T3DDrawer& drawer, kv::TDrawItem* slide, kv::TRect slide_rect, uint32_t background,
               double unsharp)
        : drawer_(drawer), slide_(slide), rect_(slide_rect), background_(background), unsharp_(unsharp) {}

    void Draw(kv::TDeviceDrawer&) override {
        drawer_.Clear(0xFF000000u | background_);
        const bool sharpen = unsharp_ > 0;
        if (sharpen) drawer_.BeginPostPass();
        kv::TTransitionParams cut;
        cut.is_transition = slide_ != nullptr;
        drawer_.DrawTransition(nullptr, slide_, cut);
        if (sharpen) drawer_.EndPostPass(unsharp_);
        drawer_.DrawBackgroundBars(rect_, background_);
    }

private:
    kv::T3DDrawer& drawer_;
    kv::TDrawItem* slide_;
    kv::TRect rect_;
    uint32_t background_;
    double unsharp_;
};

}  // namespace

int RunRender(const std::vector<std::string>& args) {
    std::string show_path, out;
    double time = 0;
    bool has_time = false, has_size = false;
    int32_t width = 0, height = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--time") {
            has_time = ParseNumber(TakeValue(args, i), time);
            if (!has_time) throw UsageError("--time needs a number of milliseconds");
        } else if (a == "--size") {
            has_size = ParseSize(TakeValue(args, i), width, height);
            if (!has_size) throw UsageError("--size needs WxH, each from 1 to " + std::to_string(kMaxSide));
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

    // The slide shown at that time. Time 0 belongs to the blank before the first slide on
    // the timeline, but the show's first frame is its first slide: render that.
    int index = source->SlideAt(time);
    if (index < 0 && time == 0) index = 0;
    // Pictures as the player opens them: generated names ("Text: ", "Mask: ", ...) made,
    // the others read from the show.
    const kv::TRect area = SlideRect(width, height, design_w, design_h);
    kv::TShowSlideHost host(show->Accessor()->Clone(), source->Options().path_to_buttons);
    host.SetSlideSize({double(area.Width()), double(area.Height())});
    kv::TRef<kv::TKvlSlide> slide;
    if (index >= 0) {
        int cycle = 0;
        const kv::TSlideTiming timing = source->SlideTiming(index, &cycle);
        const int slide_index = index % count;
        kv::TIniSection* section = project->Section("Slide" + std::to_string(slide_index + 1));
        if (section) {
            slide = kv::MakeRef<kv::TKvlSlide>(&host, cycle);
            slide->SetCentre({float(width * 0.5), float(height * 0.5)});
            slide->Load(project->Section("Main"), *section, project->Section("Times"), timing, slide_index,
                        {design_w, design_h});
            slide->SetScreenScale(area.Width() * 100.0 / design_w, area.Height() * 100.0 / design_h);
            slide->Prepare();
            slide->SetTime(true, time - timing.start);
        }
    }

    kv::SetPresentPacing(false);
    kv::TRef<kv::T3DEngine> engine = kv::RenderEngine(gl->name);
    if (!engine) throw kv::Exception("No OpenGL context can be made for drawing");
    auto device = kv::MakeRef<kv::TDrawDevice>(kv::TRect{0, 0, width, height});
    auto drawer = kv::MakeRef<kv::T3DDrawer>(engine.get());
    drawer->Attach(device.get());
    drawer->SetCaptureMode(true);
    drawer->SetViewport(area);
    auto frame = kv::MakeRef<TFrameItem>(*drawer, slide.get(), area, source->BackgroundColor() & 0xFFFFFFu,
                                         source->UnsharpAmount());
    if (!drawer->Draw(*frame)) throw kv::Exception("The frame could not be drawn");
    WritePng(drawer->CapturedPixels(), out);
    if (slide) slide->ReleaseDeviceObjects(*drawer);
    return kExitOk;
}

}  // namespace kvtool
