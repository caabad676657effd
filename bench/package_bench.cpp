// Show container speed: opening costs the directory, not the data; entries open in O(1);
// stored entries stream at the speed of the disk (compared with cat on the same bytes).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "foundation/file_stream.h"
#include "foundation/ref_ptr.h"
#include "package/file_accessor.h"
#include "package/kvl_unpack.h"
#include "package/pack_writer.h"

namespace {

namespace fs = std::filesystem;

// Scratch files shared by all benchmarks of the run, removed at exit.
struct Scratch {
    std::string dir;
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "kvbench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};
Scratch& Files() {
    static Scratch s;
    return s;
}

std::string EntryName(int i) { return "Pictures\\Folder " + std::to_string(i % 97) + "\\Photo" + std::to_string(i) + ".jpg"; }

// A container of `entries` entries spread evenly over `data_bytes` bytes. The data is a
// hole in a sparse file: only the directory and the trailer are real bytes.
std::string SparseContainer(int entries, int64_t data_bytes) {
    std::string path = Files().dir + "/sparse-" + std::to_string(entries) + "-" + std::to_string(data_bytes);
    if (fs::exists(path)) return path;
    auto out = kv::MakeRef<kv::TFileStream>(path, kv::file_create::kCreateAlways, kv::file_share::kNone,
                                            kv::file_access::kReadWrite);
    kv::TKvlPackWriter writer(*out);
    const int64_t each = data_bytes / entries;
    for (int i = 0; i < entries; ++i) writer.AddExisting(EntryName(i), int64_t(i) * each, each);
    out->SetSize(data_bytes);
    out->SetPosition(data_bytes);
    writer.Finish(false);
    return path;
}

// A container with one stored entry of real bytes.
std::string StoredContainer(int64_t bytes, kv::TPackMode mode) {
    std::string path = Files().dir + "/stored-" + std::to_string(int(mode));
    if (fs::exists(path)) return path;
    auto out = kv::MakeRef<kv::TFileStream>(path, kv::file_create::kCreateAlways, kv::file_share::kNone,
                                            kv::file_access::kReadWrite);
    kv::TKvlPackWriter writer(*out);
    std::string data(size_t(1) << 20, '\0');
    std::mt19937 rng(7);
    for (char& c : data) c = char(rng());
    std::string all;
    all.reserve(size_t(bytes));
    while (int64_t(all.size()) < bytes) all += data;
    writer.AddBytes("Video\\Clip.mp4", all, mode);
    writer.Finish(false);
    return path;
}

void BM_OpenSparseContainer(benchmark::State& state) {
    const int entries = int(state.range(0));
    const int64_t data = state.range(1) << 20;
    std::string path = SparseContainer(entries, data);
    for (auto _ : state) {
        auto unpack = kv::MakeRef<kv::TKvlUnpack>(path);
        if (!unpack->IsOpen()) state.SkipWithError(unpack->ErrorText().c_str());
        benchmark::DoNotOptimize(unpack.get());
    }
    state.counters["entries"] = entries;
    state.counters["data_MiB"] = double(data >> 20);
    state.counters["per_entry"] =
        benchmark::Counter(double(entries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}
// Same data, ten times the directory; same directory, 2 GiB against 10 MiB of data.
BENCHMARK(BM_OpenSparseContainer)
    ->Args({1000, 2048})
    ->Args({10000, 2048})
    ->Args({10000, 10})
    ->Unit(benchmark::kMillisecond);

void BM_OpenEntryAfterOpen(benchmark::State& state) {
    const int entries = int(state.range(0));
    auto unpack = kv::MakeRef<kv::TKvlUnpack>(SparseContainer(entries, int64_t(2048) << 20));
    std::mt19937 rng(1);
    for (auto _ : state) {
        kv::TEntryInfo info;
        if (!unpack->FindEntry(EntryName(int(rng() % unsigned(entries))), info)) state.SkipWithError("missing");
        auto stream = unpack->OpenEntry(info);
        benchmark::DoNotOptimize(stream.get());
    }
}
BENCHMARK(BM_OpenEntryAfterOpen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

constexpr int64_t kStreamBytes = int64_t(256) << 20;

void BM_ReadEntryThroughAccessor(benchmark::State& state) {
    const auto mode = kv::TPackMode(state.range(0));
    auto unpack = kv::MakeRef<kv::TKvlUnpack>(StoredContainer(kStreamBytes, mode));
    auto files = kv::TFileAccessor::ForContainer(unpack);
    std::string buf(65536, '\0');
    int64_t total = 0;
    for (auto _ : state) {
        auto stream = files->OpenStream("Video\\Clip.mp4");
        int32_t n;
        while ((n = stream->Read(buf.data(), int32_t(buf.size()))) > 0) total += n;
    }
    state.SetBytesProcessed(total);
}
BENCHMARK(BM_ReadEntryThroughAccessor)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes through cat, in the same run (the stored container is the entry plus a
// few hundred bytes of directory).
void BM_CatSameBytes(benchmark::State& state) {
    std::string path = StoredContainer(kStreamBytes, kv::TPackMode::kStored);
    std::string cmd = "cat '" + path + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamBytes);
}
BENCHMARK(BM_CatSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
