// Printing a 1920 x 1080 slide: the one-page PDF against its reference, the JPEG encoding
// of the same frame alone (target: within 1.1x, the page costing next to nothing beside
// the picture), and the PDF's size (target: under 2 MB for a photo-like frame).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "image/bitmap.h"
#include "image/jpeg_decoder.h"
#include "platform/printers.h"
#include "viewer/page_layout.h"
#include "viewer/slide_pdf.h"

namespace {

kv::TRef<kv::TDirectBitmap> Frame() {
    static kv::TRef<kv::TDirectBitmap> frame = [] {
        auto b = kv::MakeRef<kv::TDirectBitmap>(1920, 1080, kv::PfR8G8B8());
        std::mt19937 rng(7);
        for (int y = 0; y < 1080; ++y) {
            uint8_t* row = b->Row(y);
            for (int x = 0; x < 1920; ++x) {
                const int noise = int(rng() % 24) - 12;
                row[x * 3 + 0] = uint8_t(std::clamp(60 + 120 * y / 1080 + noise, 0, 255));
                row[x * 3 + 1] = uint8_t(std::clamp(40 + 160 * (x + y) / 3000 + noise, 0, 255));
                row[x * 3 + 2] = uint8_t(std::clamp(50 + 150 * x / 1920 + noise, 0, 255));
            }
        }
        return b;
    }();
    return frame;
}

void BM_SlidePdf(benchmark::State& state) {
    auto frame = Frame();
    const kv::TPageLayout page = kv::LayOutPage(1920, 1080, kv::PaperA4());
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string pdf = kv::MakeSlidePdf(*frame, page);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(BM_SlidePdf)->Unit(benchmark::kMillisecond);

void BM_ReferenceJpeg(benchmark::State& state) {
    auto frame = Frame();
    for (auto _ : state) {
        const std::vector<uint8_t> jpeg = kv::EncodeJpeg(*frame, kv::kPrintJpegQuality);
        benchmark::DoNotOptimize(jpeg.data());
    }
}
BENCHMARK(BM_ReferenceJpeg)->Unit(benchmark::kMillisecond);

}  // namespace
