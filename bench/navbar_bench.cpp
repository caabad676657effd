// What the navigation bar costs, headless at 1280 x 720 (llvmpipe where there is no GPU),
// with the demo show's skins:
//  - BM_NavbarFrame: frame time of a slide (one full-window picture) with a running
//    video-style bar over it (the show time advancing 1/60 s a frame: the bar's picture
//    changes only when the second or a slider pixel does), against the same slide without
//    the overlay, drawn in turns in the same run. Counters plain_ms, navbar_ms and
//    extra_percent (target: at most 10 % more).
//  - BM_NavbarBuild: building each style of bar for a window 1920 wide (description read,
//    laid out and drawn; pictures from the image cache after the first build). Counter
//    budget_percent: the build's time in percent of 30 ms (target: under 100).
//  - BM_NavbarStandingCpu: processor use of the engine while a paused show stands with the
//    bar showing (target: under 3 % of one core; counter cpu_percent).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "config/ini.h"
#include "effects/show_source.h"
#include "engine/kvl_engine.h"
#include "engine/play_surface.h"
#include "engine/slide_producer.h"
#include "engine/timing.h"
#include "foundation/clock.h"
#include "foundation/file_stream.h"
#include "image/accessor_image_source.h"
#include "image/bitmap.h"
#include "image/png_codec.h"
#include "navbar/nav_panel.h"
#include "overlay/third_slide.h"
#include "package/file_accessor.h"
#include "render/backends/back_ends.h"
#include "render/device.h"
#include "render/drawer.h"
#include "wait_device.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Size of the drawing device, the play surface and the slide rectangle; TPhotoSlide stretches the
// 1920 x 1080 picture to it.
constexpr int kWidth = 1280, kHeight = 720;

// Adds user and system time of the whole process, so the engine's own threads count too; seconds
// and microseconds are summed apart, e.g. 2 s + 0 s and 300000 + 200000 µs give 2.5.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A folder with the slide's picture (1920 x 1080) and the demo show's bar skins.
const fs::path& Folder() {
    // Built once per process on first call and shared by every benchmark; the process id in the
    // name keeps parallel runs apart.
    static const fs::path folder = [] {
        fs::path dir = fs::temp_directory_path() / ("kv_navbar_bench_" + std::to_string(getpid()));
        fs::create_directories(dir / "navbar");
        auto bitmap = MakeRef<TDirectBitmap>(1920, 1080, PfA8R8G8B8());
        for (int y = 0; y < 1080; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(bitmap->Row(y));
            // The opaque alpha byte is forced on; the sum stays below 2^24 (at most 57173), so it
            // only varies the colour bytes and the picture is not flat.
            for (int x = 0; x < 1920; ++x) row[x] = 0xFF000000u | uint32_t(x * 7 + y * 3 + 40503);
        }
        const std::vector<uint8_t> png = EncodePng(*bitmap);
        // The temporary stream is written and closed within this one statement, before the skins
        // are copied.
        std::ofstream(dir / "photo.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        // The skins go under navbar/ because Show names the bar description as
        // navbar\<description>.
        for (const auto& e : fs::directory_iterator(KV_DEMO_SKIN_DIR))
            fs::copy_file(e.path(), dir / "navbar" / e.path().filename(),
                          fs::copy_options::overwrite_existing);
        return dir;
    }();
    return folder;
}

// A one-slide show of ten minutes with a bar of the given description.
TRef<TIniFile> Show(const std::string& description) {
    // Five buttons, a bar background and one slide lasting 600000 ms, the same duration that the
    // setups below pass as duration_ms.
    auto project = MakeRef<TIniFile>();
    project->LoadFromUtf8(
        "[Main]\nopt_scr_width=1280\nopt_scr_height=720\nopt_fcp=1\nopt_nav_inifile=navbar\\" + description +
        "\nopt_newnavbuttons_count=5\nopt_newnavbutton1=home\nopt_newnavbutton2=backward\nopt_newnavbutton3="
        "pause\n"
        "opt_newnavbutton4=forward\nopt_newnavbutton5=exit\nopt_nav_showbg=1\nopt_cp=Bottom\n"
        "[Times]\nopt_slidescount=1\nopt_synchpos1=600000\n"
        "[Slide1]\nobject Image\n GUID=p\n ImageName=photo.png\nend\n");
    return project;
}

class TPhotoSlide : public TDrawItem {
public:
    explicit TPhotoSlide(TRef<TImage> photo) : photo_(std::move(photo)) {}
    // Clears first so the frame always covers every pixel, then places the picture over the whole
    // window.
    void Draw(TDeviceDrawer& d) override {
        d.Clear(0xFF000000);
        TImageDrawParams p;
        d.DrawImage(*photo_, {0, 0, 0}, p, {float(kWidth), 0, 0}, {0, float(kHeight), 0});
    }

private:
    TRef<TImage> photo_;
};

// Plain and overlaid frames draw the same slide item, so the two timings differ only by the bar;
// slide_ is a reference and the slide must outlive the frame.
class TFrame : public TDrawItem {
public:
    TFrame(TDrawItem& slide, TThirdSlide* overlay) : slide_(slide), overlay_(overlay) {}
    void Draw(TDeviceDrawer& d) override {
        d.Draw(slide_);
        if (overlay_) d.Draw(*overlay_);
    }
    TDrawItem& slide_;
    TThirdSlide* overlay_;
};

void BM_NavbarFrame(benchmark::State& state) {
    const TRenderBackEnd* gl = FindRenderBackEnd("gl");
    if (!gl || !gl->probe()) {
        state.SkipWithError("no OpenGL context can be made here");
        return;
    }
    // Frames are not held to the display rate while measuring; this is switched back on at the
    // end.
    SetPresentPacing(false);
    TRef<T3DEngine> engine = RenderEngine(gl->name);
    auto device = MakeRef<TDrawDevice>(TRect{0, 0, kWidth, kHeight});
    auto drawer = MakeRef<T3DDrawer>(engine.get());
    drawer->Attach(device.get());

    TRef<TIniFile> project = Show("video.ini");
    TRef<TKvlSource> source =
        OpenKvlSource(TFileAccessor::ForLooseFiles(Folder().string() + "/"), project, "");
    TSlideProducer producer(source, MakeRef<TTiming>());
    producer.SetGeometry(kWidth, kHeight, kFitInside);
    TThirdSlide::TSetup setup;
    setup.slide_rect = {0, 0, kWidth, kHeight};
    setup.window_width = kWidth, setup.window_height = kHeight;
    setup.slide_width = kWidth, setup.slide_height = kHeight;
    setup.options = source->Options();
    setup.navigation = ReadNavOptions(*project);
    setup.duration_ms = 600000;
    setup.volume = 1;
    setup.pictures = &producer.Host().Pictures();
    // The overlay's clock stays at 0; show time reaches the bar only through SetTime below.
    setup.clock = [] { return 0.0; };
    TOverlayCallbacks callbacks;
    callbacks.is_playing = [] { return true; };
    auto overlay = MakeRef<TThirdSlide>(setup, callbacks);
    // Without a bar, for example if the skin failed to load, the comparison would be meaningless.
    if (!overlay->Navigation()) {
        state.SkipWithError("the bar was not made");
        return;
    }

    TRef<TImage> photo = producer.Host().OpenImage("photo.png", 0);
    auto slide = MakeRef<TPhotoSlide>(photo);
    auto plain = MakeRef<TFrame>(*slide, nullptr);
    auto with = MakeRef<TFrame>(*slide, overlay.get());
    // Waiting for the device puts the GPU work inside the measured time; 2500 µs come back as 2.5
    // ms.
    auto frame = [&](TFrame& f) {
        const uint64_t start = TickCountMicro();
        drawer->Draw(f);
        WaitForDevice(*drawer);
        return double(TickCountMicro() - start) / 1000;
    };
    double show_time = 0;
    // Ten untimed pairs upload the textures and draw the bar's first picture before any
    // measurement.
    for (int i = 0; i < 10; ++i) {
        frame(*plain);
        overlay->SetTime(show_time += 1000.0 / 60);
        frame(*with);
    }
    double plain_ms = 0, navbar_ms = 0;
    int frames = 0;
    for (auto _ : state) {
        const double a = frame(*plain);
        // 1000/60 ≈ 16.667 ms per frame, so the second changes about once in 60 frames and the
        // bar's picture is redrawn that rarely.
        overlay->SetTime(show_time += 1000.0 / 60);
        const double b = frame(*with);
        plain_ms += a, navbar_ms += b, ++frames;
        // Manual time is in seconds: frames of 4 and 4.3 ms report 0.0083.
        state.SetIterationTime((a + b) / 1000);
    }
    // Averages need at least one frame.
    if (frames == 0) return;
    state.counters["plain_ms"] = plain_ms / frames;
    state.counters["navbar_ms"] = navbar_ms / frames;
    // With plain 4 ms and navbar 4.3 ms this gives 7.5.
    state.counters["extra_percent"] = (navbar_ms / plain_ms - 1) * 100;
    // Device objects are released through the drawer while it still exists; the slide holds a
    // reference to the photo and is dropped first.
    overlay->ReleaseDeviceObjects(*drawer);
    slide.reset();
    drawer->ReleaseImage(*photo);
    drawer.reset();
    SetPresentPacing(true);
}
BENCHMARK(BM_NavbarFrame)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// Builds only the bar from its description, without a drawing device or a show.
void BM_NavbarBuild(benchmark::State& state, const char* description) {
    TRef<TFileAccessor> files = TFileAccessor::ForLooseFiles(Folder().string() + "/");
    TAccessorImageSource pictures(files);
    TNavPanelSetup setup;
    setup.options = ReadNavOptions(*Show(description));
    setup.window_width = 1920;
    setup.window_height = 1080;
    setup.slide_rect = {0, 0, 1920, 1080};
    setup.duration_ms = 600000;
    setup.open_file = [&pictures](const std::string& name) { return pictures.OpenImageStream(name); };
    setup.load_picture = [&pictures](const std::string& name) -> TRef<TBitmap> {
        // The global cache keeps pictures across iterations, so only the first build decodes;
        // placeholders count as missing.
        TRef<TCachedImage> picture = TImageCache::Global().OpenImage(pictures, name);
        if (!picture || picture->IsPlaceholder()) return nullptr;
        return picture->GetMipLevel(0, &PfA8R8G8B8());
    };
    setup.is_playing = [] { return true; };
    double total = 0;
    int builds = 0;
    for (auto _ : state) {
        const uint64_t start = TickCountMicro();
        TRef<TNavPanel> panel = TNavPanel::Build(setup);
        // Only Build is timed; the setup above is outside the measurement.
        const double ms = double(TickCountMicro() - start) / 1000;
        if (!panel) {
            state.SkipWithError("the bar was not made");
            return;
        }
        total += ms, ++builds;
        state.SetIterationTime(ms / 1000);
    }
    // 20 builds totalling 300 ms give 15 ms each, 50 % of 30 ms.
    if (builds) state.counters["budget_percent"] = total / builds / 30 * 100;
}
// Registered once per skin; the captured file name becomes the description argument.
BENCHMARK_CAPTURE(BM_NavbarBuild, classic, "classic.ini")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NavbarBuild, video, "video.ini")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_NavbarStandingCpu(benchmark::State& state) {
    double percent = 0;
    for (auto _ : state) {
        TKvlEngine::TOptions options;
        options.paused = true;
        std::atomic<bool> first_frame{false};
        // The dispatcher runs each posted function at once on the calling thread and reports
        // success.
        auto engine = MakeRef<TKvlEngine>(MakePlaySurface(kWidth, kHeight, false), options,
                                          [](std::function<void()> f) {
                                              f();
                                              return true;
                                          });
        // Set from an engine thread while this thread polls, hence the atomic.
        engine->SetOnFirstFrame([&] { first_frame = true; });
        engine->OpenShow(TFileAccessor::ForLooseFiles(Folder().string() + "/"), Show("video.ini"), 0);
        engine->Start();
        while (!first_frame) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the loader settles
        const double cpu = CpuSeconds();
        const uint64_t wall = TickCountMicro();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // Divided by the measured wall time rather than an assumed 3 s: 0.06 s of processor over
        // 3.0 s gives 2 %.
        percent = (CpuSeconds() - cpu) / (double(TickCountMicro() - wall) / 1e6) * 100;
        // The reported time is the fixed 3 s window; start-up and the settling wait are excluded.
        state.SetIterationTime(3);
        engine->Stop();
    }
    state.counters["cpu_percent"] = percent;
}
// A single run: each iteration starts, measures and stops a whole engine.
BENCHMARK(BM_NavbarStandingCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv
