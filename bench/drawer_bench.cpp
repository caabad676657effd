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
#include <vector>

#include "image/bitmap.h"
#include "image/bitmap_store.h"
#include "render/backends/back_ends.h"
#include "render/device.h"
#include "render/drawer.h"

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

void BM_SlideOfTwentyPhotos(benchmark::State& state) {
    if (!FindRenderBackEnd("gl")->probe()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    SetPresentPacing(false);
    TRef<T3DEngine> engine = FindRenderBackEnd("gl")->create();
    auto device = MakeRef<TDrawDevice>(TRect{0, 0, 1280, 720});
    auto drawer = MakeRef<T3DDrawer>(engine.get());
    drawer->Attach(device.get());
    auto slide = MakeRef<TSlide>(Photos(), double(state.range(0)) / 100);

    auto frame = [&] {
        bool ok = drawer->Draw(*slide);
        // Waits for the device: one pixel read back at the frame's start.
        drawer->Screen()->BeginScene();
        T3DSurface* back = drawer->Screen()->Renderer()->GetBackBuffer();
        TRect one{0, 0, 1, 1};
        if (TPixelBuffer* view = back ? back->Lock(&one, true) : nullptr) back->Unlock(view);
        drawer->Screen()->EndScene(false);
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

}  // namespace
}  // namespace kv
