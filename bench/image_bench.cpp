// Picture decoding speed against the reference command-line decoders on the same files:
//   - a 6000 x 4000 JPEG at levels 0 to 3 against `djpeg -scale 1/N` (target: within 1.2x);
//   - a 24-megapixel PNG against `pngtopnm`;
//   - mip-level production for a 4000 x 3000 picture.
// Our timings include reading the file, as the tools must. Ratios are printed at the end.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "image/bitmap_store.h"
#include "image/jpeg_decoder.h"
#include "image/png_codec.h"

extern char** environ;

namespace {

struct Files {
    std::string dir, jpeg, png;
};

// A photo-like picture: smooth light, edges and fine noise, so the codecs work as on photos.
kv::TRef<kv::TDirectBitmap> Photo(int w, int h) {
    auto b = kv::MakeRef<kv::TDirectBitmap>(w, h, kv::PfR8G8B8());
    std::mt19937 rng(42);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b->Row(y);
        for (int x = 0; x < w; ++x) {
            const int noise = int(rng() % 24) - 12;
            const int band = ((x / 97) ^ (y / 61)) & 1 ? 40 : 0;
            row[x * 3 + 0] = uint8_t(std::clamp(60 + 120 * y / h + noise + band, 0, 255));
            row[x * 3 + 1] = uint8_t(std::clamp(40 + 160 * (x + y) / (w + h) + noise, 0, 255));
            row[x * 3 + 2] = uint8_t(std::clamp(50 + 150 * x / w + noise - band, 0, 255));
        }
    }
    return b;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

const Files& TestFiles() {
    static const Files files = [] {
        Files f;
        char tmpl[] = "/tmp/kvbench-XXXXXX";
        f.dir = mkdtemp(tmpl);
        f.jpeg = f.dir + "/photo.jpg";
        f.png = f.dir + "/photo.png";
        auto photo = Photo(6000, 4000);
        WriteFile(f.jpeg, kv::EncodeJpeg(*photo, 90));
        WriteFile(f.png, kv::EncodePng(*photo, 6));
        std::atexit([] { std::filesystem::remove_all(TestFiles().dir); });
        return f;
    }();
    return files;
}

kv::TImageBytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(bytes->size()));
    return bytes;
}

// Runs a program with its output thrown away; false when it cannot run or fails.
bool Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_JpegLevel(benchmark::State& state) {
    const int level = int(state.range(0));
    const auto& f = TestFiles();
    for (auto _ : state) {
        auto store = kv::TJpegBitmapStore::Open(ReadAll(f.jpeg));
        benchmark::DoNotOptimize(store->GetMipLevel(level).get());
    }
}
BENCHMARK(BM_JpegLevel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Djpeg(benchmark::State& state) {
    const int level = int(state.range(0));
    const auto& f = TestFiles();
    for (auto _ : state) {
        if (!Run({"djpeg", "-scale", "1/" + std::to_string(1 << level), f.jpeg})) {
            state.SkipWithError("djpeg did not run");
            break;
        }
    }
}
BENCHMARK(BM_Djpeg)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngDecode(benchmark::State& state) {
    const auto& f = TestFiles();
    for (auto _ : state) benchmark::DoNotOptimize(kv::ReadPng(*ReadAll(f.png)).get());
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pngtopnm(benchmark::State& state) {
    const auto& f = TestFiles();
    for (auto _ : state) {
        if (!Run({"pngtopnm", f.png})) {
            state.SkipWithError("pngtopnm did not run");
            break;
        }
    }
}
BENCHMARK(BM_Pngtopnm)->Unit(benchmark::kMillisecond)->UseRealTime();

// All levels below 0 of a 4000 x 3000 picture, and level 1 in a premultiplied texture format.
void BM_MipChain(benchmark::State& state) {
    auto photo = Photo(4000, 3000);
    for (auto _ : state) {
        auto store = kv::MakeRef<kv::TSysBitmapStore>(kv::TRef<kv::TBitmap>(photo));
        for (int level = 1; level <= 12; ++level) benchmark::DoNotOptimize(store->GetMipLevel(level).get());
    }
}
BENCHMARK(BM_MipChain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MipLevelOneAsTexture(benchmark::State& state) {
    auto photo = Photo(4000, 3000);
    for (auto _ : state) {
        auto store = kv::MakeRef<kv::TSysBitmapStore>(kv::TRef<kv::TBitmap>(photo));
        benchmark::DoNotOptimize(store->GetMipLevel(1, &kv::PfA8b8g8r8()).get());
    }
}
BENCHMARK(BM_MipLevelOneAsTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (!r.error_occurred) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto ratio = [&](const std::string& ours, const std::string& theirs, const char* what) {
        auto a = collector.ms.find(ours), b = collector.ms.find(theirs);
        if (a == collector.ms.end() || b == collector.ms.end()) return;
        std::printf("%-34s ours %8.1f ms  reference %8.1f ms  ratio %.2f\n", what, a->second, b->second,
                    a->second / b->second);
    };
    std::printf("\n");
    ratio("BM_JpegLevel/0/real_time", "BM_Djpeg/0/real_time", "JPEG 6000x4000 level 0 vs djpeg 1/1");
    ratio("BM_JpegLevel/1/real_time", "BM_Djpeg/1/real_time", "JPEG 6000x4000 level 1 vs djpeg 1/2");
    ratio("BM_JpegLevel/2/real_time", "BM_Djpeg/2/real_time", "JPEG 6000x4000 level 2 vs djpeg 1/4");
    ratio("BM_JpegLevel/3/real_time", "BM_Djpeg/3/real_time", "JPEG 6000x4000 level 3 vs djpeg 1/8");
    ratio("BM_PngDecode/real_time", "BM_Pngtopnm/real_time", "PNG 24 MP vs pngtopnm");
    benchmark::Shutdown();
    return 0;
}
