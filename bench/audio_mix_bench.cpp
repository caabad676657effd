// The sound device's callback: the mixer summing 8 playing channels (each at its own volume,
// fading ones included) into one buffer of 1024 frames, as SDL asks for it. The reference
// is real time: a callback must cost well under the 23.2 ms of sound it delivers. The
// "x_realtime" counter is seconds of sound mixed per second of work; the target, under 2 %
// of a core while it plays, is a figure above 50.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/audio_mixer.h"
#include "audio/audio_ring.h"

namespace {

constexpr size_t kCallbackFrames = 1024;
constexpr double kCallbackSeconds = double(kCallbackFrames) / 44100.0;

void BM_MixCallback8Channels(benchmark::State& state) {
    kv::TAudioMixer mixer;
    std::vector<std::shared_ptr<kv::TAudioRing>> rings;
    std::vector<int16_t> source(size_t(kv::TAudioRing::kDefaultFrames) * 2);
    for (size_t i = 0; i < source.size(); ++i) source[i] = int16_t(12000 * std::sin(double(i) * 0.01));
    for (int c = 0; c < 8; ++c) {
        auto ring = std::make_shared<kv::TAudioRing>();
        ring->Write(source.data(), ring->Capacity());
        ring->SetGain(c == 0 ? 1.0f : 0.9f / float(c + 1));
        mixer.Add(ring);
        rings.push_back(ring);
    }
    std::vector<int16_t> out(kCallbackFrames * 2);
    for (auto _ : state) {
        mixer.Mix(out.data(), kCallbackFrames);
        benchmark::DoNotOptimize(out.data());
        if (rings[0]->Remaining() < int64_t(kCallbackFrames)) {
            state.PauseTiming();
            for (auto& ring : rings) ring->Write(source.data(), ring->FreeFrames());
            state.ResumeTiming();
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kCallbackSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixCallback8Channels);

}  // namespace
