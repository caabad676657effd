// Export of the demo show to H.264 at 30 fps, 1280 x 720 and 1920 x 1080, as ratios:
//   - render-only: frames drawn headless and read back (engine/offline_frames.h) as the
//     export draws them (slides built on the loader thread, each read-back taken once the
//     next frame is drawn), no encoding, as frames per second and times real time;
//   - encode-only: the same frames (drawn once beforehand) through the encoder
//     (video/media_writer.h), frames per second and times real time;
//   - export: `kvtool export` of the same span, wall time over show duration (the goal:
//     below 0.5 at 1280 x 720, below 1 at 1920 x 1080, on 2 cores) and its rate over the
//     slower of the two above (the goal: at least 0.85, the overlap hides the faster one).
// The span is the first 6 s of the demo show (cross-fades, a sweep, pictures). The three
// run one after another in each iteration, so they see the same machine load.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/show_source.h"
#include "engine/offline_frames.h"
#include "package/show_locator.h"
#include "render/backends/back_ends.h"
#include "video/media_writer.h"

namespace kv {
namespace {

constexpr double kSpanMs = 6000;
constexpr int kFps = 30;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ExportDemo(benchmark::State& state) {
    const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    const TRenderBackEnd* gl = FindRenderBackEnd("gl");
    if (!gl || !gl->probe()) {
        state.SkipWithError("no OpenGL context can be made here");
        return;
    }
    std::string error;
    TRef<TKvlShowLocator> show = TKvlShowLocator::OpenShow(KV_DEMO_SHOW, error);
    if (!show) {
        state.SkipWithError("the demo show is not built");
        return;
    }
    const std::string out =
        (std::filesystem::temp_directory_path() / ("kv_export_bench_" + std::to_string(::getpid()) + ".mp4"))
            .string();
    const int frames = int(kSpanMs * kFps / 1000);
    double render_fps = 0, encode_fps = 0, export_ratio = 0;
    for (auto _ : state) {
        // Render only.
        TRef<TKvlSource> source = OpenKvlSource(*show);
        std::vector<std::vector<uint8_t>> kept;
        {
            TOfflineFrames drawer(source, show->Accessor()->Clone(), width, height);
            const auto start = std::chrono::steady_clock::now();
            drawer.BuildOnLoader();
            drawer.SetReadQueue(2);
            TPixelBuffer pixels;
            int taken = 0;
            auto take = [&] {
                drawer.TakeFrame(pixels);
                if (taken++ % 10 == 0) kept.push_back(pixels.data);
            };
            for (int n = 0; n < frames; ++n) {
                if (drawer.QueuedFrames() >= 2) take();
                drawer.Draw(n * 1000.0 / kFps);
            }
            while (drawer.QueuedFrames() > 0) take();
            render_fps = frames / Seconds(start);
        }
        // Encode only: the kept frames in turn.
        {
            TMediaWriterSettings settings;
            settings.path = out;
            settings.format = "mp4";
            settings.video_codec = "libx264";
            settings.width = width, settings.height = height;
            settings.rate_num = kFps;
            const auto start = std::chrono::steady_clock::now();
            auto writer = TMediaWriter::Open(settings, error);
            if (!writer) {
                state.SkipWithError(error.c_str());
                return;
            }
            for (int n = 0; n < frames; ++n)
                writer->WriteVideo(kept[size_t(n / 10) % kept.size()].data(), width * 4, error);
            writer->Finish(error);
            encode_fps = frames / Seconds(start);
        }
        // The whole export.
        {
            const std::string command = std::string(KV_KVTOOL_PATH) + " export " + KV_DEMO_SHOW + " -o " +
                                        out + " --quiet --no-audio --to " + std::to_string(int(kSpanMs)) +
                                        " --size " + std::to_string(width) + "x" + std::to_string(height);
            const auto start = std::chrono::steady_clock::now();
            if (std::system(command.c_str()) != 0) {
                state.SkipWithError("kvtool export failed");
                return;
            }
            export_ratio = Seconds(start) / (kSpanMs / 1000);
        }
    }
    std::filesystem::remove(out);
    const double real_fps = kFps;
    state.counters["render_fps"] = render_fps;
    state.counters["render_x_real_time"] = render_fps / real_fps;
    state.counters["encode_fps"] = encode_fps;
    state.counters["encode_x_real_time"] = encode_fps / real_fps;
    state.counters["export_wall_over_show"] = export_ratio;
    const double export_fps = export_ratio > 0 ? real_fps / export_ratio : 0;
    state.counters["export_over_slower"] = export_fps / std::max(1e-9, std::min(render_fps, encode_fps));
}
BENCHMARK(BM_ExportDemo)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace kv
