// Frame time of the slide drawer headless (llvmpipe where there is no GPU): a slide of 20
// pictures of 12 megapixels (4000 x 3000) at mixed rotations and opacities, drawn at
// 1280 x 720. The pictures' textures are made in the warm-up frames (the level that suits
// their size on the screen); the timed frames draw them. Each frame ends by reading one
// pixel back, so that the time includes the device's work. Printed: the mean and the 95th
// percentile of the single frame times (mean_ms, p95_ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "image/bitmap.h"
#include "image/bitmap_store.h"
#include "render/backends/back_ends.h"
#include "render/device.h"
#include "render/drawer.h"
#include "wait_device.h"

namespace kv {
namespace {

constexpr int kPictures = 20;
constexpr int kPictureWidth = 4000, kPictureHeight = 3000;

TRef<TImage> Photo(int seed) {
    auto bitmap = MakeRef<TDirectBitmap>(kPictureWidth, kPictureHeight, PfA8R8G8B8());
    for (int y = 0; y < kPictureHeight; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bitmap->Row(y));
        for (int x = 0; x < kPictureWidth; ++x)
            row[x] = 0xFF000000u | uint32_t(x * (7 + seed) + y * 3 + seed * 40503);
    }
    return MakeRef<TImage>(MakeRef<TSysBitmapStore>(bitmap), "photo " + std::to_string(seed));
}

// The slide: the pictures spread over the window, each turned and faded differently;
// size_factor scales them (1: about a quarter of the window's width each).
class TSlide : public TDrawItem {
public:
    TSlide(std::vector<TRef<TImage>> pictures, double size_factor)
        : pictures_(std::move(pictures)), size_(size_factor) {}
    void Draw(TDeviceDrawer& d) override {
        d.Clear(0xFF000000);
        for (size_t i = 0; i < pictures_.size(); ++i) {
            const double w = 320 * size_, h = 240 * size_;
            const double cx = 128 + double(i % 5) * 256, cy = 90 + double(i / 5) * 180;
            const double a = (double(i) * 37 - 300) * 3.14159265358979323846 / 1800;  // -30 ... +33 degrees
            const double c = std::cos(a), s = std::sin(a);
            TVec3 ax{w * c, w * s, 0}, ay{-h * s, h * c, 0};
            TVec3 pos{cx - (ax.x + ay.x) / 2, cy - (ax.y + ay.y) / 2, 0};
            TImageDrawParams p;
            p.antialias = true;
            p.opacity = 40 + double(i % 4) * 20;  // 40, 60, 80, 100
            d.DrawImage(*pictures_[i], pos, p, ax, ay);
        }
    }

private:
    std::vector<TRef<TImage>> pictures_;
    double size_;
};

double Percentile95(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
}

const std::vector<TRef<TImage>>& Photos() {
    static std::vector<TRef<TImage>> photos = [] {
        std::vector<TRef<TImage>> v;
        for (int i = 0; i < kPictures; ++i) v.push_back(Photo(i));
        return v;
    }();
    return photos;
}

// A drawer on a headless 1280 x 720 device, frames not paced.
struct HeadlessDrawer {
    TRef<T3DEngine> engine;
    TRef<TDrawDevice> device;
    TRef<T3DDrawer> drawer;

    bool Open() {
        if (!FindRenderBackEnd("gl")->probe()) return false;
        SetPresentPacing(false);
        engine = FindRenderBackEnd("gl")->create();
        device = MakeRef<TDrawDevice>(TRect{0, 0, 1280, 720});
        drawer = MakeRef<T3DDrawer>(engine.get());
        drawer->Attach(device.get());
        return true;
    }
};

void BM_SlideOfTwentyPhotos(benchmark::State& state) {
    HeadlessDrawer headless;
    if (!headless.Open()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    TRef<T3DDrawer>& drawer = headless.drawer;
    auto slide = MakeRef<TSlide>(Photos(), double(state.range(0)) / 100);

    auto frame = [&] {
        bool ok = drawer->Draw(*slide);
        WaitForDevice(*drawer);
        return ok;
    };
    for (int i = 0; i < 3; ++i) frame();  // textures made here
    std::vector<double> times;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (!frame()) state.SkipWithError("frame failed");
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    double mean = 0;
    for (double t : times) mean += t;
    state.counters["mean_ms"] = times.empty() ? 0 : mean / double(times.size());
    state.counters["p95_ms"] = Percentile95(times);
    drawer.reset();
    SetPresentPacing(true);
}
BENCHMARK(BM_SlideOfTwentyPhotos)
    ->ArgName("size%")
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(60);

// A masked viewport as on slide 3 of the demo: a photo over the whole window and, in a
// quarter of it, a second photo seen through a turned mask; against the same frame without
// the viewport (the reference), as the ratio masked_ms / plain_ms; limited:0 draws every pass
// of the mask over the whole target instead of the mask's area.
class TMaskedSlide : public TDrawItem {
public:
    TMaskedSlide(TImage& back, TImage& front, bool masked) : back_(back), front_(front), masked_(masked) {}
    void Draw(TDeviceDrawer& d) override {
        d.Clear(0xFF000000);
        TImageDrawParams p;
        p.smooth = true;
        d.DrawImage(back_, {0, 0, 0}, p, {1280, 0, 0}, {0, 960, 0});
        if (!masked_) return;
        struct TFn : TDrawItem {
            std::function<void(TDeviceDrawer&)> fn;
            void Draw(TDeviceDrawer& dd) override { fn(dd); }
        };
        auto content = MakeRef<TFn>(), mask = MakeRef<TFn>();
        content->fn = [&](TDeviceDrawer& dd) {
            TImageDrawParams q;
            q.smooth = true;
            dd.DrawImage(front_, {0, 0, 0}, q, {1280, 0, 0}, {0, 960, 0});
        };
        mask->fn = [](TDeviceDrawer& dd) {
            TBoxDrawParams b;
            b.color = b.color2 = 0xFFFFFFFF;
            b.antialias = true;
            // 340 x 340, turned about the vertical axis: the demo's viewport at its scale.
            dd.DrawBox({470, 190, 0}, {300, 0, 160}, {0, 340, 0}, b);
        };
        d.DrawMasked(*content, *mask, 100, nullptr);
    }

private:
    TImage& back_;
    TImage& front_;
    bool masked_;
};

void BM_MaskedViewport(benchmark::State& state) {
    HeadlessDrawer headless;
    if (!headless.Open()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    TRef<T3DDrawer>& drawer = headless.drawer;
    // limited 0: every pass of the mask over the whole target, as before.
    drawer->SetLimitedMasks(state.range(0) != 0);
    TRef<TImage> back = Photo(0), front = Photo(1);
    auto plain = MakeRef<TMaskedSlide>(*back, *front, false);
    auto masked = MakeRef<TMaskedSlide>(*back, *front, true);
    auto frame = [&](TDrawItem& item) {
        auto t0 = std::chrono::steady_clock::now();
        bool ok = drawer->Draw(item);
        WaitForDevice(*drawer);
        if (!ok) state.SkipWithError("frame failed");
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    for (int i = 0; i < 3; ++i) frame(*plain), frame(*masked);  // textures made here
    std::vector<double> plain_ms, masked_ms;
    for (auto _ : state) {
        // Interleaved, so that both see the same load of a shared machine.
        plain_ms.push_back(frame(*plain));
        const double ms = frame(*masked);
        masked_ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["plain_ms"] = median(plain_ms);
    state.counters["masked_ms"] = median(masked_ms);
    state.counters["ratio"] = median(plain_ms) > 0 ? median(masked_ms) / median(plain_ms) : 0;
    drawer.reset();
    SetPresentPacing(true);
}
BENCHMARK(BM_MaskedViewport)
    ->ArgName("limited")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

}  // namespace
}  // namespace kv
