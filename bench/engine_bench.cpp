// The engine on its real threads, headless at 1280 x 720 (the off-screen OpenGL surface
// where one can be made):
//  - BM_OpenToFirstFrame: from the open of a 20-slide show of 12-megapixel JPEG pictures to
//    its first drawn frame (target: under 300 ms);
//  - BM_StandingCpu: processor use while a still slide stands, and while a barrier holds
//    (target: under 3 % of one core; counter cpu_percent);
//  - BM_FrameTimes: the intervals between drawn frames over the 30-second demo show of
//    moving pictures (mean_ms, p95_ms, p99_ms, and frames later than two 60 Hz periods as
//    dropped).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "config/ini.h"
#include "effects/show_source.h"
#include "engine/kvl_engine.h"
#include "engine/play_surface.h"
#include "foundation/clock.h"
#include "image/bitmap.h"
#include "image/jpeg_decoder.h"
#include "image/pixel_format.h"
#include "package/file_accessor.h"
#include "package/show_locator.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Sums user and system time in seconds; RUSAGE_SELF covers every thread of the process, so the
// engine's own threads count too, and the figure can pass one core's worth.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A folder with 20 JPEG pictures of 4000 x 3000 (one picture, written under 20 names: each
// is decoded on its own).
const fs::path& PhotoFolder() {
    // Built once, on the first call, by this static initializer; the process id in the folder name
    // keeps two benchmark processes from sharing the files.
    static const fs::path folder = [] {
        fs::path dir = fs::temp_directory_path() / ("kv_engine_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        auto bitmap = MakeRef<TDirectBitmap>(4000, 3000, PfA8R8G8B8());
        for (int y = 0; y < 3000; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(bitmap->Row(y));
            // The multiply wraps modulo 2^32 and the shift by 8 leaves at most 24 bits, so OR-ing
            // in 0xFF000000 keeps every pixel opaque while the colour varies from pixel to pixel.
            for (int x = 0; x < 4000; ++x) row[x] = 0xFF000000u | uint32_t((x * 7) ^ (y * 13)) * 2654435761u >> 8;
        }
        // One encode at quality 85; the same bytes are then written under the names photo1.jpg to
        // photo20.jpg.
        const std::vector<uint8_t> jpeg = EncodeJpeg(*bitmap, 85);
        for (int i = 1; i <= 20; ++i) {
            std::ofstream out(dir / ("photo" + std::to_string(i) + ".jpg"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        }
        return dir;
    }();
    return folder;
}

TRef<TIniFile> PhotoShow(const std::string& main) {
    // `main` becomes extra lines of [Main]; slide k gets synch position k * 1500 (slide 3: 4500)
    // and one Image object with GUID pk showing photok.jpg, matching the files PhotoFolder writes.
    std::string text = "[Main]\nopt_scr_width=1280\nopt_scr_height=720\n" + main + "\n[Times]\nopt_slidescount=20\n";
    for (int k = 1; k <= 20; ++k) text += "opt_synchpos" + std::to_string(k) + "=" + std::to_string(k * 1500) + "\n";
    for (int k = 1; k <= 20; ++k)
        text += "[Slide" + std::to_string(k) + "]\nobject Image\n GUID=p" + std::to_string(k) + "\n ImageName=photo" +
                std::to_string(k) + ".jpg\nend\n";
    auto project = MakeRef<TIniFile>();
    project->LoadFromUtf8(text);
    return project;
}

// The frame callback runs on the engine's side and appends under `lock`; readers of frame_us must
// take the same lock.
struct TRun {
    TRef<TKvlEngine> engine;
    std::atomic<bool> first_frame{false};
    std::mutex lock;
    std::vector<uint64_t> frame_us;

    explicit TRun(bool paused = false) {
        TKvlEngine::TOptions options;
        options.paused = paused;
        // The third argument runs each function it is given at once, on the calling thread, and
        // reports success.
        engine = MakeRef<TKvlEngine>(MakePlaySurface(1280, 720, false), options, [](std::function<void()> f) {
            f();
            return true;
        });
        engine->SetOnFirstFrame([this] { first_frame = true; });
        engine->SetOnFrame([this](const TFrameInfo&, TKvlDrawController&) {
            std::lock_guard<std::mutex> g(lock);
            frame_us.push_back(TickCountMicro());
        });
    }
    // Stop runs in the destructor body, before the members go, so `lock`, `frame_us` and
    // `first_frame` still exist for the callbacks that capture this.
    ~TRun() { engine->Stop(); }
    // Polls every 200 µs and has no timeout: a show that never draws leaves the benchmark waiting.
    void WaitFirstFrame() {
        while (!first_frame) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

void BM_OpenToFirstFrame(benchmark::State& state) {
    const std::string folder = PhotoFolder().string() + "/";
    for (auto _ : state) {
        TRun run;
        // The clock starts after TRun is built, so engine creation is left out; it covers
        // OpenShow, Start and the wait for the first frame.
        const uint64_t start = TickCountMicro();
        run.engine->OpenShow(TFileAccessor::ForLooseFiles(folder), PhotoShow(""), 0);
        run.engine->Start();
        run.WaitFirstFrame();
        state.SetIterationTime(double(TickCountMicro() - start) / 1e6);
    }
}
BENCHMARK(BM_OpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(2);

// arg 0: a paused still slide; 1: stopped at a "pause" barrier.
void BM_StandingCpu(benchmark::State& state) {
    const std::string folder = PhotoFolder().string() + "/";
    double percent = 0;
    for (auto _ : state) {
        const bool barrier = state.range(0) == 1;
        // Arg 0 starts the engine paused; arg 1 starts it running so it can reach the barrier.
        TRun run(!barrier);
        TRef<TIniFile> project = PhotoShow("");
        // Loads a second text into the same project: two slides at 300 and 600, the first ending
        // with Pers_EndAction=pause.
        if (barrier) {
            project->LoadFromUtf8("[Main]\nopt_scr_width=1280\nopt_scr_height=720\n[Times]\nopt_slidescount=2\n"
                                  "opt_synchpos1=300\nopt_synchpos2=600\n[Slide1]\nPers_EndAction=pause\n"
                                  "object Image\n ImageName=photo1.jpg\nend\n[Slide2]\n");
        }
        run.engine->OpenShow(TFileAccessor::ForLooseFiles(folder), project, 0);
        run.engine->Start();
        run.WaitFirstFrame();
        if (barrier)
            while (!run.engine->StoppedAtBarrier()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the loader settles
        const double cpu = CpuSeconds();
        const uint64_t wall = TickCountMicro();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // CPU seconds over wall seconds of the 3 s window, times 100; e.g. 0.06 s of CPU over 3.0
        // s gives 2 %.
        percent = (CpuSeconds() - cpu) / (double(TickCountMicro() - wall) / 1e6) * 100;
        state.SetIterationTime(3);
    }
    state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_StandingCpu)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FrameTimes(benchmark::State& state) {
    // The demo show is found relative to this source file: two folders up from it, then demo/show.
    const fs::path demo = fs::path(__FILE__).parent_path().parent_path() / "demo" / "show";
    if (!fs::exists(demo / "Project.kvl")) {
        state.SkipWithError("the demo show is missing");
        return;
    }
    std::vector<double> intervals;
    for (auto _ : state) {
        TRun run;
        TRef<TKvlShowLocator> locator = TKvlShowLocator::OpenProjectFile((demo / "Project.kvl").string());
        run.engine->OpenSource(OpenKvlSource(*locator), 0);
        run.engine->Start();
        run.WaitFirstFrame();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        std::lock_guard<std::mutex> g(run.lock);
        // Intervals in ms between consecutive frame timestamps, read under the lock the frame
        // callback takes.
        for (size_t i = 1; i < run.frame_us.size(); ++i)
            intervals.push_back(double(run.frame_us[i] - run.frame_us[i - 1]) / 1000);
        state.SetIterationTime(30);
    }
    if (intervals.empty()) return;
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : sorted) sum += v;
    // N intervals come from N + 1 frames.
    state.counters["frames"] = double(sorted.size() + 1);
    state.counters["mean_ms"] = sum / double(sorted.size());
    // Index from (size - 1): with 1801 intervals p95 is sorted[1710].
    state.counters["p95_ms"] = sorted[size_t(double(sorted.size() - 1) * 0.95)];
    state.counters["p99_ms"] = sorted[size_t(double(sorted.size() - 1) * 0.99)];
    // 33.4 ms is just over two 60 Hz periods (2 × 16.67 ms), so a frame that took longer counts as
    // dropped.
    state.counters["dropped"] = double(std::count_if(sorted.begin(), sorted.end(), [](double v) { return v > 33.4; }));
}
BENCHMARK(BM_FrameTimes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv
