// Video decoding and upload, each beside a reference in the same run (ratios printed as
// counters; interleaved so that both see the same load of a shared machine):
//  - BM_SequentialFrames: GetFrame of every frame of a 1080p25 H.264 clip made at bench
//    time (bars under moving grain, so that decoding costs what a filmed clip costs), against a bare libavcodec loop decoding the same frames (ratio at most 1.15);
//  - BM_ColdSeek: from the far end of the clip to the frame just before a key frame (key
//    frames 2 s apart), against the bare loop decoding the same frames from the key frame
//    before it (ratio at most 1.2);
//  - BM_YuvUpload: a 1080p YUV frame written into the drawer's frame buffer, against the
//    same frame as RGBA (ratio at most 0.6).
//  - BM_PlayInStep: a show of one slide playing a 1280 x 720 H.264 clip (25 fps, moving
//    grain) as `kvtool play` plays it (the engine on its threads, an off-screen surface of
//    1280 x 720, the extractors decoding ahead) for 30 s of show time; every drawn frame is
//    read back and the number painted into it compared with the clip frame of the frame's
//    show time. Goal: at least 98 % of the drawn frames carry the wanted number
//    (in_step_percent). The reference beside it is the same share counted one frame either
//    side (off_by_one_percent): frames that are late rather than wrong. KV_BENCH_SECONDS
//    shortens the run (a quick look; the goal holds for 30).

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "config/ini.h"
#include "effects/show_source.h"
#include "engine/kvl_engine.h"
#include "engine/play_surface.h"
#include "foundation/file_stream.h"
#include "image/bitmap.h"
#include "package/file_accessor.h"
#include "render/backends/back_ends.h"
#include "render/device.h"
#include "render/drawer.h"
#include "render/yuv_frame.h"
#include "video/clip_maker.h"
#include "video/video_planes.h"
#include "video/video_source.h"

namespace kv {
namespace {

constexpr int kFrames = 100, kGop = 50;

// The clip, written once per run.
const std::string& ClipPath() {
    static const std::string path = [] {
        kvtest::ClipRecipe recipe;
        recipe.codec = "libx264";
        recipe.width = 1920;
        recipe.height = 1080;
        recipe.frames = kFrames;
        recipe.gop = kGop;
        recipe.grain = true;
        std::string error;
        const std::string bytes = kvtest::MakeClip(recipe, error);
        const std::string p = (std::filesystem::temp_directory_path() / "kv_video_bench.mp4").string();
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return bytes.empty() ? std::string() : p;
    }();
    return path;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

template <class F>
double Ms(F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The reference: libavformat and libavcodec alone on the same file.
struct TBareLoop {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int index = -1;

    bool Open(const std::string& path) {
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
        avformat_find_stream_info(fmt, nullptr);
        index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0) return false;
        const AVCodec* dec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
        codec = avcodec_alloc_context3(dec);
        codec->thread_count = 1;
        avcodec_parameters_to_context(codec, fmt->streams[index]->codecpar);
        return avcodec_open2(codec, dec, nullptr) >= 0;
    }
    ~TBareLoop() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&fmt);
    }
    // Seeks to the key frame at or before frame `from` and decodes count frames.
    void Decode(int from, int count) {
        const AVStream* st = fmt->streams[index];
        const int64_t ts = av_rescale_q(from, AVRational{1, 25}, st->time_base);
        av_seek_frame(fmt, index, ts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec);
        int got = 0;
        bool draining = false;
        while (got < count) {
            if (avcodec_receive_frame(codec, frame) >= 0) {
                ++got;
                continue;
            }
            if (draining) break;
            if (av_read_frame(fmt, packet) < 0) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == index) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
    }
};

TRef<TVideoSource> OpenSource(const std::string& path) {
    std::string error;
    return OpenVideoSource(MakeRef<TFileStreamEx>(path), path, error);
}

void BM_SequentialFrames(benchmark::State& state) {
    const std::string& path = ClipPath();
    TBareLoop bare;
    auto source = path.empty() ? nullptr : OpenSource(path);
    if (!source || !bare.Open(path)) {
        state.SkipWithError("no clip");
        return;
    }
    auto frame = MakeRef<TMemoryVideoFrame>(1920, 1080, TVideoFrame::Kind::Yuv);
    std::vector<double> ours, reference;
    for (auto _ : state) {
        reference.push_back(Ms([&] { bare.Decode(0, kFrames); }));
        const double ms = Ms([&] {
            for (int n = 0; n < kFrames; ++n) source->GetFrame(n, *frame);
        });
        ours.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["bare_ms"] = Median(reference);
    state.counters["getframe_ms"] = Median(ours);
    state.counters["ratio"] = Median(reference) > 0 ? Median(ours) / Median(reference) : 0;
}
BENCHMARK(BM_SequentialFrames)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_ColdSeek(benchmark::State& state) {
    const std::string& path = ClipPath();
    TBareLoop bare;
    auto source = path.empty() ? nullptr : OpenSource(path);
    if (!source || !bare.Open(path)) {
        state.SkipWithError("no clip");
        return;
    }
    auto frame = MakeRef<TMemoryVideoFrame>(1920, 1080, TVideoFrame::Kind::Yuv);
    std::vector<double> ours, reference;
    for (auto _ : state) {
        source->GetFrame(kFrames - 1, *frame);  // far away first
        reference.push_back(Ms([&] { bare.Decode(kGop - 1, kGop); }));
        const double ms = Ms([&] { source->GetFrame(kGop - 1, *frame); });
        ours.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["bare_ms"] = Median(reference);
    state.counters["seek_ms"] = Median(ours);
    state.counters["ratio"] = Median(reference) > 0 ? Median(ours) / Median(reference) : 0;
}
BENCHMARK(BM_ColdSeek)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_YuvUpload(benchmark::State& state) {
    const TRenderBackEnd* gl = FindRenderBackEnd("gl");
    if (!gl || !gl->probe()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    SetPresentPacing(false);
    TRef<T3DEngine> engine = gl->create();
    auto device = MakeRef<TDrawDevice>(TRect{0, 0, 1280, 720});
    auto drawer = MakeRef<T3DDrawer>(engine.get());
    drawer->Attach(device.get());
    TRef<TVideoFrame> yuv = drawer->CreateVideoFrame(1920, 1080, TVideoFrame::Kind::Yuv);
    TRef<TVideoFrame> rgba = drawer->CreateVideoFrame(1920, 1080, TVideoFrame::Kind::Rgba);
    auto yuv_src = MakeRef<TMemoryVideoFrame>(1920, 1080, TVideoFrame::Kind::Yuv);
    auto rgba_src = MakeRef<TMemoryVideoFrame>(1920, 1080, TVideoFrame::Kind::Rgba);
    auto upload = [&](TVideoFrame& target, TMemoryVideoFrame& src) {
        return Ms([&] {
            drawer->Screen()->BeginScene();
            CopyToFrame(src.View(), target);
            drawer->Screen()->EndScene(false);
        });
    };
    for (int i = 0; i < 3; ++i) upload(*yuv, *yuv_src), upload(*rgba, *rgba_src);
    std::vector<double> y_ms, r_ms;
    for (auto _ : state) {
        r_ms.push_back(upload(*rgba, *rgba_src));
        const double ms = upload(*yuv, *yuv_src);
        y_ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    // Every upload locked its planes: nothing was skipped.
    const int locks = static_cast<T3DYUV*>(yuv.get())->LockCount();
    if (locks != 3 * (3 + int(y_ms.size()))) state.SkipWithError("YUV planes were not all written");
    state.counters["rgba_ms"] = Median(r_ms);
    state.counters["yuv_ms"] = Median(y_ms);
    state.counters["ratio"] = Median(r_ms) > 0 ? Median(y_ms) / Median(r_ms) : 0;
    yuv.reset();
    rgba.reset();
    drawer.reset();
    SetPresentPacing(true);
}
BENCHMARK(BM_YuvUpload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_PlayInStep(benchmark::State& state) {
    const TRenderBackEnd* gl = FindRenderBackEnd("gl");
    if (!gl || !gl->probe()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    double seconds = 30;
    if (const char* s = std::getenv("KV_BENCH_SECONDS"); s && std::atof(s) > 0) seconds = std::min(30.0, std::atof(s));
    const int frames = int(seconds * 25) + 25;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kv_video_play_bench";
    std::filesystem::create_directories(folder);
    {
        kvtest::ClipRecipe recipe;
        recipe.codec = "libx264";
        recipe.width = 1280;
        recipe.height = 720;
        recipe.frames = frames;
        recipe.gop = 50;
        recipe.grain = true;
        std::string error;
        const std::string bytes = kvtest::MakeClip(recipe, error);
        if (bytes.empty()) {
            state.SkipWithError(("no clip: " + error).c_str());
            return;
        }
        std::ofstream((folder / "clip.mp4").string(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    auto project = MakeRef<TIniFile>();
    project->LoadFromUtf8("[Main]\r\nopt_scr_width=1280\r\nopt_scr_height=720\r\nopt_repeat=stop\r\n[Times]\r\n"
                          "opt_slidescount=1\r\nopt_synchpos1=" +
                          std::to_string(int(seconds * 1000) + 2000) +
                          "\r\n[Slide1]\r\nobject Video\r\n  GUID={video}\r\n  FileName=clip.mp4\r\n"
                          "  FitMode=None\r\nend\r\n");
    TRef<TKvlSource> source =
        OpenKvlSource(TFileAccessor::ForLooseFiles(folder.string() + "/"), project, "/opt/kvplayer/kvplayer");

    int64_t drawn = 0, in_step = 0, off_by_one = 0;
    for (auto _ : state) {
        TRef<TKvlDrawController> controller = MakePlaySurface(1280, 720, true);
        auto engine = MakeRef<TKvlEngine>(controller, TKvlEngine::TOptions{}, [](std::function<void()> f) {
            f();
            return true;
        });
        std::mutex lock;
        std::condition_variable changed;
        double last_time = 0;
        engine->SetOnPosition([&](int64_t t, bool) {
            std::lock_guard<std::mutex> g(lock);
            last_time = double(t);
            changed.notify_all();
        });
        // Engine thread: the frame just drawn, read back; its number against its time.
        engine->SetOnFrame([&](const TFrameInfo& frame, TKvlDrawController& c) {
            if (frame.time < 500 || frame.time > seconds * 1000) return;  // from a steady start
            TRef<TBitmap> picture = c.ReadFrame();
            if (!picture) return;
            std::vector<uint8_t> row(1280);
            for (int x = 0; x < 1280; ++x) row[size_t(x)] = picture->PixelAt(x, 360).g > 128 ? 235 : 16;
            const int64_t got = kvtest::ReadNumberFromLuma(row.data(), 1280);
            const int64_t wanted = std::min<int64_t>(int64_t(std::nearbyint(frame.time * 25 / 1000)), frames - 1);
            ++drawn;
            in_step += got == wanted;
            off_by_one += std::abs(got - wanted) <= 1;
        });
        engine->OpenSource(source, 0);
        engine->Start();
        {
            std::unique_lock<std::mutex> g(lock);
            changed.wait_for(g, std::chrono::duration<double>(seconds + 30),
                             [&] { return last_time >= seconds * 1000; });
        }
        engine->Stop();
    }
    state.counters["frames_drawn"] = double(drawn);
    state.counters["fps"] = double(drawn) / (seconds - 0.5);
    state.counters["in_step_percent"] = drawn ? 100.0 * double(in_step) / double(drawn) : 0;
    state.counters["off_by_one_percent"] = drawn ? 100.0 * double(off_by_one) / double(drawn) : 0;
    state.counters["in_step_over_goal_ratio"] = drawn ? 100.0 * double(in_step) / double(drawn) / 98.0 : 0;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PlayInStep)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace kv
