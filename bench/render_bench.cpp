// Frame rate of the OpenGL device headless (llvmpipe where there is no GPU): a full-screen
// textured quad blended over a cleared target, with and without reading the frame back,
// the cost of re-creating the renderer (window resized) and the whole device (lost), and
// the upload of a 12-megapixel picture as a texture with its mip levels, whole and in the
// slices that pictures prepared ahead are written in between frames.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "image/bitmap.h"
#include "image/bitmap_store.h"
#include "render/backends/back_ends.h"
#include "render/device.h"

namespace kv {
namespace {

struct Scene {
    TRef<T3DEngine> engine;
    TRef<TDrawDevice> device;
    TRef<T3DScreen> screen;
    TRef<T3DTexture> texture;
    TRef<T3DVertexList> quad;

    bool Open(int32_t w, int32_t h) {
        if (!FindRenderBackEnd("gl")->probe()) return false;
        SetPresentPacing(false);
        engine = FindRenderBackEnd("gl")->create();
        device = MakeRef<TDrawDevice>(TRect{0, 0, w, h});
        screen = MakeRef<T3DScreen>(engine.get());
        screen->SetDrawDevice(device.get());
        return screen->BeginScene() && Build(w, h);
    }

    // The picture and the quad covering the target, drawn at half opacity.
    bool Build(int32_t w, int32_t h) {
        T3DRenderer* r = screen->Renderer();
        texture = r->CreateTexture(kTexColor, w, false, h);
        quad = r->CreateVertexList(6, kVertexDiffuse, 1);
        if (!texture || !quad) return false;
        T3DSurface* level = texture->GetSurface(0);
        TPixelBuffer* view = level->Lock(nullptr, false, true);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                view->SetArgb(x, y, 0xFF000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8);
        level->Unlock(view);
        double c[6][4] = {{0, 0, 0, 0},         {double(w), 0, 1, 0},         {0, double(h), 0, 1},
                          {double(w), 0, 1, 0}, {double(w), double(h), 1, 1}, {0, double(h), 0, 1}};
        TUniversalVertex v[6];
        for (int i = 0; i < 6; ++i) {
            TVec3 d = screen->ToDevice({c[i][0], c[i][1], 0});
            v[i].x = float(d.x), v[i].y = float(d.y);
            v[i].tex[0][0] = float(c[i][2]), v[i].tex[0][1] = float(c[i][3]);
            v[i].diffuse = 0x80FFFFFF;
        }
        quad->Write(0, v, 6);
        quad->SetPrimitives(0, 2, kPrimTriangleList);
        screen->EndScene(true);
        return true;
    }

    bool Frame(TPixelBuffer* read_back) {
        if (!screen->BeginScene()) return false;
        screen->Clear(0xFF202020);
        T3DRenderer* r = screen->Renderer();
        TBaseTexture* tex[] = {texture.get()};
        bool ok = r->DrawPrimitives(tex, 0, kDrawTextured | kDrawModulateAlpha, quad.get(), 1);
        if (read_back) ok = r->ReadPixels(nullptr, *read_back) && ok;
        return screen->EndScene(true) && ok;
    }

    ~Scene() { SetPresentPacing(true); }
};

void BM_TexturedQuadFrame(benchmark::State& state) {
    int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    bool read_back = state.range(2) != 0;
    Scene scene;
    if (!scene.Open(w, h)) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    TPixelBuffer pixels;
    for (auto _ : state)
        if (!scene.Frame(read_back ? &pixels : nullptr)) state.SkipWithError("frame failed");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TexturedQuadFrame)
    ->ArgNames({"w", "h", "readback"})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The window changed size: a new renderer (back buffer) on the same device.
void BM_RendererRecreation(benchmark::State& state) {
    Scene scene;
    if (!scene.Open(1280, 720)) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    bool big = false;
    for (auto _ : state) {
        big = !big;
        scene.device->SetBounds(big ? TRect{0, 0, 1920, 1080} : TRect{0, 0, 1280, 720}, {}, false);
        if (!scene.screen->BeginScene()) state.SkipWithError("re-creation failed");
        scene.screen->EndScene(true);
    }
}
BENCHMARK(BM_RendererRecreation)->Unit(benchmark::kMillisecond)->UseRealTime();

// The device was lost: a new context with its programs, and the picture uploaded again.
void BM_DeviceRecreation(benchmark::State& state) {
    Scene scene;
    if (!scene.Open(1280, 720)) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    for (auto _ : state) {
        scene.screen->BeginScene();
        scene.screen->Renderer()->DeclareDeviceLost();
        scene.screen->EndScene(true);
        if (!scene.screen->BeginScene() || !scene.Build(1280, 720)) state.SkipWithError("re-creation failed");
    }
}
BENCHMARK(BM_DeviceRecreation)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 95th percentile of the repetitions' times.
double Percentile95(const std::vector<double>& v) {
    if (v.empty()) return 0;
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[std::min(s.size() - 1, size_t(double(s.size()) * 0.95))];
}

// A 4000 x 3000 picture of a photo's size as a texture of the scene's screen (device size
// 4096 x 4096), not yet on the device.
TRef<TImageTexture> PhotoTexture(Scene& scene, bool mipmaps) {
    auto bitmap = MakeRef<TDirectBitmap>(4000, 3000, PfA8R8G8B8());
    for (int y = 0; y < 3000; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bitmap->Row(y));
        for (int x = 0; x < 4000; ++x) row[x] = 0xFF000000u | uint32_t(x * 7 + y * 3);
    }
    auto picture = MakeRef<TImage>(MakeRef<TSysBitmapStore>(bitmap), "photo");
    auto texture = MakeRef<TImageTexture>(scene.screen.get(), picture, 0);
    texture->SetMipmaps(mipmaps);
    return texture;
}

// A 4000 x 3000 picture made into a texture (device size 4096 x 4096) and uploaded with its
// mip levels (made on the CPU), as the first draw of a photo does.
void BM_PictureUpload(benchmark::State& state) {
    bool mipmaps = state.range(0) != 0;
    Scene scene;
    if (!scene.Open(1280, 720)) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    TRef<TImageTexture> texture = PhotoTexture(scene, mipmaps);
    int levels = 0;
    for (auto _ : state) {
        texture->ReleaseDevice();
        T3DTexture* t = texture->GetDeviceTexture();
        if (!t) {
            state.SkipWithError("upload failed");
            break;
        }
        levels = t->GetLevelCount();
        // Waits until the device has taken the pixels.
        TRect one{0, 0, 1, 1};
        TPixelBuffer* view = t->GetSurface(0)->Lock(&one, true);
        if (view) t->GetSurface(0)->Unlock(view);
    }
    state.counters["levels"] = levels;
    state.counters["Mpixel/s"] =
        benchmark::Counter(12.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PictureUpload)
    ->ArgNames({"mipmaps"})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(8)
    ->ComputeStatistics("p95", Percentile95);

// The same picture written as pictures prepared ahead are, in slices of about 2 MB between
// frames: the whole time (against BM_PictureUpload above), the longest single slice, which is
// what one frame waits for at most (slice_ms_max; slices the number of slices), and the first
// slice of the last round (first_ms), which takes the texture the round before gave up
// instead of making one (the very first texture of a size is made: BM_PictureUpload).
void BM_PictureUploadInSlices(benchmark::State& state) {
    bool mipmaps = state.range(0) != 0;
    Scene scene;
    if (!scene.Open(1280, 720)) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    TRef<TImageTexture> texture = PhotoTexture(scene, mipmaps);
    double longest = 0, first = 0;
    int slices = 0;
    for (auto _ : state) {
        texture->ReleaseDevice();
        slices = 0;
        bool complete = false;
        while (!complete) {
            auto t0 = std::chrono::steady_clock::now();
            int64_t budget = int64_t(1) << 19;
            complete = texture->UploadSlice(budget);
            // Each slice waits until the device is done with it, as a frame would: one pixel
            // of the back buffer read back.
            if (T3DSurface* back = scene.screen->Renderer()->GetBackBuffer()) {
                TRect one{0, 0, 1, 1};
                if (TPixelBuffer* view = back->Lock(&one, true)) back->Unlock(view);
            }
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (slices == 0)
                first = ms;
            else
                longest = std::max(longest, ms);
            ++slices;
            if (!texture->CurrentDeviceTexture()) {
                state.SkipWithError("upload failed");
                return;
            }
        }
    }
    state.counters["slices"] = slices;
    state.counters["slice_ms_max"] = longest;
    state.counters["first_ms"] = first;
}
BENCHMARK(BM_PictureUploadInSlices)
    ->ArgNames({"mipmaps"})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(4)
    ->ComputeStatistics("p95", Percentile95);

}  // namespace
}  // namespace kv
