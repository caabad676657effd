// Drop shadows and button pictures, each figure beside its reference in the same run:
//  - ShadowOf6000x4000: the shadow picture of a 6000 x 4000 picture with the default size
//    (target: under 40 ms), against ReadAlpha6000x4000: one pass reading the picture's alpha.
//  - TwentyShadowedPictures: frames of a slide of 20 pictures casting shadows, drawn headless
//    at 1280 x 720, against the same slide without shadows, frames alternating in one run
//    (target: ratio at most 1.5).
//  - ButtonPicture1000x60: a button picture of 1000 x 60 composed from its skin (target:
//    under 1 ms), against CopyBitmap1000x60: a plain copy of a picture of that size.
//  - HoverChanges: a preloaded button whose state changes and is drawn; "composed" counts the
//    pictures asked for after the preload (target: 0).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>

#include "config/ini.h"
#include "image/bitmap.h"
#include "image/bitmap_store.h"
#include "model/button_theme.h"
#include "model/generated_images.h"
#include "model/kvl_slide.h"
#include "model/kvl_text.h"
#include "model/null_drawer.h"
#include "model/shadow_generator.h"
#include "render/backends/back_ends.h"
#include "render/device.h"
#include "render/drawer.h"
#include "wait_device.h"

namespace kv {
namespace {

// A picture with soft transparent corners, so that the shadow follows an alpha of its own.
TRef<TBitmapStore> Picture(int w, int h, int seed) {
    // Alpha is 64 at the border and rises by 4 per pixel of distance from the nearest edge,
    // reaching 255 at 48 pixels in (64 + 48 * 4 = 256, clamped). Outer rims are therefore
    // see-through while the middle is opaque. The low 24 bits are a colour pattern from x, y and
    // seed, so different seeds give different pictures.
    auto bitmap = MakeRef<TDirectBitmap>(w, h, PfA8R8G8B8());
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bitmap->Row(y));
        for (int x = 0; x < w; ++x) {
            const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
            const uint32_t a = uint32_t(std::min(255, 64 + edge * 4));
            row[x] = (a << 24) | (uint32_t(x * (7 + seed) + y * 3 + seed * 40503) & 0xFFFFFF);
        }
    }
    return MakeRef<TSysBitmapStore>(TRef<TBitmap>(bitmap));
}

TRef<TBitmapStore>& Large() {
    // Built on the first call and kept for the whole run; every later call returns the same 6000 x
    // 4000 store.
    static TRef<TBitmapStore> large = Picture(6000, 4000, 1);
    return large;
}

void ShadowOf6000x4000(benchmark::State& state) {
    TShadowParams p;
    p.source = "large";
    p.right = 6000, p.bottom = 4000;
    // Blur grows with the square root of the area: sqrt(6000 * 4000) is about 4899, / 400 is about
    // 12.25, * 16 is about 196.
    p.blur = float(16 * std::sqrt(6000.0 * 4000) / 400);
    // Ignores the name and hands back the large picture for any source the generator asks for.
    const auto open = [](const std::string&) { return Large(); };
    int w = 0;
    for (auto _ : state) {
        TRef<TDirectBitmap> shadow = TShadowGenerator::Make(p, open);
        // Reports 0 when Make gives no bitmap.
        w = shadow ? shadow->Width() : 0;
        benchmark::DoNotOptimize(shadow.get());
    }
    state.counters["shadow_width"] = w;
}
BENCHMARK(ShadowOf6000x4000)->Unit(benchmark::kMillisecond);

void ReadAlpha6000x4000(benchmark::State& state) {
    // Level 0 is the full-size bitmap. Byte 3 of each 4-byte pixel is the top byte of the uint32
    // written in Picture, which is the alpha on a little-endian machine.
    TRef<TBitmap> bitmap = Large()->GetMipLevel(0);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int y = 0; y < bitmap->Height(); ++y) {
            const uint8_t* row = bitmap->Row(y);
            for (int x = 0; x < bitmap->Width(); ++x) sum += row[x * 4 + 3];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(ReadAlpha6000x4000)->Unit(benchmark::kMillisecond);

// Pictures by name, generated names made as the player makes them.
class BenchHost : public TKvlSlideHost {
public:
    // Names are cached, so each name is built once per host. A name that is not a generated
    // picture falls back to a 1600 x 1200 picture seeded by the cache size, so each new name gets
    // its own pattern. The int argument is not used.
    TRef<TImage> OpenImage(const std::string& name, int) override {
        auto it = images_.find(name);
        if (it != images_.end()) return it->second;
        TGeneratedContext context;
        // Generated pictures that refer to other names come back through OpenImage, sharing the
        // same cache. The fallback means this call always has an image.
        context.open_picture = [this](const std::string& n) { return TRef<TBitmapStore>::Share(OpenImage(n, 0)->Store()); };
        context.button_theme = [this](const std::string& t) { return ButtonTheme(t); };
        TRef<TBitmapStore> store = MakeGeneratedPicture(name, context);
        if (!store) store = Picture(1600, 1200, int(images_.size()));
        auto image = MakeRef<TImage>(store, name);
        images_[name] = image;
        return image;
    }
    std::shared_ptr<const TButtonProducer> ButtonTheme(const std::string& theme) override {
        // Only the theme "aqua" yields a producer; any other theme gives null.
        return theme == "aqua" ? TButtonProducer::BuiltinAqua() : nullptr;
    }

private:
    std::map<std::string, TRef<TImage>> images_;
};

// Lays out 5 columns by 4 rows. For example, i = 7 gives x = -80 + 2 * 40 = 0, y = -75 + 50 = -25,
// angle 7 * 4 - 40 = -12 and opacity 40 + 3 * 20 = 100. Opacity cycles through 40, 60, 80 and 100,
// and only ShadowEnable differs between the two texts.
std::string TwentyPictures(bool shadows) {
    std::string s = "[Slide1]\n";
    for (int i = 0; i < 20; ++i) {
        const int x = -80 + (i % 5) * 40, y = -75 + (i / 5) * 50;
        s += "object Image\n GUID=p" + std::to_string(i) + "\n ImageName=p" + std::to_string(i) +
             "\n FitMode=None\n ShadowEnable=" + (shadows ? "1" : "0") + "\n object KeyPoint\n  Time=0\n  Position=" +
             std::to_string(x) + "," + std::to_string(y) + "\n  ScaleX=20\n  ScaleY=20\n  Angle=" +
             std::to_string(i * 4 - 40) + "\n  Opacity=" + std::to_string(40 + (i % 4) * 20) + "\n end\nend\n";
    }
    return s;
}

struct TBenchSlide {
    TRef<TIniFile> doc;
    TRef<TKvlSlide> slide;
    // Parses the text, builds the slide from section Slide1, centres it at half of 1280 x 720,
    // prepares it and sets time 0, all before any frame is drawn.
    TBenchSlide(BenchHost& host, const std::string& text) {
        doc = MakeRef<TIniFile>();
        doc->LoadFromUtf8(text);
        slide = MakeRef<TKvlSlide>(&host);
        slide->Load(nullptr, *doc->Section("Slide1"), nullptr, {0, 5000, 0, 0}, 0, {1280, 720});
        slide->SetCentre({640, 360});
        slide->Prepare();
        slide->SetTime(true, 0);
    }
};

void TwentyShadowedPictures(benchmark::State& state) {
    if (!FindRenderBackEnd("gl")->probe()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    // Presents are not paced during the run; pacing is turned back on at the end of this function.
    SetPresentPacing(false);
    TRef<T3DEngine> engine = FindRenderBackEnd("gl")->create();
    auto device = MakeRef<TDrawDevice>(TRect{0, 0, 1280, 720});
    auto drawer = MakeRef<T3DDrawer>(engine.get());
    drawer->Attach(device.get());
    BenchHost host;
    TBenchSlide plain(host, TwentyPictures(false)), shadowed(host, TwentyPictures(true));
    // The time includes waiting for the device, so drawing work still queued on the GPU is
    // counted, not just the submission.
    auto frame = [&](TKvlSlide& slide) {
        const auto t0 = std::chrono::steady_clock::now();
        drawer->Draw(slide);
        WaitForDevice(*drawer);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    // Three frames of each slide are drawn untimed, so the averages leave out whatever the first
    // draws cost.
    for (int i = 0; i < 3; ++i) frame(*plain.slide), frame(*shadowed.slide);
    double plain_ms = 0, shadowed_ms = 0;
    int64_t n = 0;
    // Plain and shadowed frames alternate within each iteration, so both run under the same
    // conditions.
    for (auto _ : state) {
        plain_ms += frame(*plain.slide);
        shadowed_ms += frame(*shadowed.slide);
        ++n;
    }
    state.counters["plain_ms"] = n ? plain_ms / double(n) : 0;
    state.counters["shadowed_ms"] = n ? shadowed_ms / double(n) : 0;
    // For example, 2 ms plain and 2.8 ms shadowed give 1.4, inside the 1.5 target.
    state.counters["ratio"] = plain_ms > 0 ? shadowed_ms / plain_ms : 0;
    // The drawer is released before pacing is restored.
    drawer.reset();
    SetPresentPacing(true);
}
BENCHMARK(TwentyShadowedPictures)->Unit(benchmark::kMillisecond)->Iterations(30);

// A skin 60 pixels high with corners of 20, as themes are drawn.
TButtonProducer& Producer() {
    // The same nine-piece layout is used for all three states. The corners are 20 x 20, and the
    // edge and centre pieces are one pixel wide or high.
    static TButtonProducer producer = [] {
        std::string d;
        for (const char* s : {"NormalState", "HoverState", "ClickState"})
            d += std::string("[") + s +
                 "]\nLeftTop=s,0,0,20,20\nTop=s,20,0,21,20\nRightTop=s,40,0,60,20\nRight=s,40,20,60,40\n"
                 "RightBottom=s,40,40,60,60\nBottom=s,20,40,21,60\nLeftBottom=s,0,40,20,60\nLeft=s,0,20,20,40\n"
                 "Center=s,20,20,21,40\n";
        TRef<TBitmapStore> skin = Picture(60, 60, 3);
        // Every picture the theme names resolves to the one 60 x 60 skin.
        return TButtonProducer(ReadButtonTheme(d, "bench"), [skin](const std::string&) { return skin; });
    }();
    return producer;
}

void ButtonPicture1000x60(benchmark::State& state) {
    TButtonProducer& producer = Producer();
    for (auto _ : state) {
        TRef<TDirectBitmap> b = producer.Make({"bench", 0, 1000, 0, 0, 0});
        benchmark::DoNotOptimize(b->Row(0));
    }
}
BENCHMARK(ButtonPicture1000x60)->Unit(benchmark::kMicrosecond);

void CopyBitmap1000x60(benchmark::State& state) {
    // The reference: a plain copy of a picture the same size as the button.
    TRef<TBitmap> source = Picture(1000, 60, 4)->GetMipLevel(0);
    for (auto _ : state) {
        TRef<TDirectBitmap> b = CopyBitmap(*source);
        benchmark::DoNotOptimize(b->Row(0));
    }
}
BENCHMARK(CopyBitmap1000x60)->Unit(benchmark::kMicrosecond);

void HoverChanges(benchmark::State& state) {
    BenchHost host;
    TBenchSlide s(host,
                  "[Slide1]\nobject Button\n GUID=b\n Theme=aqua\n ShadowEnable=1\n object Text\n  GUID=c\n"
                  "  Text=Press me\n end\nend\n");
    // Assumes the slide's first child is the button from the text.
    auto* button = dynamic_cast<TKvlButton*>(s.slide->Child(0));
    TNullDrawer drawer;
    // Preloading comes before the count is taken, so composed counts only pictures asked for by
    // the state changes and draws below.
    s.slide->Preload(drawer);
    const int before = button->PictureRequests();
    int state_now = kStateNormal;
    for (auto _ : state) {
        // Flips between hover and normal on each iteration.
        state_now = state_now == kStateHover ? kStateNormal : kStateHover;
        button->SetVisualState(state_now);
        s.slide->Draw(drawer);
    }
    state.counters["composed"] = button->PictureRequests() - before;
}
BENCHMARK(HoverChanges)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv
