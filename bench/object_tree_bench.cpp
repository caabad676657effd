// The object tree of a slide: building a slide of 500 objects from its section, and the
// per-frame work of the engine (SetTime with layout of the whole tree). Target: a frame of
// 500 objects well under 0.5 ms.

#include <benchmark/benchmark.h>

#include <string>

#include "config/ini.h"
#include "image/bitmap_store.h"
#include "model/kvl_slide.h"

namespace {

class SizedStore : public kv::TBitmapStore {
public:
    SizedStore(int w, int h) : kv::TBitmapStore(w, h) {}
};

// Pictures of a fixed size without pixels: the benchmark measures the tree, not decoding.
class BenchHost : public kv::TKvlSlideHost {
public:
    kv::TRef<kv::TImage> OpenImage(const std::string& name, int) override {
        return kv::MakeRef<kv::TImage>(kv::MakeRef<SizedStore>(1600, 1200), name);
    }
};

// 50 frames of 9 children each (images, boxes, buttons, an atlas) plus a viewport per
// frame: 500 objects, each with three keyframes that move, turn and fade it.
std::string Section() {
    std::string t = "[Slide1]\r\n";
    auto keys = [&](int n, const std::string& pad) {
        t += pad + "object KeyPoint\r\n" + pad + "  Time=0\r\n" + pad + "  Position=" + std::to_string(n % 90 - 45) +
             ",10\r\n" + pad + "  Opacity=0\r\n" + pad + "end\r\n";
        t += pad + "object KeyPoint\r\n" + pad + "  Time=1000\r\n" + pad + "  Angle=" + std::to_string(n % 360) +
             "\r\n" + pad + "  ScaleX=120\r\n" + pad + "end\r\n";
        t += pad + "object KeyPoint\r\n" + pad + "  Origin=SlideEnd\r\n" + pad + "  Time=-1000\r\n" + pad +
             "  AngleY=30\r\n" + pad + "  ZPos=20\r\n" + pad + "end\r\n";
    };
    int n = 0;
    for (int f = 0; f < 50; ++f) {
        t += "object Frame\r\n  GUID={frame" + std::to_string(f) + "}\r\n  Size=800,600\r\n";
        keys(n++, "  ");
        for (int c = 0; c < 9; ++c) {
            const char* kind = c % 3 == 0 ? "Image" : c % 3 == 1 ? "Box" : "Button";
            t += std::string("  object ") + kind + "\r\n    GUID={o" + std::to_string(n) + "}\r\n";
            t += "    ImageName=pic" + std::to_string(n % 7) + ".jpg\r\n    Size=200,100\r\n";
            if (c == 3) t += "    AnimEnable=1\r\n    AnimColumns=4\r\n    AnimRows=4\r\n    AnimCount=16\r\n";
            if (c == 8) t += "    Action=gotoslide(3)\r\n";
            keys(n++, "    ");
            t += "  end\r\n";
        }
        t += "end\r\n";
    }
    return t;
}

kv::TRef<kv::TIniFile> Document() {
    auto doc = kv::MakeRef<kv::TIniFile>();
    doc->LoadFromUtf8(Section());
    return doc;
}

int CountObjects(const kv::TKvlObject& o) {
    int n = 0;
    for (int i = 0; i < o.ChildCount(); ++i) n += 1 + CountObjects(*o.Child(i));
    return n;
}

void BM_BuildSlide(benchmark::State& state) {
    auto doc = Document();
    BenchHost host;
    int objects = 0;
    for (auto _ : state) {
        auto slide = kv::MakeRef<kv::TKvlSlide>(&host);
        slide->Load(nullptr, *doc->Section("Slide1"), nullptr, {0, 8000, 1000, 1000}, 0, {1920, 1080});
        objects = CountObjects(*slide);
        benchmark::DoNotOptimize(slide.get());
    }
    state.counters["objects"] = objects;
    state.SetItemsProcessed(int64_t(state.iterations()) * objects);
}
BENCHMARK(BM_BuildSlide)->Unit(benchmark::kMillisecond);

// One frame: every object evaluated at the new time, its life span decided and the whole
// tree laid out (matrices, corners, side test).
void BM_SetTimeAndLayout(benchmark::State& state) {
    auto doc = Document();
    BenchHost host;
    auto slide = kv::MakeRef<kv::TKvlSlide>(&host);
    slide->Load(nullptr, *doc->Section("Slide1"), nullptr, {0, 8000, 1000, 1000}, 0, {1920, 1080});
    const int objects = CountObjects(*slide);
    double t = 0;
    for (auto _ : state) {
        t += 16.6667;
        if (t > 9000) t = 0;
        slide->SetTime(true, t);
        benchmark::DoNotOptimize(slide->Child(0)->Corners()[0].x);
    }
    state.counters["objects"] = objects;
    state.SetItemsProcessed(int64_t(state.iterations()) * objects);
}
BENCHMARK(BM_SetTimeAndLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
