// Audio decoding speed as multiples of real time, on 20 s fixtures encoded at start-up:
//   - MP3 (128 kbit/s stereo) through libmpg123 and through the media layer (FFmpeg): both
//     should run above 100x real time; the ratio of the two is printed;
//   - Microsoft ADPCM (stereo, 22.05 kHz) by our own decoder;
//   - 24-bit stereo WAV at 48 kHz.
// Every run decodes the whole file to the common format, as the output asks for it; the
// counter x_real_time is the audio decoded per second of wall time, and mpg123_over_ffmpeg
// the ratio of the two MP3 paths.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "audio/audio_decoder.h"
#include "audio/audio_fixtures.h"
#include "audio/ffmpeg_converter.h"
#include "audio/mpeg_converter.h"
#include "audio/wav_writer.h"
#include "foundation/memory_stream.h"

namespace {

constexpr int kSeconds = 20;

const std::string& Fixture(const std::string& what) {
    static std::map<std::string, std::string> files;
    auto it = files.find(what);
    if (it != files.end()) return it->second;
    std::string bytes;
    if (what == "mp3") {
        bytes = kvtest::EncodeFile(
            "mp3", {{"libmp3lame", kvtest::Tone(44100, 2, kSeconds * 1000, 440, 0.5, 660), 44100, 2, 128000}});
    } else if (what == "adpcm") {
        bytes = kvtest::EncodeFile("wav",
                                   {{"adpcm_ms", kvtest::Tone(22050, 2, kSeconds * 1000, 440, 0.5, 660), 22050, 2}});
    } else {
        const std::vector<int16_t> tone = kvtest::Tone(48000, 2, kSeconds * 1000, 440, 0.5, 660);
        std::string data;
        for (int16_t v : tone) {
            const int32_t w = int32_t(v) * 256 + 17;
            data.append(reinterpret_cast<const char*>(&w), 3);
        }
        bytes = kv::MakeWavFile({48000, 2, 24, false}, data);
    }
    return files[what] = bytes;
}

double g_mpg123_x = 0;  // multiples of real time of the libmpg123 run, for the ratio

// Decodes the whole file; the duration decoded in ms.
double DecodeAll(kv::TAudioDecoder& d) {
    constexpr size_t kPiece = 44100 / 10 * 4;
    double ms = 0;
    for (;;) {
        const bool real = d.Fill(kPiece);
        const size_t got = d.Output().size() - d.SilenceBytes();
        ms += double(std::min(got, kPiece)) / 176.4;
        d.Consume(kPiece);
        if (!real || got < kPiece) return ms;
    }
}

enum class Path { Registry, Mpg123, FFmpeg };

void Run(benchmark::State& state, const std::string& what, const std::string& name, Path path) {
    const std::string& bytes = Fixture(what);
    if (bytes.empty()) {
        state.SkipWithError("no fixture");
        return;
    }
    double decoded_ms = 0, spent_ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto stream = kv::MakeRef<kv::TStringStream>(bytes);
        const kv::TAudioDecoderRegistry& registry = kv::TAudioDecoderRegistry::Default();
        kv::TMediaInfo info = registry.Detect(stream.get(), name);
        std::unique_ptr<kv::TAudioDecoder> d;
        if (path == Path::Mpg123) d.reset(new kv::TMpegConverter(stream));
        else if (path == Path::FFmpeg) d.reset(new kv::TFFMpegConverter(stream, name));
        else d = registry.Create(stream, name, info);
        if (!d || !d->Open(info) || !d->SetTargetFormat(kv::kCommonAudioFormat)) {
            state.SkipWithError("does not open");
            return;
        }
        decoded_ms += DecodeAll(*d);
        spent_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double x = spent_ms > 0 ? decoded_ms / spent_ms : 0;
    state.counters["x_real_time"] = x;
    if (path == Path::Mpg123) g_mpg123_x = x;
    if (path == Path::FFmpeg && x > 0 && g_mpg123_x > 0) state.counters["mpg123_over_ffmpeg"] = g_mpg123_x / x;
}

void BM_Mp3_Mpg123(benchmark::State& s) { Run(s, "mp3", "a.mp3", Path::Mpg123); }
void BM_Mp3_FFmpeg(benchmark::State& s) { Run(s, "mp3", "a.mp3", Path::FFmpeg); }
void BM_Adpcm(benchmark::State& s) { Run(s, "adpcm", "a.wav", Path::Registry); }
void BM_Wav24(benchmark::State& s) { Run(s, "wav24", "a.wav", Path::Registry); }

// In this order: the FFmpeg run prints its ratio to the libmpg123 run before it.
BENCHMARK(BM_Mp3_Mpg123)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3_FFmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wav24)->Unit(benchmark::kMillisecond);

}  // namespace
