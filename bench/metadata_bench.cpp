// Metadata macros of a text against decoding the main image they describe: every EXIF and
// IPTC macro of a text expanded over a 12-megapixel JPEG (4000 x 3000, with ICC, XMP, EXIF
// and IPTC segments before its image data), read from the file as a slide reads it, against
// decoding the same file at full size. Target: the macros cost under 1 % of the decode.
// The two take turns and the best time of each counts; the ratio is printed at the end.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/file_stream.h"
#include "image/bitmap_store.h"
#include "image/jpeg_decoder.h"
#include "model/text_macros.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds one 4000 × 3000 JPEG with hand-made metadata segments, caches its path, and times
// expanding the macro lines through a context that opens that file, against reading and decoding
// the same file at full size. PutBE, Append and Segment assemble the EXIF (APP1) and IPTC (APP13)
// segments that MakeFile splices in after the start-of-image marker. The best times live in
// globals that main reads once all benchmarks have run. PutBE writes the low n bytes of v, most
// significant first.
void PutBE(Bytes& out, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

void Append(Bytes& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

Bytes Segment(uint8_t marker, const Bytes& data) {
    Bytes out{0xFF, marker};
    // The length field counts its own two bytes plus the data but not the marker, so a 10-byte
    // payload is stored as 12.
    PutBE(out, uint32_t(data.size() + 2), 2);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// "Exif", a big-endian TIFF block: IFD0 with the description, the date-time and the EXIF
// sub-IFD pointer; the sub-IFD with a user comment.
Bytes ExifSegment() {
    const std::string description = "Harbour at dawn, seen from the old lighthouse";
    const std::string date = std::string("2010:05:01 12:30:00") + '\0';
    const std::string comment = std::string("ASCII\0\0\0", 8) + "Calm sea, light wind from the west";
    Bytes t;
    Append(t, std::string_view("MM\0*\0\0\0\x08", 8));
    // Offsets count from the start of the "MM" header, as TIFF does: IFD0 at 8 holds a count,
    // three 12-byte entries and a next-IFD link, so the sub-IFD starts at 50 and, with one entry,
    // the data at 68; the 45-byte description puts the date at 113, and the 20-byte date puts the
    // comment at 133.
    const uint32_t ifd0 = 8, sub = ifd0 + 2 + 3 * 12 + 4, data = sub + 2 + 12 + 4;
    const uint32_t d_at = data, t_at = d_at + uint32_t(description.size()),
                   c_at = t_at + uint32_t(date.size());
    PutBE(t, 3, 2);
    for (auto [tag, type, count, value] :
         {std::array<uint32_t, 4>{270, 2, uint32_t(description.size()), d_at},
          std::array<uint32_t, 4>{306, 2, uint32_t(date.size()), t_at},
          std::array<uint32_t, 4>{34665, 4, 1, sub}}) {
        PutBE(t, tag, 2), PutBE(t, type, 2), PutBE(t, count, 4), PutBE(t, value, 4);
    }
    // A zero next-IFD offset ends the chain after IFD0; the same closes the sub-IFD below.
    PutBE(t, 0, 4);
    PutBE(t, 1, 2);
    PutBE(t, 37510, 2), PutBE(t, 7, 2), PutBE(t, uint32_t(comment.size()), 4), PutBE(t, c_at, 4);
    PutBE(t, 0, 4);
    Append(t, description), Append(t, date), Append(t, comment);
    Bytes seg;
    Append(seg, std::string_view("Exif\0\0", 6));
    seg.insert(seg.end(), t.begin(), t.end());
    return Segment(0xE1, seg);
}

Bytes IptcSegment() {
    Bytes iptc;
    auto dataset = [&](uint8_t number, std::string_view value) {
        // Each dataset: the marker byte, record 2, its number, then a 2-byte length and the value.
        iptc.insert(iptc.end(), {0x1C, 2, number});
        PutBE(iptc, uint32_t(value.size()), 2);
        Append(iptc, value);
    };
    dataset(5, "Harbour");
    dataset(80, "Ann Author");
    dataset(80, "Bob Second");
    dataset(90, "Lyon");
    dataset(101, "France");
    dataset(105, "Morning on the water");
    dataset(116, "(c) 2010 Ann Author");
    dataset(120, std::string(1500, 'c'));
    Bytes seg;
    Append(seg, std::string_view("Photoshop 3.0\0", 14));
    Append(seg, "8BIM");
    PutBE(seg, 1036, 2), PutBE(seg, 0, 2), PutBE(seg, 4000, 4);  // a thumbnail before the IPTC block
    seg.insert(seg.end(), 4000, 0x55);
    Append(seg, "8BIM");
    // In this resource the two zero bytes after the id stand for an empty name, and the data is
    // padded below to an even length, as the resource format requires.
    PutBE(seg, 1028, 2), PutBE(seg, 0, 2), PutBE(seg, uint32_t(iptc.size()), 4);
    seg.insert(seg.end(), iptc.begin(), iptc.end());
    if (iptc.size() & 1) seg.push_back(0);
    return Segment(0xED, seg);
}

std::string MakeFile() {
    auto photo = kv::MakeRef<kv::TDirectBitmap>(4000, 3000, kv::PfR8G8B8());
    std::mt19937 rng(7);
    for (int y = 0; y < 3000; ++y) {
        uint8_t* row = photo->Row(y);
        // Each byte averages a horizontal and a vertical ramp of its pixel (x / 3 is the column)
        // and adds 0 to 15 of noise; at column 2000, row 1500 the ramp part is (127 + 127) / 2 =
        // 127.
        for (int x = 0; x < 4000 * 3; ++x)
            row[x] = uint8_t((x / 3 * 255 / 4000 + y * 255 / 3000) / 2 + rng() % 16);
    }
    const Bytes jpeg = kv::EncodeJpeg(*photo, 90);
    // Only the start-of-image marker is copied first, so the four segments come before everything
    // the encoder wrote, with the two filler segments ahead of the EXIF and IPTC ones.
    Bytes file(jpeg.begin(), jpeg.begin() + 2);
    for (const Bytes& s :
         {Segment(0xE2, Bytes(3144, 0x11)), Segment(0xE1, Bytes(12000, 0x20)), ExifSegment(), IptcSegment()})
        file.insert(file.end(), s.begin(), s.end());
    file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
    char tmpl[] = "/tmp/kvbench-meta-XXXXXX";
    // File() calls this once, so one directory is made and one handler removes it at exit; dir is
    // static so the handler, which captures nothing, can reach it.
    static const std::string dir = mkdtemp(tmpl);
    std::atexit([] { std::filesystem::remove_all(dir); });
    const std::string path = dir + "/photo.jpg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return path;
}

const std::string& File() {
    static const std::string path = MakeFile();
    return path;
}

// A single slide whose main image is the generated file at its real size; each OpenMainImage call
// opens a fresh stream on it, so every expansion reads the file itself.
class FileContext : public kv::TTextMacroContext {
public:
    int32_t SlideIndex() const override { return 1; }
    int32_t SlidesCount() const override { return 1; }
    std::optional<std::string> MainImageName() const override { return File(); }
    int32_t MainImageWidth() const override { return 4000; }
    int32_t MainImageHeight() const override { return 3000; }
    kv::TRef<kv::TStream> OpenMainImage() override { return kv::MakeRef<kv::TFileStreamEx>(File()); }
};

const std::vector<std::string> kLines{
    "<%MainImg.Exif.Date%> <%MainImg.Exif.Time%>", "<%MainImg.Exif.Comment%> / <%MainImg.Exif.Description%>",
    "<%MainImg.IPTC.DocumentTitle%> <%MainImg.IPTC.AuthorByline%> <%MainImg.IPTC.City%> "
    "<%MainImg.IPTC.Country%>",
    "<%MainImg.IPTC.Headline%> <%MainImg.IPTC.Copyright%> <%MainImg.IPTC.CaptionDescription%>"};

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Best times of the one benchmark; they start high so the first run replaces them, and main prints
// them after all benchmarks.
double g_macros_ms = 1e30, g_decode_ms = 1e30;

void BM_MetadataMacrosVsDecode(benchmark::State& state) {
    FileContext context;
    for (auto _ : state) {
        // The macros: best of a few runs, as they are far below the timer's noise.
        double t = NowMs();
        // The time is averaged over 20 expansions, and the lowest average across iterations is
        // kept.
        for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize(kv::ExpandTextLines(kLines, context));
        g_macros_ms = std::min(g_macros_ms, (NowMs() - t) / 20);
        t = NowMs();
        {
            std::ifstream in(File(), std::ios::binary | std::ios::ate);
            auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(in.tellg()));
            in.seekg(0);
            in.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(bytes->size()));
            auto store = kv::TJpegBitmapStore::Open(bytes);
            benchmark::DoNotOptimize(store->GetMipLevel(0).get());
        }
        g_decode_ms = std::min(g_decode_ms, NowMs() - t);
    }
    // Checked outside the timing: macro output that lacks the file's date or city marks the run as
    // failed.
    const std::vector<std::string> lines = kv::ExpandTextLines(kLines, context);
    if (lines[0] != "2010:05:01 12:30:00" || lines[2].find("Lyon") == std::string::npos)
        state.SkipWithError("the macros did not read the file's metadata");
    state.counters["macros_ms"] = g_macros_ms;
    state.counters["decode_ms"] = g_decode_ms;
    // For example, 0.05 ms of macros against 120 ms of decode gives about 0.042 %.
    state.counters["percent"] = 100 * g_macros_ms / g_decode_ms;
}
BENCHMARK(BM_MetadataMacrosVsDecode)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // If the benchmark was filtered out, both globals are still 1e30, so percent is 100 and the
    // line prints OVER.
    const double percent = 100 * g_macros_ms / g_decode_ms;
    std::printf("\nmetadata macros %.3f ms, 12 MP decode %.1f ms: %.2f %% (target under 1 %%) %s\n",
                g_macros_ms, g_decode_ms, percent, percent < 1 ? "ok" : "OVER");
    benchmark::Shutdown();
    return 0;
}
