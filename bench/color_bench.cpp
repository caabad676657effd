// Colour management. Printed, each figure beside its reference in the same run:
// - BM_PictureTable: the colour table of a picture with an Adobe RGB profile for an sRGB
//   display, through Little CMS (32 768 entries), as a picture's first use makes it:
//   table_ms and budget_ratio = table_ms / 5 ms (target: below 1).
// - BM_ConvertColor: plain colours through a built table: colours_per_s and
//   rate_ratio = 10 million / colours_per_s (target: at most 1).
// - BM_TaggedFrame: a 1920 x 1080 frame filled by an Adobe RGB picture drawn through its
//   colour table, against the same frame with management off ("-noicc") drawn alternately:
//   managed_ms, plain_ms and ratio = managed_ms / plain_ms (target: at most 1.3).
// - BM_OpenShow: opening a show whose picture carries a profile, with management on
//   ("ColorManagement=AdobeRGB") against off (empty), alternately: managed_ms, plain_ms and
//   extra_ratio = (managed_ms - plain_ms) / 20 ms (target: below 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "color/color_setup.h"
#include "color/color_table.h"
#include "color/color_transform.h"
#include "color/convert_color.h"
#include "image/bitmap.h"
#include "image/bitmap_store.h"
#include "model/picture_color.h"
#include "package/show_locator.h"
#include "render/backends/back_ends.h"
#include "render/device.h"
#include "render/drawer.h"
#include "wait_device.h"

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A picture store that carries an ICC profile.
class TTaggedStore : public TSysBitmapStore {
public:
    TTaggedStore(TRef<TBitmap> level0, std::vector<uint8_t> profile) : TSysBitmapStore(std::move(level0)) {
        SetColorProfile(std::move(profile));
    }
};

void Start() {
    StartColorManagement();
    ResetColorState();
}

void BM_PictureTable(benchmark::State& state) {
    Start();
    const std::vector<uint8_t>& adobe = BuiltInProfile("AdobeRGB")->Bytes();
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        TRef<TColorProfile> p = ProfileFromBytes(adobe, "photo.jpg");
        TRef<TColorTransform> t = CreateColorTransform(p.get(), nullptr);
        TRef<TDirectBitmap> table = t ? TransformedColorTable(*t) : nullptr;
        benchmark::DoNotOptimize(table.get());
        const double ms = MsSince(t0);
        if (!table) state.SkipWithError("no table");
        total += ms;
        ++n;
        state.SetIterationTime(ms / 1000);
    }
    if (n > 0) {
        state.counters["table_ms"] = total / n;
        state.counters["budget_ratio"] = total / n / 5.0;
    }
}
BENCHMARK(BM_PictureTable)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

void BM_ConvertColor(benchmark::State& state) {
    Start();
    TColorProfile* adobe = BuiltInProfile("AdobeRGB");
    if (!adobe->ColorTable()) {
        state.SkipWithError("no table");
        return;
    }
    constexpr int kColors = 1 << 20;
    double seconds = 0;
    int64_t colours = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        uint32_t sum = 0;
        for (uint32_t c = 0; c < uint32_t(kColors); ++c) sum += ConvertColor(adobe, c * 2654435761u);
        benchmark::DoNotOptimize(sum);
        const double s = MsSince(t0) / 1000;
        seconds += s;
        colours += kColors;
        state.SetIterationTime(s);
    }
    if (seconds > 0) {
        state.counters["colours_per_s"] = double(colours) / seconds;
        state.counters["rate_ratio"] = 10e6 / (double(colours) / seconds);
    }
}
BENCHMARK(BM_ConvertColor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

constexpr int kWidth = 1920, kHeight = 1080;

class TPictureSlide : public TDrawItem {
public:
    TPictureSlide(TImage& picture, const TImageDrawParams& params) : picture_(picture), params_(params) {}
    void Draw(TDeviceDrawer& d) override {
        d.Clear(0xFF000000);
        d.DrawImage(picture_, {0, 0, 0}, params_, {float(kWidth), 0, 0}, {0, float(kHeight), 0});
    }

private:
    TImage& picture_;
    TImageDrawParams params_;
};

void BM_TaggedFrame(benchmark::State& state) {
    if (!FindRenderBackEnd("gl")->probe()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    Start();
    SetPresentPacing(false);
    TRef<T3DEngine> engine = FindRenderBackEnd("gl")->create();
    auto device = MakeRef<TDrawDevice>(TRect{0, 0, kWidth, kHeight});
    auto drawer = MakeRef<T3DDrawer>(engine.get());
    drawer->Attach(device.get());
    auto bitmap = MakeRef<TDirectBitmap>(kWidth, kHeight, PfA8R8G8B8());
    for (int y = 0; y < kHeight; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bitmap->Row(y));
        for (int x = 0; x < kWidth; ++x) row[x] = 0xFF000000u | uint32_t(x * 7 + y * 3 + 40503 * (x / 64));
    }
    TRef<TImage> photo =
        MakeRef<TImage>(MakeRef<TTaggedStore>(bitmap, BuiltInProfile("AdobeRGB")->Bytes()), "photo.jpg");
    std::shared_ptr<const TGradeTable> source = PictureColorTable(*photo);
    if (!source) {
        state.SkipWithError("no colour table");
        return;
    }
    // As the object hands it over: A = B = the picture's table.
    TGradeTableHandle table = drawer->CreateGradeTable(*source);
    TImageDrawParams managed_params;
    managed_params.grade_mode = kGradeVolume;
    managed_params.grade_a = managed_params.grade_b = table.table;
    auto plain = MakeRef<TPictureSlide>(*photo, TImageDrawParams{});
    auto managed = MakeRef<TPictureSlide>(*photo, managed_params);
    ComparePair(state, *drawer, *plain, *managed, "plain", "managed");
    table = {};
    drawer.reset();
    SetPresentPacing(true);
}
BENCHMARK(BM_TaggedFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

void BM_OpenShow(benchmark::State& state) {
    Start();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kv_color_bench_show";
    std::filesystem::create_directories(folder);
    auto write = [&](const char* name, const std::string& value) {
        std::ofstream(folder / name, std::ios::binary) << "[Main]\r\nColorManagement=" << value << "\r\n";
    };
    write("managed.kvl", "AdobeRGB");
    write("plain.kvl", "");
    auto bitmap = MakeRef<TDirectBitmap>(64, 64, PfA8R8G8B8());
    TRef<TImage> photo =
        MakeRef<TImage>(MakeRef<TTaggedStore>(bitmap, BuiltInProfile("FunkyRGB")->Bytes()), "photo.jpg");
    // An open as the player makes it, and the first picture's table on the new state.
    auto open = [&](const char* name) {
        const auto t0 = Clock::now();
        TRef<TKvlShowLocator> show = TKvlShowLocator::OpenProjectFile((folder / name).string());
        std::shared_ptr<const TGradeTable> table = PictureColorTable(*photo);
        benchmark::DoNotOptimize(table.get());
        if (!show) state.SkipWithError("show not opened");
        return MsSince(t0);
    };
    open("managed.kvl");
    open("plain.kvl");
    double managed_ms = 0, plain_ms = 0;
    int n = 0;
    for (auto _ : state) {
        const double m = open("managed.kvl");
        const double p = open("plain.kvl");
        managed_ms += m;
        plain_ms += p;
        ++n;
        state.SetIterationTime((m + p) / 1000);
    }
    if (n > 0) {
        state.counters["managed_ms"] = managed_ms / n;
        state.counters["plain_ms"] = plain_ms / n;
        state.counters["extra_ratio"] = (managed_ms - plain_ms) / n / 20.0;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    ResetColorState();
}
BENCHMARK(BM_OpenShow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
}  // namespace kv
