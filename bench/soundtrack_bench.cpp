// The soundtrack player, on a 10-minute show of 3 MP3 tracks (cross-fading, repeating) and a
// sound on every slide, encoded at start-up. Each figure is printed beside its reference
// from the same run and their ratio ("*_ratio" counters), and the goal:
//  - BM_HourOfShowOnAnOffDevice: one hour of show time (the show repeats, in sync mode) on a
//    virtual device whose rate is off by 500 ppm, the player cycling every 5 ms and the
//    output pulled every 10 ms of a virtual tick clock. The reference is the same hour on a
//    device at its exact rate. Goals: show time within 5 ms of the sound heard
//    (max_off_heard_ms), moving by 10 ms +- 1 ms per 10 ms of the tick clock
//    (max_step_off_ms), never backwards (backward_steps 0).
//  - BM_MixTenMinutes: `kvtool mix` of the whole show, against decoding its files once
//    with the same decoders (the least any mix must do). Goal: x_real_time at least 50.
//  - BM_PlayerCycle: processor time of the player's cycles while the show plays (the
//    loader's opens included: offline, the cycle serves them), against the output's own
//    work for the same sound (decoding and mixing). Goal: cycle_core_percent under 1.
// KV_BENCH_SECONDS shortens the runs (a quick look; the goals hold for the full ones): the
// hour becomes that many seconds, the played span of the cycle too.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_fixtures.h"
#include "audio/device_music_output.h"
#include "audio/kvl_music_player.h"
#include "audio/null_audio_device.h"
#include "audio/timer_channel.h"
#include "config/ini.h"
#include "effects/show_source.h"
#include "foundation/file_stream.h"
#include "package/file_accessor.h"
#include "support/temp_dir.h"

namespace {

constexpr int kTrackMs = 40000;         // each MP3 track
constexpr int kSlideMs = 10000;         // 60 slides: a show of 10 minutes
constexpr int kSlides = 60;
constexpr double kShowMs = double(kSlideMs) * kSlides;

double BenchSeconds(double full) {
    const char* s = std::getenv("KV_BENCH_SECONDS");
    const double v = s ? std::atof(s) : 0;
    return v > 0 ? std::min(v, full) : full;
}

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The show's folder, written once per run: a.mp3, b.mp3, c.mp3 (different tones), s.wav (a
// slide sound of 2 s) and Project.kvl. Empty when the encoder is missing.
const kvtest::TempDir* ShowFolder() {
    static std::unique_ptr<kvtest::TempDir> dir = [] {
        auto d = std::make_unique<kvtest::TempDir>();
        const double tones[] = {440, 523.25, 659.25};
        const char* names[] = {"a.mp3", "b.mp3", "c.mp3"};
        for (int i = 0; i < 3; ++i) {
            const std::string bytes = kvtest::EncodeFile(
                "mp3", {{"libmp3lame", kvtest::Tone(44100, 2, kTrackMs, tones[i], 0.3, tones[i] * 1.5), 44100, 2, 128000}});
            if (bytes.empty()) return std::unique_ptr<kvtest::TempDir>();
            d->Write(names[i], bytes);
        }
        d->Write("s.wav", kvtest::EncodeFile("wav", {{"pcm_s16le", kvtest::Tone(44100, 2, 2000, 880, 0.2), 44100, 2}}));
        // One track of 3 files cross-fading over 2 s, repeating; a sound 500 ms into every slide.
        std::string p = "[Main]\r\nopt_repeat=repeat\r\nopt_syncmode=1\r\nobject Music\r\nobject TMusicOptions\r\n"
                        "IsRepeat=1\r\nend\r\nobject TMusicTrack\r\n";
        for (int i = 0; i < 3; ++i)
            p += std::string("object TMusicItem\r\nFileName=") + names[i] + "\r\nDuration=" + std::to_string(kTrackMs) +
                 "\r\nCross=2000\r\nFadeIn=500\r\nend\r\n";
        p += "end\r\nend\r\n[Times]\r\nopt_slidescount=" + std::to_string(kSlides) + "\r\n";
        for (int k = 1; k <= kSlides; ++k) p += "opt_synchpos" + std::to_string(k) + "=" + std::to_string(k * kSlideMs) + "\r\n";
        for (int k = 1; k <= kSlides; ++k)
            p += "[Slide" + std::to_string(k) +
                 "]\r\nobject Music\r\nobject TSoundComment\r\nFileName=s.wav\r\nDuration=2000\r\nPause=500\r\nend\r\nend\r\n";
        d->Write("Project.kvl", p);
        return d;
    }();
    return dir.get();
}

kv::TRef<kv::TKvlSource> ShowSource() {
    const kvtest::TempDir* dir = ShowFolder();
    auto project = kv::MakeRef<kv::TIniFile>();
    project->LoadFromUtf8(kvtest::ReadFileBytes(*dir / "Project.kvl"));
    return kv::OpenKvlSource(kv::TFileAccessor::ForLooseFiles(dir->path().string() + "/"), project,
                             "/opt/kvplayer/kvplayer");
}

// The player on a virtual device whose clock the driver moves: a tick clock, the sound
// heard (tick x rate), the output's clock (the timer channel between the two), pulled in
// 10 ms blocks.
struct TVirtualRig {
    explicit TVirtualRig(double rate) : rate(rate) {
        auto device = std::make_unique<kv::TNullAudioDevice>([this] { return heard_ms; });
        dev = device.get();
        output = kv::MakeRef<kv::TMusicPlayerClass>(std::move(device), kv::TAudioDecoderRegistry::Default(), false);
        std::string error;
        open = output->Open(error);
        timer = std::make_unique<kv::TTimerChannel>([this] { return double(frames_heard) * 1000.0 / 44100.0; },
                                                    [this] { return tick_ms; });
        timer->Start(false);
        player = kv::MakeRef<kv::TKvlMusicPlayer>(
            ShowSource(), kv::TKvlMusicPlayer::TSettings{output, [this] { return timer->Clock(); }, false});
        player->Start();
        player->SetTime(kv::TMusicClock::kNoBarrier, 0);
        for (int i = 0; i < 1000 && !player->IsReady(); ++i) player->Cycle();
    }
    ~TVirtualRig() {
        player->Stop();
        player = nullptr;
        output = nullptr;
    }
    // 10 ms of the tick clock: two cycles, the output pumped and pulled; cycle_ms gets the
    // processor time of the cycles, mix_ms that of the output.
    void Step(double& cycle_ms, double& mix_ms) {
        double t0 = ThreadCpuMs();
        tick_ms += 5;
        player->Cycle();
        double t1 = ThreadCpuMs();
        cycle_ms += t1 - t0;
        tick_ms += 5;
        heard_ms = tick_ms * rate;
        const int64_t target = int64_t(std::floor(heard_ms * 44.1));
        const size_t frames = size_t(std::max<int64_t>(0, target - frames_heard));
        block.resize(frames * 2);
        output->PumpNow();
        if (frames) dev->Pull(block.data(), frames);
        frames_heard = target;
        timer->Sample();
        t0 = ThreadCpuMs();
        mix_ms += t0 - t1;
        player->Cycle();
        cycle_ms += ThreadCpuMs() - t0;
    }

    const double rate;
    double tick_ms = 0, heard_ms = 0;
    int64_t frames_heard = 0;
    bool open = false;
    kv::TNullAudioDevice* dev = nullptr;
    kv::TRef<kv::TMusicPlayerClass> output;
    std::unique_ptr<kv::TTimerChannel> timer;
    kv::TRef<kv::TKvlMusicPlayer> player;
    std::vector<int16_t> block;
};

struct THourFigures {
    double max_off_heard = 0, max_step_off = 0;
    int64_t backward = 0;
};

THourFigures RunHour(double rate, double seconds) {
    TVirtualRig rig(rate);
    THourFigures f;
    double cycle = 0, mix = 0;
    rig.player->SetPlaying(true);
    rig.player->Cycle();
    const double show0 = rig.player->GetPosition();
    const double heard0 = double(rig.frames_heard) * 1000.0 / 44100.0;
    double last = show0;
    const int64_t steps = int64_t(seconds * 100);
    for (int64_t i = 0; i < steps; ++i) {
        rig.Step(cycle, mix);
        const double show = rig.player->GetPosition();
        const double heard = double(rig.frames_heard) * 1000.0 / 44100.0 - heard0;
        // The first 100 ms: the clock waits for the card's first sound, then starts from it.
        if (i >= 10) {
            f.max_off_heard = std::max(f.max_off_heard, std::fabs((show - show0) - heard));
            f.max_step_off = std::max(f.max_step_off, std::fabs((show - last) - 10.0));
        }
        if (show < last) ++f.backward;
        last = show;
    }
    return f;
}

void BM_HourOfShowOnAnOffDevice(benchmark::State& state) {
    if (!ShowFolder()) {
        state.SkipWithError("no MP3 encoder");
        return;
    }
    const double seconds = BenchSeconds(3600);
    THourFigures off, exact;
    for (auto _ : state) {
        exact = RunHour(1.0, seconds);
        off = RunHour(1.0005, seconds);
    }
    state.counters["show_s"] = seconds;
    state.counters["max_off_heard_ms"] = off.max_off_heard;
    state.counters["ref_max_off_heard_ms"] = exact.max_off_heard;
    state.counters["max_step_off_ms"] = off.max_step_off;
    state.counters["ref_max_step_off_ms"] = exact.max_step_off;
    state.counters["backward_steps"] = double(off.backward + exact.backward);
    // Against the goals (at most 1 each): 5 ms off what is heard, 1 ms per 10 ms step.
    state.counters["heard_goal_ratio"] = off.max_off_heard / 5.0;
    state.counters["step_goal_ratio"] = off.max_step_off / 1.0;
}
BENCHMARK(BM_HourOfShowOnAnOffDevice)->Unit(benchmark::kSecond)->Iterations(1);

// Decodes a whole file to the common format; the ms decoded.
double DecodeAll(const std::string& path) {
    auto stream = kv::MakeRef<kv::TFileStreamEx>(path);
    const kv::TAudioDecoderRegistry& registry = kv::TAudioDecoderRegistry::Default();
    const kv::TMediaInfo info = registry.Detect(stream.get(), path);
    std::unique_ptr<kv::TAudioDecoder> d = registry.Create(stream, path, info);
    if (!d || !d->Open(info) || !d->SetTargetFormat(kv::kCommonAudioFormat)) return 0;
    constexpr size_t kPiece = 4410 * 4;
    double ms = 0;
    for (;;) {
        const bool real = d->Fill(kPiece);
        const size_t got = d->Output().size() - d->SilenceBytes();
        ms += double(std::min(got, kPiece)) / 176.4;
        d->Consume(kPiece);
        if (!real || got < kPiece) return ms;
    }
}

void BM_MixTenMinutes(benchmark::State& state) {
    const kvtest::TempDir* dir = ShowFolder();
    if (!dir) {
        state.SkipWithError("no MP3 encoder");
        return;
    }
    const std::string command = std::string(KV_KVTOOL_PATH) + " mix '" + (*dir / "Project.kvl") + "' -o '" +
                                (*dir / "mix.wav") + "' > /dev/null";
    std::vector<double> mix_ms, ref_ms;
    for (auto _ : state) {
        // The reference: every file of the show decoded once.
        double t0 = WallMs();
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "s.wav"}) benchmark::DoNotOptimize(DecodeAll(*dir / name));
        ref_ms.push_back(WallMs() - t0);
        t0 = WallMs();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("kvtool mix failed");
            return;
        }
        const double ms = WallMs() - t0;
        mix_ms.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    std::sort(mix_ms.begin(), mix_ms.end());
    std::sort(ref_ms.begin(), ref_ms.end());
    const double mix = mix_ms[mix_ms.size() / 2], ref = ref_ms[ref_ms.size() / 2];
    state.counters["mix_ms"] = mix;
    state.counters["decode_once_ms"] = ref;
    state.counters["mix_over_decode_ratio"] = ref > 0 ? mix / ref : 0;
    state.counters["x_real_time"] = mix > 0 ? kShowMs / mix : 0;
}
BENCHMARK(BM_MixTenMinutes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PlayerCycle(benchmark::State& state) {
    if (!ShowFolder()) {
        state.SkipWithError("no MP3 encoder");
        return;
    }
    const double seconds = BenchSeconds(kShowMs / 1000);
    double cycle = 0, mix = 0;
    for (auto _ : state) {
        TVirtualRig rig(1.0);
        rig.player->SetPlaying(true);
        const int64_t steps = int64_t(seconds * 100);
        for (int64_t i = 0; i < steps; ++i) rig.Step(cycle, mix);
    }
    const double played_ms = seconds * 1000 * double(state.iterations());
    state.counters["cycle_cpu_ms"] = cycle;
    state.counters["output_cpu_ms"] = mix;
    state.counters["cycle_over_output_ratio"] = mix > 0 ? cycle / mix : 0;
    state.counters["cycle_core_percent"] = 100 * cycle / played_ms;
}
BENCHMARK(BM_PlayerCycle)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
