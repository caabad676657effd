// kvtool navbar SHOW [--size WxH] [--dpi N] [--json]: builds the show's navigation bar for a
// window of that size (default: the design size) on a display of that pixel density
// (default 96) and prints where it lands: its style, its rectangle and the exit button's
// on the screen, its image size and scale, and each button with its action and rectangle;
// for the video style also the time track, the volume control and the time text. A bar
// that cannot be built says why on standard error and exits 1.

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "config/ini.h"
#include "effects/show_source.h"
#include "engine/slide_producer.h"
#include "engine/timing.h"
#include "foundation/exceptions.h"
#include "image/accessor_image_source.h"
#include "image/image_cache.h"
#include "json_out.h"
#include "navbar/classic_bar.h"
#include "navbar/nav_panel.h"
#include "navbar/video_bar.h"
#include "package/show_locator.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

namespace {

// Formats a rectangle as [left, top, right, bottom].
std::string Rect(const kv::TRect& r) {
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + "]";
}

// %.17g gives enough digits for the printed double to read back exactly, e.g. 1.5 prints "1.5" but
// 0.1 prints "0.10000000000000001".
std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A rectangle of the bar's image on the screen.
kv::TRect OnScreen(const kv::TRect& r, const kv::TRect& bar, const kv::TBitmap& image) {
    if (image.Width() <= 0 || image.Height() <= 0) return {};
    const double sx = double(bar.Width()) / image.Width(), sy = double(bar.Height()) / image.Height();
    auto x = [&](int32_t v) { return int32_t(std::nearbyint(bar.left + v * sx)); };
    auto y = [&](int32_t v) { return int32_t(std::nearbyint(bar.top + v * sy)); };
    return {x(r.left), y(r.top), x(r.right), y(r.bottom)};
}

// The defaults describe the case where no bar was built: style "none", empty rectangles, no
// buttons and scale 1. The track, volume and time-text fields are filled only for the video style.
struct Report {
    std::string style = "none";
    kv::TRect rect, exit_rect;
    int32_t image_w = 0, image_h = 0;
    double scale = 1;
    bool too_narrow = false;
    struct Button {
        std::string name;
        int action = 0;
        kv::TRect rect;
    };
    std::vector<Button> buttons;
    bool video = false;
    // Ends of the time track and of the volume control, as screen x positions.
    int32_t t0 = 0, t1 = 0, v0 = 0, v1 = 0;
    kv::TRect time_rect;
};

std::string Json(const Report& r) {
    std::string out = "{\"style\": \"" + r.style + "\", \"rect\": " + Rect(r.rect) +
                      ", \"exit_rect\": " + Rect(r.exit_rect) + ", \"image\": [" + std::to_string(r.image_w) +
                      ", " + std::to_string(r.image_h) + "], \"scale\": " + Number(r.scale) +
                      ", \"too_narrow\": " + (r.too_narrow ? "true" : "false") + ", \"buttons\": [";
    for (size_t i = 0; i < r.buttons.size(); ++i) {
        if (i) out += ", ";
        out += "{\"name\": ";
        AppendJsonString(out, r.buttons[i].name);
        out += ", \"action\": " + std::to_string(r.buttons[i].action) +
               ", \"rect\": " + Rect(r.buttons[i].rect) + "}";
    }
    out += "]";
    // The video-only fields are emitted only when a video bar was measured, so classic output has
    // no track or volume keys.
    if (r.video)
        out += ", \"track\": [" + std::to_string(r.t0) + ", " + std::to_string(r.t1) + "], \"volume\": [" +
               std::to_string(r.v0) + ", " + std::to_string(r.v1) + "], \"time_rect\": " + Rect(r.time_rect);
    return out + "}";
}

void PrintText(const Report& r) {
    std::printf(
        "style       %s\nrect        %s\nexit_rect   %s\nimage       %d x %d\nscale       %s\ntoo_narrow  "
        "%s\n",
        r.style.c_str(), Rect(r.rect).c_str(), Rect(r.exit_rect).c_str(), r.image_w, r.image_h,
        Number(r.scale).c_str(), r.too_narrow ? "yes" : "no");
    if (r.video)
        std::printf("track       [%d, %d]\nvolume      [%d, %d]\ntime_rect   %s\n", r.t0, r.t1, r.v0, r.v1,
                    Rect(r.time_rect).c_str());
    for (const Report::Button& b : r.buttons)
        std::printf("button      %-9s action %2d  %s\n", b.name.c_str(), b.action, Rect(b.rect).c_str());
}

}  // namespace

int RunNavbar(const std::vector<std::string>& args) {
    std::string path;
    bool json = false, has_size = false;
    int32_t width = 0, height = 0;
    double dpi = 96;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--size") {
            // ParseSize reports an unusable size by returning false, which becomes a usage error
            // here.
            has_size = ParseSize(TakeValue(args, i), width, height);
            if (!has_size) throw UsageError("--size needs WxH, each from 1 to " + std::to_string(kMaxSide));
        } else if (a == "--dpi") {
            dpi = RangedNumber(a, TakeValue(args, i), 1, 10000);
        } else {
            TakeShowPath(a, path);
        }
    }
    if (path.empty()) throw UsageError("one show is needed");

    auto show = OpenShowOrFail(path);
    kv::TIniFile* project = show->Project();
    if (!project) throw kv::Exception("The show has no project");
    kv::TRef<kv::TKvlSource> source = kv::OpenKvlSource(*show);
    const double design_w = source->Options().design_width, design_h = source->Options().design_height;
    // A zero design size is refused before it can become the default window size or the fit-inside
    // geometry.
    if (design_w <= 0 || design_h <= 0) throw kv::Exception("ZeroSize of Presentation!");
    // Without --size the window takes the design size, each side clamped to kMaxSide.
    if (!has_size) {
        width = int32_t(std::min<double>(design_w, kMaxSide));
        height = int32_t(std::min<double>(design_h, kMaxSide));
    }
    // The producer exists only to compute where the slide lands in this window when fitted inside;
    // a fresh timing is enough for that.
    auto producer = kv::MakeRef<kv::TSlideProducer>(source, kv::MakeRef<kv::TTiming>());
    producer->SetGeometry(width, height, kv::kFitInside);

    kv::TAccessorImageSource pictures(show->Accessor()->Clone());
    kv::TNavPanelSetup setup;
    setup.options = kv::ReadNavOptions(*project);
    setup.window_width = width;
    setup.window_height = height;
    setup.slide_rect = producer->GetSlideRect();
    setup.duration_ms = std::nearbyint(source->Duration());
    setup.dpi = dpi;
    setup.volume = 1;
    // The callbacks capture pictures by reference; the panel is built and read within this
    // function, while pictures is still alive.
    setup.open_file = [&pictures](const std::string& name) { return pictures.OpenImageStream(name); };
    setup.load_picture = [&pictures](const std::string& name) -> kv::TRef<kv::TBitmap> {
        kv::TRef<kv::TCachedImage> picture = kv::TImageCache::Global().OpenImage(pictures, name);
        // A missing or placeholder picture is reported to the panel as nullptr.
        if (!picture || picture->IsPlaceholder()) return nullptr;
        return picture->GetMipLevel(0, &kv::PfA8R8G8B8());
    };
    // The panel always sees a playing show at time 0, so the report does not depend on a running
    // clock.
    setup.is_playing = [] { return true; };
    setup.clock = [] { return 0.0; };

    Report r;
    std::string error;
    kv::TNavBuildResult result = kv::TNavBuildResult::kNoBar;
    // Build reports through result and error, and the panel may be null for reasons other than an
    // author error.
    kv::TRef<kv::TNavPanel> panel = kv::TNavPanel::Build(setup, &error, &result);
    // Author errors go to standard error and end the command with the failure code, with no report
    // printed.
    if (result == kv::TNavBuildResult::kAuthorError) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitFailure;
    }
    // Why there is no bar, for the skin's author.
    if (!panel && !error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    // A too-narrow result is reported as the video style with too_narrow set. If a panel is still
    // returned, its own style replaces this one below.
    if (result == kv::TNavBuildResult::kTooNarrow) {
        r.too_narrow = true;
        r.style = "video";
    }
    if (panel) {
        kv::TCustomNavBar& bar = panel->Bar();
        r.style = panel->VideoStyle() ? "video" : "classic";
        r.rect = panel->BarRect();
        r.exit_rect = panel->ExitRect();
        const kv::TBitmap& image = *bar.Image();
        r.image_w = image.Width();
        r.image_h = image.Height();
        // Shown holds indexes into SupportedNames. ButtonRect is indexed by position in Shown, and
        // its image-space rectangle is mapped onto the bar's screen rectangle.
        for (size_t k = 0; k < bar.Shown().size(); ++k) {
            const std::string& name = bar.SupportedNames()[size_t(bar.Shown()[k])];
            r.buttons.push_back(
                {name, int(kv::NavButtonAction(name).Kind), OnScreen(bar.ButtonRect(int(k)), r.rect, image)});
        }
        if (auto* classic = dynamic_cast<kv::TNavBar*>(&bar)) {
            // For the classic bar the scale is bar height on screen over image height, e.g. 48 /
            // 32 = 1.5.
            r.scale = double(r.rect.Height()) / image.Height();
            (void)classic;
        }
        if (auto* video = dynamic_cast<kv::TVideoNavBar*>(&bar)) {
            r.video = true;
            r.scale = video->Scale();
            const kv::TVideoNavLayout& l = video->Layout();
            // The layout's x positions are relative to the bar, so the bar's left edge is added to
            // put them on the screen.
            r.t0 = l.t0 + r.rect.left, r.t1 = l.t1 + r.rect.left;
            r.v0 = l.v0 + r.rect.left, r.v1 = l.v1 + r.rect.left;
            r.time_rect = video->TimeTextRect().Offset(r.rect.left, r.rect.top);
            // The play button is not among the shown buttons; it is put first with the pause
            // action and its rectangle is moved onto the screen.
            r.buttons.insert(r.buttons.begin(), {"play", int(kv::kActionPause),
                                                 video->PlayRect().Offset(r.rect.left, r.rect.top)});
            // The exit button is listed only when the panel has an exit rectangle, and it is
            // placed relative to that rectangle rather than to the bar.
            if (!r.exit_rect.IsEmpty())
                r.buttons.push_back({"exit", int(kv::kActionExit),
                                     video->ExitButtonRect().Offset(r.exit_rect.left, r.exit_rect.top)});
        }
    }
    if (json) {
        const std::string out = Json(r);
        std::printf("%s\n", out.c_str());
    } else {
        PrintText(r);
    }
    return kExitOk;
}

}  // namespace kvtool
