// Transitions on the real engine, headless at 1280 x 720: slides of 12-megapixel JPEG
// pictures that last 1 s with changes of 1 s, so that every frame is drawn mid-change, for
// 30 s each of a cross-fade, a soft circle, a 32 x 18 mosaic, a push, a broom, a
// slide-based change (its content slide shows both slides' pictures), a flip, a swap (both
// slides through the effect) and page curls of radius 0.1, flat and as a tube. Counters:
//  - mean_ms, p95_ms, p99_ms: intervals between drawn frames; dropped: intervals over 25 ms
//    (targets: 60 fps, none dropped);
//  - work_ratio: the processor time of the whole process (every thread, the software
//    rasteriser's too) per drawn frame, over the same per frame of the floor measured in
//    the same run: one textured full-screen quad a frame on the same device, unpaced
//    (target: 2.2 at most; the swap 2.6).
// BM_CurlGeometry: the page curl's geometry alone on the processor at 1280 x 720, radius
// 0.1, over the whole change: geometry_ms a frame (target: under 1 ms), the strips it cuts
// and geometry_ratio, its share of the floor's frame work.
// KV_BENCH_SECONDS shortens each run (a quick look; the targets hold for 30).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/ini.h"
#include "effects/effect_factory.h"
#include "effects/effect_manager.h"
#include "effects/roll_effect.h"
#include "engine/kvl_engine.h"
#include "engine/play_surface.h"
#include "foundation/clock.h"
#include "image/bitmap.h"
#include "image/jpeg_decoder.h"
#include "image/pixel_format.h"
#include "package/file_accessor.h"
#include "render/backends/back_ends.h"
#include "render/drawer.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 3;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int RunSeconds() {
    const char* s = std::getenv("KV_BENCH_SECONDS");
    const int n = s ? std::atoi(s) : 30;
    return std::clamp(n, 2, 300);
}

// Three JPEG pictures of 4000 x 3000, each under its own name.
const fs::path& PhotoFolder() {
    static const fs::path folder = [] {
        fs::path dir = fs::temp_directory_path() / ("kv_transition_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        for (int i = 1; i <= kPhotos; ++i) {
            auto bitmap = MakeRef<TDirectBitmap>(4000, 3000, PfA8R8G8B8());
            for (int y = 0; y < 3000; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(bitmap->Row(y));
                for (int x = 0; x < 4000; ++x)
                    row[x] = 0xFF000000u | (uint32_t((x * 7 * i) ^ (y * 13)) * 2654435761u >> 8);
            }
            const std::vector<uint8_t> jpeg = EncodeJpeg(*bitmap, 85);
            std::ofstream out(dir / ("photo" + std::to_string(i) + ".jpg"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        }
        return dir;
    }();
    return folder;
}

// The effect of every slide, as a description's lines.
const char* const kEffects[] = {
    "ref=dissolve\n",
    "ref=shapes\naction=01\ndirection=100\nsmoothline=0.2\n",
    "ref=mosaic\ncols=32\nrows=18\nappearence=20\n",
    "ref=push\ndirection=0100\n",
    "ref=hourhand\naction=10\ndirection=010000000\nsmoothline=0.35\n",
    "ref=curtain\nobject content: slide\n checked=1\n CustomEffTime=1000\n"
    " object Image\n  ImageName=SlideEffectBuffer\n  ReplaceWithEffectBuffer=1\n  FitMode=None\n end\n"
    " object Image\n  ImageName=SlideEffectBuffer\n  ReplaceWithEffectBuffer=2\n  FitMode=None\n"
    "  object KeyPoint\n   Origin=SlideBegin\n   Time=0\n   Position=100,0\n  end\n"
    "  object KeyPoint\n   Origin=SlideEnd\n   Time=0\n   Position=0,0\n  end\n"
    " end\nend\n",
    "ref=flip\ndirection=0100\n",
    "ref=swap\ndirection=0100\n",
    "ref=curling\naction=10\ndirection=8\nradius=0.1\npipe=0\n",
    "ref=curling\naction=10\ndirection=1\nradius=0.1\npipe=1\n",
};
const char* const kNames[] = {"cross-fade", "soft circle", "mosaic 32x18", "push", "broom", "slide-based",
                              "flip", "swap", "curl 0.1 flat", "curl 0.1 tube"};

TRef<TIniFile> ChangingShow(const std::string& effect, int seconds) {
    const int slides = seconds + 2;
    std::string text = "[Main]\nopt_scr_width=1280\nopt_scr_height=720\n[Times]\nopt_slidescount=" +
                       std::to_string(slides) + "\n";
    for (int k = 1; k <= slides; ++k) text += "opt_synchpos" + std::to_string(k) + "=" + std::to_string(k * 1000) + "\n";
    for (int k = 1; k <= slides; ++k)
        text += "[Slide" + std::to_string(k) + "]\nobject TheEffect: AnEffect\ntime=1000\n" + effect +
                "end\nobject Image\n GUID=p" + std::to_string(k) + "\n ImageName=photo" +
                std::to_string((k - 1) % kPhotos + 1) + ".jpg\n FitMode=Cover\nend\n";
    auto project = MakeRef<TIniFile>();
    project->LoadFromUtf8(text);
    return project;
}

// The floor: processor seconds per frame of one textured full-screen quad, unpaced.
double FloorCpuPerFrame() {
    static const double floor = [] {
        const TRenderBackEnd* gl = FindRenderBackEnd("gl");
        if (!gl || !gl->probe()) return 0.0;
        SetPresentPacing(false);
        TRef<T3DEngine> engine = RenderEngine(gl->name);
        auto device = MakeRef<TDrawDevice>(TRect{0, 0, 1280, 720});
        auto drawer = MakeRef<T3DDrawer>(engine.get());
        drawer->Attach(device.get());
        auto bitmap = MakeRef<TDirectBitmap>(1280, 720, PfA8R8G8B8());
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x) bitmap->SetPixel(x, y, {uint8_t(x), uint8_t(y), 128, 255});
        auto picture = MakeRef<TImage>(MakeRef<TSysBitmapStore>(bitmap), "floor");
        struct TQuad : TDrawItem {
            TImage* picture;
            void Draw(TDeviceDrawer& d) override {
                d.Clear(0xFF202020);
                d.DrawImage(*picture, {0, 0, 0}, {}, {1280, 0, 0}, {0, 720, 0});
            }
        };
        auto quad = MakeRef<TQuad>();
        quad->picture = picture.get();
        for (int i = 0; i < 20; ++i) drawer->Draw(*quad);  // the texture made, the device warm
        const int frames = 300;
        const double cpu = CpuSeconds();
        for (int i = 0; i < frames; ++i) drawer->Draw(*quad);
        const double per_frame = (CpuSeconds() - cpu) / frames;
        drawer->ReleaseImage(*picture);
        SetPresentPacing(true);
        return per_frame;
    }();
    return floor;
}

void BM_TransitionFrames(benchmark::State& state) {
    const int kind = int(state.range(0));
    state.SetLabel(kNames[kind]);
    const double floor = FloorCpuPerFrame();
    if (!(floor > 0)) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    const std::string folder = PhotoFolder().string() + "/";
    const int seconds = RunSeconds();
    std::vector<double> intervals;
    double cpu_per_frame = 0;
    for (auto _ : state) {
        std::atomic<bool> first{false};
        std::mutex lock;
        std::vector<uint64_t> frame_us;
        auto engine = MakeRef<TKvlEngine>(MakePlaySurface(1280, 720, false), TKvlEngine::TOptions{},
                                          [](std::function<void()> f) {
                                              f();
                                              return true;
                                          });
        engine->SetOnFirstFrame([&] { first = true; });
        engine->SetOnFrame([&](const TFrameInfo&, TKvlDrawController&) {
            std::lock_guard<std::mutex> g(lock);
            frame_us.push_back(TickCountMicro());
        });
        engine->OpenShow(TFileAccessor::ForLooseFiles(folder), ChangingShow(kEffects[kind], seconds), 0);
        engine->Start();
        while (!first) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The first change under way, its pictures made.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        size_t before = 0;
        {
            std::lock_guard<std::mutex> g(lock);
            before = frame_us.size();
        }
        const double cpu = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(seconds - 1));
        const double used = CpuSeconds() - cpu;
        engine->Stop();
        std::lock_guard<std::mutex> g(lock);
        for (size_t i = before + 1; i < frame_us.size(); ++i)
            intervals.push_back(double(frame_us[i] - frame_us[i - 1]) / 1000);
        cpu_per_frame = used / double(std::max<size_t>(frame_us.size() - before, 1));
        state.SetIterationTime(seconds - 1);
    }
    if (intervals.empty()) return;
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : sorted) sum += v;
    state.counters["frames"] = double(sorted.size() + 1);
    state.counters["mean_ms"] = sum / double(sorted.size());
    state.counters["p95_ms"] = sorted[size_t(double(sorted.size() - 1) * 0.95)];
    state.counters["p99_ms"] = sorted[size_t(double(sorted.size() - 1) * 0.99)];
    state.counters["dropped"] = double(std::count_if(sorted.begin(), sorted.end(), [](double v) { return v > 25; }));
    state.counters["floor_ms"] = floor * 1000;
    state.counters["work_ratio"] = cpu_per_frame / floor;
}
BENCHMARK(BM_TransitionFrames)->DenseRange(0, 9)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Counts what a filter emits, as the effecter's one tile over the slide would take it.
class TCountingController : public TEffController {
public:
    int64_t triangles = 0;

protected:
    struct TTile : TEffTile {
        TCountingController& owner;
        explicit TTile(TCountingController& o) : owner(o) {}
        void AddTriangles(const TEffVertex*, int count) override { owner.triangles += count / 3; }
        void AddSpaceTriangles(const TEffSpaceVertex*, int count) override { owner.triangles += count / 3; }
    };
    std::unique_ptr<TEffTile> CreateTile(const TEffRect&, int, int) override { return std::make_unique<TTile>(*this); }
};

void BM_CurlGeometry(benchmark::State& state) {
    const bool pipe = state.range(0) != 0;
    state.SetLabel(pipe ? "curl 0.1 tube, from a corner" : "curl 0.1 flat, from an edge");
    auto doc = MakeRef<TIniFile>();
    doc->LoadFromUtf8(std::string("[Slide1]\nobject TheEffect: AnEffect\nref=curling\naction=10\ndirection=") +
                      (pipe ? "1" : "8") + "\nradius=0.1\npipe=" + (pipe ? "1" : "0") + "\nend\n");
    TRef<TKvlEffect> effect = TKvlEffect::Create(MakeRef<TKVLEffectManager>(doc)->GetSlideEffect(0));
    const TRect view{0, 0, 1280, 720};
    TRef<TDrawFilter> filter = CreateDrawFilter(view, *effect, 1000, 0);
    filter->SetTargetRect(view);
    auto* roll = dynamic_cast<TRollEffect2*>(filter.get());
    TCountingController controller;
    controller.SetGrid(view, 1 << 14);
    constexpr int kSteps = 200;
    int64_t strips = 0, frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i <= kSteps; ++i) {
            filter->SetTime(1000.0 * i / kSteps);
            filter->Render(controller);
            controller.EndTiles();
            if (roll) strips += roll->StripCount();
            ++frames;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    const double per_frame = seconds / double(std::max<int64_t>(frames, 1));
    state.counters["geometry_ms"] = per_frame * 1000;
    state.counters["strips"] = double(strips) / double(std::max<int64_t>(frames, 1));
    state.counters["triangles"] = double(controller.triangles) / double(std::max<int64_t>(frames, 1));
    const double floor = FloorCpuPerFrame();
    if (floor > 0) state.counters["geometry_ratio"] = per_frame / floor;
}
BENCHMARK(BM_CurlGeometry)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv
