// Keyframe animation and expressions: evaluating a slide of 200 objects with 10 keyframes
// each and one modifier per object at a new time (target: well under 1 ms), and the heap
// allocations of an evaluation (target: none), counted by a replaced operator new.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "config/ini.h"
#include "model/calculator.h"
#include "model/object_props.h"

namespace {

std::atomic<int64_t> g_allocations{0};

}  // namespace

// Not inlined: the compiler would otherwise pair malloc with delete at the call sites and
// warn about a mismatch that is not there.
__attribute__((noinline)) void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kObjects = 200;
constexpr int kKeyFrames = 10;
constexpr int kVisible = 10000;

// A slide as the authoring system writes it: images with ten keyframes spread over the
// slide, every group animated, and an easing or oscillating modifier on each object.
std::string SlideText() {
    std::mt19937 rng(5);
    auto num = [&](int range) { return std::to_string(int(rng() % uint32_t(range)) - range / 2); };
    const char* mods[] = {
        "object Mod\ndst=Pos.T\nfn=QSplineGraph(T, 0.42, 0, 0.58, 1)\nend\n",
        "object Mod\ndst=Opacity\nfn=value * (0.5 + 0.5 * Sin(T * Pi * 2))\nend\n",
        "object Mod\ndst=Angle\nfn=value + amp * Sin(Pos.T * 6.28)\namp=0.05\nend\n",
        "object Mod\ndst=Scale.T\nfn=Sqr(T)\nend\n",
    };
    std::string t = "[Slide1]\n";
    for (int o = 0; o < kObjects; ++o) {
        t += "object Image\nGUID=obj" + std::to_string(o) + "\n";
        for (int k = 0; k < kKeyFrames; ++k) {
            t += "object KeyPoint\nTime=" + std::to_string(k * kVisible / kKeyFrames) + "\n";
            t += "Opacity=" + std::to_string(rng() % 101) + "\nPosition=" + num(100) + "," + num(100) + "\n";
            t += "ZPos=" + num(50) + "\nScaleX=" + num(200) + "\nScaleY=" + num(200) + "\nAngle=" + num(360) +
                 "\n";
            t +=
                "CenterPos=" + num(20) + "," + num(20) + "\nZoom=" + std::to_string(100 + rng() % 100) + "\n";
            t += "OffsX=" + num(40) + "\nOffsY=" + num(40) + "\n";
            if (k == 0) t += mods[o % 4];
            t += "end\n";
        }
        t += "end\n";
    }
    return t;
}

struct Slide {
    kv::TRef<kv::TIniFile> doc = kv::MakeRef<kv::TIniFile>();
    kv::TRef<kv::TKvlObjectProps> root = kv::MakeRef<kv::TKvlObjectProps>();
    Slide() {
        doc->LoadFromUtf8(SlideText());
        root->Load(*doc->Section("Slide1"), {kVisible, 1000, 1000});
    }
};

// Frame after frame, as a playing slide advances (a new time every call).
void BM_EvaluateSlidePlaying(benchmark::State& state) {
    Slide slide;
    double t = 0;
    int64_t before = g_allocations.load();
    for (auto _ : state) {
        t += 16.667;
        if (t > kVisible) t = 0;
        slide.root->Evaluate(true, t);
        benchmark::DoNotOptimize(slide.root->Children()[7]->Value(kv::kPropPosX));
    }
    state.counters["allocs_per_eval"] = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_EvaluateSlidePlaying)->Unit(benchmark::kMicrosecond);

// Jumps to random times (seeking): the keyframe search moves furthest.
void BM_EvaluateSlideSeeking(benchmark::State& state) {
    Slide slide;
    std::mt19937 rng(9);
    double times[256];
    for (double& t : times) t = double(rng() % kVisible) + 0.5;
    size_t i = 0;
    int64_t before = g_allocations.load();
    for (auto _ : state) {
        slide.root->Evaluate(true, times[i++ & 255]);
        benchmark::DoNotOptimize(slide.root->Children()[7]->Value(kv::kPropPosX));
    }
    state.counters["allocs_per_eval"] = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_EvaluateSlideSeeking)->Unit(benchmark::kMicrosecond);

// One compiled expression with live variables, functions and the piecewise spline.
void BM_EvaluateExpression(benchmark::State& state) {
    double x = 0.25;
    kv::TCalcResolver resolver = [&](std::string_view name) -> kv::TRef<kv::TCalcFunc> {
        return kv::SameCalcName(name, "x") ? kv::MakeCalcVariable("x", &x) : nullptr;
    };
    kv::TCalcExpression e;
    if (!e.Compile(
            "QSplineGraph(x, 0.42, 0, 0.58, 1) * (1 + 0.1 * Sin(x * Pi * 4)) + Lerp(0, x, 0.5) - Rnd * 0",
            resolver)) {
        state.SkipWithError(e.ErrorText().c_str());
        return;
    }
    int64_t before = g_allocations.load();
    for (auto _ : state) {
        x += 0.001;
        if (x > 1) x = 0;
        benchmark::DoNotOptimize(e.Value());
    }
    state.counters["allocs_per_eval"] = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_EvaluateExpression);

// Loading the slide (INI tree to property sets, compiling the modifiers).
void BM_LoadSlide(benchmark::State& state) {
    auto doc = kv::MakeRef<kv::TIniFile>();
    doc->LoadFromUtf8(SlideText());
    for (auto _ : state) {
        auto root = kv::MakeRef<kv::TKvlObjectProps>();
        root->Load(*doc->Section("Slide1"), {kVisible, 1000, 1000});
        benchmark::DoNotOptimize(root->Children().size());
    }
}
BENCHMARK(BM_LoadSlide)->Unit(benchmark::kMillisecond);

}  // namespace
