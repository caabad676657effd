// Colour grading. Printed:
// - BM_GradedFrame: a 1920 x 1080 frame filled by one picture, drawn headless (llvmpipe
//   where there is no GPU), graded through a volume table (tables:1, a picture between
//   changes of its colours) or two volume tables blended halfway (tables:2), against the
//   same frame ungraded drawn alternately in the same run: graded_ms, plain_ms and
//   ratio = graded_ms / plain_ms (target for one table: at most 1.3).
// - BM_StripGradedFrame: the same frame graded through the strip of a per-channel chain
//   (levels, brightness and contrast), as such chains are drawn: graded_ms, plain_ms, ratio.
// - BM_VolumeTableOfFourFilters: building the 32 x 32 x 32 table of a chain of levels,
//   brightness and contrast, hue shift and colourisation, as the object does when a chain
//   changes: table_ms and budget_ratio = table_ms / 5 ms (target: below 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "config/ini.h"
#include "image/bitmap.h"
#include "image/bitmap_store.h"
#include "model/object_filter.h"
#include "render/backends/back_ends.h"
#include "render/device.h"
#include "render/drawer.h"
#include "wait_device.h"

namespace kv {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;

TRef<TImage> Photo() {
    auto bitmap = MakeRef<TDirectBitmap>(kWidth, kHeight, PfA8R8G8B8());
    for (int y = 0; y < kHeight; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bitmap->Row(y));
        for (int x = 0; x < kWidth; ++x) row[x] = 0xFF000000u | uint32_t(x * 7 + y * 3 + 40503 * (x / 64));
    }
    return MakeRef<TImage>(MakeRef<TSysBitmapStore>(bitmap), "photo");
}

// The four filters as a keyframe holds them.
struct TFourFilters {
    TRef<TIniFile> doc = MakeRef<TIniFile>();
    std::vector<TRef<TIniObject>> objects;
    TFourFilters() {
        doc->LoadFromUtf8(
            "[S]\nobject KeyPoint\n"
            "object Filter:Levels\nid=a\nMin=10\nMed=20\nMax=240\nend\n"
            "object Filter:BrightContrast\nid=b\nbright=10\ncontrast=30\nend\n"
            "object Filter:HSL\nid=c\nHue=40\nSaturation=-20\nLightness=5\nend\n"
            "object Filter:Colorization\nid=d\nColor=155,130,99\nAmount=60\nend\n"
            "end\n");
        for (TIniObject* o : doc->Section("S")->FirstObject()->Objects()) objects.push_back(TRef<TIniObject>::Share(o));
    }
};

TGradeTable FourFilterTable(const TFourFilters& f) {
    TRef<TObjectFilter> chain = BuildFilterChain(nullptr, f.objects);
    TGradeTable t = IdentityGradeTable(TGradeForm::Volume);
    TObjectFilter::ApplyChain(chain.get(), t);
    return t;
}

// Levels and brightness and contrast: a chain that treats the channels apart.
TGradeTable PerChannelStrip() {
    TRef<TIniFile> doc = MakeRef<TIniFile>();
    doc->LoadFromUtf8(
        "[S]\nobject KeyPoint\n"
        "object Filter:Levels\nid=a\nMin=10\nMed=20\nMax=240\nend\n"
        "object Filter:BrightContrast\nid=b\nbright=10\ncontrast=30\nend\n"
        "end\n");
    std::vector<TRef<TIniObject>> objects;
    for (TIniObject* o : doc->Section("S")->FirstObject()->Objects()) objects.push_back(TRef<TIniObject>::Share(o));
    TRef<TObjectFilter> chain = BuildFilterChain(nullptr, objects);
    TGradeTable t = IdentityGradeTable(TGradeForm::Strip);
    TObjectFilter::ApplyChain(chain.get(), t);
    return t;
}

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

void GradedFrame(benchmark::State& state, bool strips) {
    if (!FindRenderBackEnd("gl")->probe()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    SetPresentPacing(false);
    TRef<T3DEngine> engine = FindRenderBackEnd("gl")->create();
    auto device = MakeRef<TDrawDevice>(TRect{0, 0, kWidth, kHeight});
    auto drawer = MakeRef<T3DDrawer>(engine.get());
    drawer->Attach(device.get());
    TRef<TImage> photo = Photo();

    TFourFilters filters;
    TGradeTable invert = IdentityGradeTable(TGradeForm::Volume);
    for (uint32_t& t : invert.texels) t = 0xFF000000u | (~t & 0xFFFFFF);
    TGradeTableHandle a = drawer->CreateGradeTable(strips ? PerChannelStrip() : FourFilterTable(filters));
    TGradeTableHandle b = drawer->CreateGradeTable(invert);
    TImageDrawParams plain_params;
    TImageDrawParams graded_params;
    graded_params.grade_mode = strips ? kGradeStrips : kGradeVolume;
    graded_params.grade_a = a.table;
    graded_params.grade_b = state.range(0) == 1 ? a.table : b.table;
    graded_params.grade_t = 0.5;
    auto plain = MakeRef<TPictureSlide>(*photo, plain_params);
    auto graded = MakeRef<TPictureSlide>(*photo, graded_params);

    ComparePair(state, *drawer, *plain, *graded, "plain", "graded");
    a = {};
    b = {};
    drawer.reset();
    SetPresentPacing(true);
}
void BM_GradedFrame(benchmark::State& state) {
    GradedFrame(state, false);
}
BENCHMARK(BM_GradedFrame)
    ->ArgName("tables")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

void BM_StripGradedFrame(benchmark::State& state) {
    GradedFrame(state, true);
}
BENCHMARK(BM_StripGradedFrame)->ArgName("tables")->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

void BM_VolumeTableOfFourFilters(benchmark::State& state) {
    TFourFilters filters;
    TRef<TObjectFilter> chain = BuildFilterChain(nullptr, filters.objects);
    double total_ms = 0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TGradeTable t = IdentityGradeTable(TGradeForm::Volume);
        TObjectFilter::ApplyChain(chain.get(), t);
        benchmark::DoNotOptimize(t.texels.data());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        total_ms += ms;
        ++n;
        state.SetIterationTime(ms / 1000);
    }
    if (n > 0) {
        state.counters["table_ms"] = total_ms / n;
        state.counters["budget_ratio"] = total_ms / n / 5.0;
    }
}
BENCHMARK(BM_VolumeTableOfFourFilters)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

}  // namespace
}  // namespace kv
