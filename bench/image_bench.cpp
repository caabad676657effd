// Picture decoding speed against the reference command-line decoders on the same files:
//   - a 6000 x 4000 JPEG at levels 0 to 3 against `djpeg -scale 1/N` (target: within 1.2x);
//   - a 24-megapixel PNG against `pngtopnm`;
//   - mip-level production for a 4000 x 3000 picture.
// Our timings include reading the file, as the tools must. Ours and the tool take turns on
// the same file and the best of several runs counts, which keeps the ratios steady on a
// busy machine; they are printed at the end (wall clock, and CPU time of each side).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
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
        // Kept apart from `files`, which is destroyed before handlers registered this early run.
        static const std::string* dir = new std::string(f.dir);
        std::atexit([] { std::filesystem::remove_all(*dir); });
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

// Runs a program with its output thrown away. Result: its CPU time (user + system) in ms,
// or -1 when it could not run or failed.
double Run(std::vector<std::string> args) {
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
    if (rc != 0) return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Ours and the reference tool take turns on the same file, so that a busy machine slows
// both alike; the best time of each (wall clock and CPU) is kept.
struct TPair {
    double ours_wall = 1e30, ours_cpu = 1e30, ref_wall = 1e30, ref_cpu = 1e30;
};
std::map<std::string, TPair> g_pairs;

template <class Ours>
void Paired(benchmark::State& state, const std::string& key, Ours ours, const std::vector<std::string>& tool) {
    TPair& p = g_pairs[key];
    for (auto _ : state) {
        double t = NowMs(), c = CpuMs();
        ours();
        const double ow = NowMs() - t, oc = CpuMs() - c;
        t = NowMs();
        const double rc = Run(tool);
        const double rw = NowMs() - t;
        if (rc < 0) {
            state.SkipWithError((tool[0] + " did not run").c_str());
            break;
        }
        state.SetIterationTime((ow + rw) / 1e3);
        p.ours_wall = std::min(p.ours_wall, ow);
        p.ours_cpu = std::min(p.ours_cpu, oc);
        p.ref_wall = std::min(p.ref_wall, rw);
        p.ref_cpu = std::min(p.ref_cpu, rc);
    }
    state.counters["ours_ms"] = p.ours_wall;
    state.counters["reference_ms"] = p.ref_wall;
    state.counters["ratio"] = p.ours_wall / p.ref_wall;
}

void BM_JpegVsDjpeg(benchmark::State& state) {
    const int level = int(state.range(0));
    const auto& f = TestFiles();
    Paired(
        state, "JPEG 6000x4000 level " + std::to_string(level) + " vs djpeg -scale 1/" + std::to_string(1 << level),
        [&] {
            auto store = kv::TJpegBitmapStore::Open(ReadAll(f.jpeg));
            benchmark::DoNotOptimize(store->GetMipLevel(level).get());
        },
        {"djpeg", "-scale", "1/" + std::to_string(1 << level), f.jpeg});
}
BENCHMARK(BM_JpegVsDjpeg)->DenseRange(0, 3)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PngVsPngtopnm(benchmark::State& state) {
    const auto& f = TestFiles();
    Paired(
        state, "PNG 6000x4000 (24 MP) vs pngtopnm", [&] { benchmark::DoNotOptimize(kv::ReadPng(*ReadAll(f.png)).get()); },
        {"pngtopnm", f.png});
}
BENCHMARK(BM_PngVsPngtopnm)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-46s %9s %9s %6s   %9s %9s %6s\n", "", "ours", "reference", "ratio", "ours CPU", "ref CPU",
                "ratio");
    for (const auto& [what, p] : g_pairs)
        std::printf("%-46s %7.1fms %7.1fms %6.2f   %7.1fms %7.1fms %6.2f\n", what.c_str(), p.ours_wall, p.ref_wall,
                    p.ours_wall / p.ref_wall, p.ours_cpu, p.ref_cpu, p.ours_cpu / p.ref_cpu);
    benchmark::Shutdown();
    return 0;
}
