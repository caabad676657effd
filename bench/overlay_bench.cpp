// What the overlay costs, headless at 1280 x 720 (llvmpipe where there is no GPU):
//  - BM_OverlayFrame: frame time of a slide (one full-window picture) with the show's logo
//    and a dialog fading over it (a 560 x 320 panel with a picture, as the demo's), against
//    the same slide without the overlay, drawn in turns in the same run. Counters plain_ms,
//    overlay_ms and extra_percent (target: at most 15 % more); fill_percent is how many
//    more pixels the overlay frame covers (on a software device the cost follows it).
//  - BM_OverlayStandingCpu: processor use of the engine while a paused show stands with a
//    still dialog and a logo (target: under 3 % of one core; counter cpu_percent).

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
#include "image/bitmap.h"
#include "image/png_codec.h"
#include "overlay/third_slide.h"
#include "package/file_accessor.h"
#include "render/backends/back_ends.h"
#include "render/device.h"
#include "render/drawer.h"
#include "wait_device.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280, kHeight = 720;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void WritePicture(const fs::path& path, int w, int h, int seed) {
    auto bitmap = MakeRef<TDirectBitmap>(w, h, PfA8R8G8B8());
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bitmap->Row(y));
        for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | uint32_t(x * (7 + seed) + y * 3 + seed * 40503);
    }
    const std::vector<uint8_t> png = EncodePng(*bitmap);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// A folder with the slide's picture (1920 x 1080), the logo (800 x 400) and the dialog's
// picture (512 x 288).
const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path dir = fs::temp_directory_path() / ("kv_overlay_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        WritePicture(dir / "photo.png", 1920, 1080, 1);
        WritePicture(dir / "logo.png", 800, 400, 2);
        WritePicture(dir / "panel.png", 512, 288, 3);
        return dir;
    }();
    return folder;
}

// A one-slide show with a logo at the bottom right and a help dialog: a 560 x 320 box with
// a 256 x 144 picture on it.
TRef<TIniFile> Show() {
    auto project = MakeRef<TIniFile>();
    project->LoadFromUtf8(
        "[Main]\nopt_scr_width=1280\nopt_scr_height=720\nopt_logo=1\nopt_logo_fn=logo.png\nopt_logo_pos=7\n"
        "opt_logo_size=15\nopt_logo_opacity=80\nopt_logo_offset=5\n"
        "[Times]\nopt_slidescount=1\nopt_synchpos1=600000\n"
        "[Slide1]\nobject Image\n GUID=p\n ImageName=photo.png\nend\n"
        "[dialog_1_]\nhelp=1\nDialogPause=1\n"
        "object Box\n GUID=b\n Size=560,320\n FitMode=None\n Color1=#303030\nend\n"
        "object Image\n GUID=i\n ImageName=panel.png\n FitMode=None\n object KeyPoint\n  ScaleX=50\n"
        "  ScaleY=50\n end\nend\n");
    return project;
}

// The slide: its picture over the whole window.
class TPhotoSlide : public TDrawItem {
public:
    explicit TPhotoSlide(TRef<TImage> photo) : photo_(std::move(photo)) {}
    void Draw(TDeviceDrawer& d) override {
        d.Clear(0xFF000000);
        TImageDrawParams p;
        d.DrawImage(*photo_, {0, 0, 0}, p, {float(kWidth), 0, 0}, {0, float(kHeight), 0});
    }

private:
    TRef<TImage> photo_;
};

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

void BM_OverlayFrame(benchmark::State& state) {
    const TRenderBackEnd* gl = FindRenderBackEnd("gl");
    if (!gl || !gl->probe()) {
        state.SkipWithError("no OpenGL context can be made here");
        return;
    }
    SetPresentPacing(false);
    TRef<T3DEngine> engine = RenderEngine(gl->name);
    auto device = MakeRef<TDrawDevice>(TRect{0, 0, kWidth, kHeight});
    auto drawer = MakeRef<T3DDrawer>(engine.get());
    drawer->Attach(device.get());

    TRef<TKvlSource> source =
        OpenKvlSource(TFileAccessor::ForLooseFiles(Folder().string() + "/"), Show(), "");
    TSlideProducer producer(source, MakeRef<TTiming>());
    producer.SetGeometry(kWidth, kHeight, kFitInside);
    double now = 0;
    TThirdSlide::TSetup setup;
    setup.slide_rect = {0, 0, kWidth, kHeight};
    setup.window_width = kWidth, setup.window_height = kHeight;
    setup.slide_width = kWidth, setup.slide_height = kHeight;
    setup.options = source->Options();
    setup.pictures = &producer.Host().Pictures();
    setup.clock = [&now] { return now; };
    TOverlayCallbacks callbacks;
    callbacks.draw_background_bars = [](TDeviceDrawer& d) {
        d.DrawBackgroundBars({0, 0, kWidth, kHeight}, 0);
    };
    auto overlay = MakeRef<TThirdSlide>(setup, callbacks);
    TRef<TKvlDialog> dialog = producer.MakeDialog("help");
    if (!dialog || overlay->LogoIndex() < 0) {
        state.SkipWithError("the dialog or the logo was not made");
        return;
    }
    dialog->Preload(*drawer);
    overlay->OpenDialog(dialog);

    TRef<TImage> photo = producer.Host().OpenImage("photo.png", 0);
    auto slide = MakeRef<TPhotoSlide>(photo);
    auto plain = MakeRef<TFrame>(*slide, nullptr);
    auto with = MakeRef<TFrame>(*slide, overlay.get());
    auto frame = [&](TFrame& f) {
        const uint64_t start = TickCountMicro();
        drawer->Draw(f);
        WaitForDevice(*drawer);
        return double(TickCountMicro() - start) / 1000;
    };
    // Warm-up: textures made, the fade started.
    for (int i = 0; i < 10; ++i) {
        frame(*plain);
        frame(*with);
        overlay->SetTime(0);
    }
    double plain_ms = 0, overlay_ms = 0;
    int frames = 0, k = 0;
    for (auto _ : state) {
        const double a = frame(*plain);
        // The dialog fades in again and again: 0 to 95 over 20 frames.
        now = double(k++ % 20) * 10;
        overlay->SetTime(0);
        const double b = frame(*with);
        plain_ms += a, overlay_ms += b, ++frames;
        state.SetIterationTime((a + b) / 1000);
    }
    if (frames == 0) return;
    state.counters["plain_ms"] = plain_ms / frames;
    state.counters["overlay_ms"] = overlay_ms / frames;
    state.counters["extra_percent"] = (overlay_ms / plain_ms - 1) * 100;
    const TRect logo = overlay->Sprites()[size_t(overlay->LogoIndex())].rect;
    const double plain_px = 2.0 * kWidth * kHeight;  // the clear and the picture
    const double extra_px = 560.0 * 320 + 256.0 * 144 + double(logo.Width()) * logo.Height();
    state.counters["fill_percent"] = extra_px / plain_px * 100;
    overlay->ReleaseDeviceObjects(*drawer);
    slide.reset();
    drawer->ReleaseImage(*photo);
    drawer.reset();
    SetPresentPacing(true);
}
BENCHMARK(BM_OverlayFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_OverlayStandingCpu(benchmark::State& state) {
    double percent = 0;
    for (auto _ : state) {
        TKvlEngine::TOptions options;
        options.paused = true;
        std::atomic<bool> first_frame{false};
        auto engine = MakeRef<TKvlEngine>(MakePlaySurface(kWidth, kHeight, false), options,
                                          [](std::function<void()> f) {
                                              f();
                                              return true;
                                          });
        engine->SetOnFirstFrame([&] { first_frame = true; });
        engine->OpenShow(TFileAccessor::ForLooseFiles(Folder().string() + "/"), Show(), 0);
        engine->Start();
        while (!first_frame) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        engine->PostHelp();
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // faded in; the loader settles
        if (!engine->HasDialog()) {
            engine->Stop();
            state.SkipWithError("the dialog did not open");
            return;
        }
        const double cpu = CpuSeconds();
        const uint64_t wall = TickCountMicro();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        percent = (CpuSeconds() - cpu) / (double(TickCountMicro() - wall) / 1e6) * 100;
        state.SetIterationTime(3);
        engine->Stop();
    }
    state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_OverlayStandingCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv
