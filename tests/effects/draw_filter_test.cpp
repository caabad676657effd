// The flat transitions' draw filters, checked on the processor: what the effect factory
// makes of a description, the ramps, the sweep angles, the mosaic's order, and what each
// variant covers over the course of its change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "config/ini.h"
#include "effects/effect_factory.h"
#include "effects/effect_manager.h"
#include "effects/flat_filters.h"
#include "effects/kvl_filter.h"
#include "effects/shape_filters.h"
#include "effects/sweep_filters.h"
#include "support/coverage_raster.h"

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;
const TRect kView{0, 0, 64, 48};

// The effect of a show's slide 1 described by these lines.
TRef<TKvlEffect> EffectOf(const std::string& lines) {
    TRef<TIniFile> doc = MakeRef<TIniFile>();
    doc->LoadFromUtf8("[Slide1]\r\nobject TheEffect: AnEffect\r\n" + lines + "end\r\n");
    TRef<TKVLEffectManager> manager = MakeRef<TKVLEffectManager>(doc);
    return TKvlEffect::Create(manager->GetSlideEffect(0));
}

// A filter in words: its class and what sets it apart.
std::string Describe(TDrawFilter& f) {
    const std::string rev = f.Reverse() ? " reversed" : "";
    auto centre = [](const TCommonFilter& c) {
        return " " + std::to_string(int(c.CentreX())) + "," + std::to_string(int(c.CentreY()));
    };
    if (auto* d = dynamic_cast<TDiagLines*>(&f))
        return "diag " + std::to_string(d->Kind()) + "/" + std::to_string(d->Corner()) + rev;
    if (auto* c = dynamic_cast<TCircleFilter*>(&f)) return "circle" + centre(*c) + rev;
    if (auto* c = dynamic_cast<TRhombFilter*>(&f)) return "rhomb" + centre(*c) + rev;
    if (auto* c = dynamic_cast<TSquareFilter*>(&f)) return "square" + centre(*c) + rev;
    if (auto* c = dynamic_cast<THLines*>(&f)) return "hlines" + centre(*c) + rev;
    if (auto* c = dynamic_cast<TVLines*>(&f)) return "vlines" + centre(*c) + rev;
    if (auto* b = dynamic_cast<TBroomEffect*>(&f)) return "broom " + std::to_string(b->Code()) + rev;
    if (auto* c = dynamic_cast<TClockEffect*>(&f)) return std::string("clock") + (c->Mirrored() ? " mirrored" : "") + rev;
    if (auto* m = dynamic_cast<TRandomFilter*>(&f)) return "mosaic " + std::to_string(m->Spread());
    if (auto* p = dynamic_cast<TPushFilter*>(&f)) return "push " + std::to_string(int(p->From()));
    if (auto* s = dynamic_cast<TSlideFilter*>(&f)) return "slide " + std::to_string(int(s->From()));
    if (dynamic_cast<TAlphaFilter*>(&f)) return "alpha";
    return "?";
}

TRef<TDrawFilter> FilterOf(const std::string& lines, double duration = 1000) {
    TRef<TKvlEffect> e = EffectOf(lines);
    if (!e) return nullptr;
    return CreateDrawFilter(kView, *e, duration, e->Smoothing());
}

TEST(EffectFactory, TheFirstAllowedOptionDecides) {
    struct Case {
        const char* lines;
        const char* filter;
    };
    const Case cases[] = {
        {"ref=dissolve\r\n", "alpha"},
        {"ref=hourhand\r\naction=10\r\ndirection=000010000\r\n", "clock"},
        // Action 1 mirrors the clock; it stays the new slide that goes through it.
        {"ref=hourhand\r\naction=01\r\ndirection=000010000\r\n", "clock mirrored"},
        {"ref=hourhand\r\naction=10\r\ndirection=100000000\r\n", "broom 8"},
        {"ref=hourhand\r\naction=10\r\ndirection=010000000\r\n", "broom 1"},
        {"ref=hourhand\r\naction=10\r\ndirection=001000000\r\n", "broom 5"},
        {"ref=hourhand\r\naction=10\r\ndirection=000100000\r\n", "broom 4"},
        {"ref=hourhand\r\naction=10\r\ndirection=000001000\r\n", "broom 2"},
        {"ref=hourhand\r\naction=10\r\ndirection=000000100\r\n", "broom 7"},
        {"ref=hourhand\r\naction=10\r\ndirection=000000010\r\n", "broom 3"},
        {"ref=hourhand\r\naction=10\r\ndirection=000000011\r\n", "broom 3"},
        {"ref=hourhand\r\naction=01\r\ndirection=000000001\r\n", "broom 14 reversed"},
        {"ref=hourhand\r\naction=11\r\ndirection=000000001\r\n", "broom 6"},
        {"ref=shapes\r\naction=10\r\ndirection=100\r\n", "circle 32,24 reversed"},
        {"ref=shapes\r\naction=01\r\ndirection=010\r\ncenterx=25\r\ncentery=0\r\n", "rhomb 16,0"},
        {"ref=shapes\r\naction=01\r\ndirection=001\r\n", "square 32,24"},
        {"ref=gates\r\ndirection=10000000\r\n", "hlines 32,24 reversed"},
        {"ref=gates\r\ndirection=01000000\r\n", "vlines 32,24 reversed"},
        {"ref=gates\r\ndirection=00100000\r\n", "diag 8/1 reversed"},
        {"ref=gates\r\ndirection=00010000\r\n", "diag 8/3 reversed"},
        {"ref=gates\r\ndirection=00001000\r\n", "hlines 32,24"},
        {"ref=gates\r\ndirection=00000100\r\n", "vlines 32,24"},
        {"ref=gates\r\ndirection=00000010\r\n", "diag 8/2"},
        {"ref=gates\r\ndirection=00000001\r\n", "diag 8/4"},
        {"ref=page\r\ndirection=10000000\r\n", "diag 10/2"},
        {"ref=page\r\ndirection=01000000\r\n", "vlines 64,0"},
        {"ref=page\r\ndirection=00100000\r\n", "diag 10/3"},
        {"ref=page\r\ndirection=00010000\r\n", "hlines 0,48"},
        {"ref=page\r\ndirection=00001000\r\n", "hlines 0,0"},
        {"ref=page\r\ndirection=00000100\r\n", "diag 10/4"},
        {"ref=page\r\ndirection=00000010\r\n", "vlines 0,0"},
        {"ref=page\r\ndirection=00000001\r\n", "diag 10/1"},
        {"ref=mosaic\r\ncols=4\r\nrows=3\r\nappearence=5\r\n", "mosaic 500"},
        {"ref=mosaic\r\nappearence=99\r\n", "mosaic 9900"},
        {"ref=mosaic\r\nappearence=100\r\n", "mosaic 100000"},
        {"ref=mosaic\r\nappearence=-3\r\n", "mosaic 0"},
        // Direction strings read bottom, right, left, top.
        {"ref=push\r\ndirection=1000\r\n", "push 4"},
        {"ref=push\r\ndirection=0100\r\n", "push 2"},
        {"ref=push\r\ndirection=0010\r\n", "push 1"},
        {"ref=push\r\ndirection=0001\r\n", "push 3"},
        {"ref=slide\r\ndirection=0110\r\n", "slide 2"},
        // Custom kinds cross-fade until the engine installs its builder (the 3D kinds are
        // checked in space_filters_test.cpp).
        {"ref=sparkle\r\n", "alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        TRef<TDrawFilter> f = FilterOf(c.lines);
        ASSERT_TRUE(f);
        EXPECT_EQ(Describe(*f), c.filter);
    }
}

TEST(EffectFactory, InitialisesWithTheViewportItsSmoothingAndTheDuration) {
    TRef<TKvlEffect> e = EffectOf("ref=shapes\r\naction=01\r\ndirection=100\r\nsmoothline=0.25\r\n");
    const TRect view{100, 50, 500, 350};
    TRef<TDrawFilter> f = CreateDrawFilter(view, *e, 800, e->Smoothing());
    EXPECT_EQ(f->Rect(), view);
    EXPECT_DOUBLE_EQ(f->Feather(), 100);  // the viewport's width x the smoothing
    EXPECT_DOUBLE_EQ(f->Duration(), 800);
    // The broom's pivot stands out by (W + H) / 2 x offset.
    TRef<TKvlEffect> b = EffectOf("ref=hourhand\r\naction=10\r\ndirection=000100000\r\noffset=0.5\r\n");
    TRef<TDrawFilter> made = CreateDrawFilter(view, *b, 800, 0);
    auto* broom = dynamic_cast<TSweepFilter*>(made.get());
    ASSERT_TRUE(broom);
    EXPECT_DOUBLE_EQ(broom->PivotX(), 100 - 175);
    // Unreadable numbers take the defaults, and an offset never draws the pivot inwards.
    TRef<TKvlEffect> odd = EffectOf("ref=hourhand\r\naction=1\r\ndirection=1\r\noffset=-2\r\nsmoothline=inf\r\n");
    EXPECT_DOUBLE_EQ(odd->Smoothing(), 0.35);
    EXPECT_DOUBLE_EQ(odd->Float(effect_param::kHourHandOffset), 0);
}

TEST(EffectFactory, TheContainersFilterIsMadeOnceAndKept) {
    TRef<TKvlEffect> e = EffectOf("ref=dissolve\r\n");
    TRef<TTransitionFilter> t = e->MakeFilter();
    auto* k = dynamic_cast<TKvlFilter*>(t.get());
    ASSERT_TRUE(k);
    EXPECT_EQ(k->Current(), nullptr) << "nothing is made before the first frame";
    TDrawFilter* first = k->FilterFor(kView, 1000);
    EXPECT_EQ(k->FilterFor(kView, 1000), first);
    EXPECT_NE(k->FilterFor({0, 0, 32, 24}, 1000), first) << "a new viewport makes it anew";
    EXPECT_EQ(k->KindName(), "dissolve");
}

TEST(DrawFilter, TimeAndProgress) {
    TAlphaFilter f;
    f.Init(kView, 0, 2000);
    struct Case {
        double t, p;
    };
    for (Case c : {Case{-5, 0}, Case{0, 0}, Case{500, 0.25}, Case{2000, 1}, Case{9000, 1}, Case{NAN, 0}}) {
        f.SetTime(c.t);
        EXPECT_DOUBLE_EQ(f.Progress(), c.p) << c.t;
    }
    // A zero duration has a reciprocal of 0: the filter stays at the start.
    f.Init(kView, 0, 0);
    f.SetTime(500);
    EXPECT_DOUBLE_EQ(f.Progress(), 0);
}

TEST(DrawFilter, Ramps) {
    const TSoftRamp& r = TSoftRamp::Get();
    EXPECT_DOUBLE_EQ(r.x[0], 0);
    EXPECT_DOUBLE_EQ(r.x[14], 255);
    EXPECT_DOUBLE_EQ(r.y[0], 0);
    EXPECT_DOUBLE_EQ(r.y[14], 255);
    EXPECT_NEAR(r.y[1], (255.0 / 14) * (255.0 / 14) / 128, 1e-12);
    for (int i = 0; i < 15; ++i) {
        // Symmetric about the middle point, where the step's upper half begins.
        if (i != 7) {
            EXPECT_NEAR(r.y[size_t(i)] + r.y[size_t(14 - i)], 255, 1e-9) << i;
        }
        if (i) {
            EXPECT_GT(r.y[size_t(i)], r.y[size_t(i - 1)]);
        }
    }
    const auto& s = SweepRamp();
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[64], 32);
    EXPECT_EQ(s[127], 126);
    EXPECT_EQ(s[128], 129);
    EXPECT_EQ(s[255], 255);
}

TEST(DrawFilter, BroomAngles) {
    struct Case {
        int code;
        double offset;
        double first, last;  // where the rectangle begins and ends, seen from the pivot
    };
    // 200 x 100 with a hard edge: the soft angle is 0.
    const Case cases[] = {
        {1, 0, kPi / 2, 3 * kPi / 2},      {2, 0, kPi, 2 * kPi},          {3, 0, 3 * kPi / 2, 5 * kPi / 2},
        {4, 0, 0, kPi},                    {5, 0, kPi, 3 * kPi / 2},      {6, 0, 3 * kPi / 2, 2 * kPi},
        {7, 0, 0, kPi / 2},                {8, 0, kPi / 2, kPi},          {4, 50, kPi / 4, 3 * kPi / 4},
        {1, 100, kPi / 2 + kPi / 4, 3 * kPi / 2 - kPi / 4},
        {8, 100, kPi / 2 + std::atan(1.0 / 3), kPi - std::atan(0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TBroomEffect b(c.code, c.offset);
        b.Init({0, 0, 200, 100}, 0, 1000);
        EXPECT_NEAR(b.StartAngle(), c.first, 1e-12);
        EXPECT_NEAR(b.EndAngle(), c.last, 1e-12);
        EXPECT_NEAR(b.HandAngle(), c.first, 1e-12);
        b.SetTime(1000);
        EXPECT_NEAR(b.HandAngle(), c.last, 1e-12);
        // Backwards, the hand starts at the end.
        TBroomEffect back(c.code + 8, c.offset);
        back.Init({0, 0, 200, 100}, 0, 1000);
        EXPECT_TRUE(back.Reverse());
        EXPECT_NEAR(back.HandAngle(), c.last, 1e-12);
    }
    // A soft edge: the hand starts its width before the rectangle.
    TBroomEffect soft(4, 0);
    soft.Init({0, 0, 200, 100}, 40, 1000);
    const double s = 2 * std::atan(40 / (2 * 100.0));
    EXPECT_NEAR(soft.SoftAngle(), s, 1e-12);
    EXPECT_NEAR(soft.HandAngle(), -s, 1e-12);
    EXPECT_DOUBLE_EQ(soft.ValueAt(-s), 0);
    EXPECT_DOUBLE_EQ(soft.ValueAt(0.1), 255);
}

TEST(MosaicOrder, TheSeedDecidesAndNothingElse) {
    auto thresholds = [](int seed, int appearance) {
        TRandomFilter f(5, 4, seed, appearance);
        f.Init(kView, 0, 1000);
        return f.Thresholds();
    };
    // The same numbers on every machine and run.
    const std::vector<int32_t> seed7 = thresholds(7, 1);
    ASSERT_EQ(seed7.size(), 20u);
    EXPECT_EQ(std::vector<int32_t>(seed7.begin(), seed7.begin() + 6), (std::vector<int32_t>{38, 1, 90, 58, 45, 24}));
    EXPECT_EQ(thresholds(7, 1), seed7);
    EXPECT_NE(thresholds(8, 1), seed7);
    // A grid finer than the filter draws is drawn at its largest.
    TRandomFilter fine(1000, 3, 1, 0);
    fine.Init(kView, 0, 1000);
    EXPECT_EQ(fine.Thresholds().size(), size_t(TRandomFilter::kMaxSide) * 3);
    for (int32_t v : thresholds(123, 1000)) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 100000);
    }
    // Without a spread every cell appears together: a fade.
    for (int32_t v : thresholds(7, 0)) EXPECT_EQ(v, 0);
    struct Case {
        int32_t v, spread;
        double p;
        int32_t opacity;
    };
    // d = round(p (A + 256) - 256); a cell shows from v - d < 255 on, whole from v - d < 0.
    const Case cases[] = {{0, 0, 0, 0},       {0, 0, 0.5, 127},     {0, 0, 1, 255},       {99, 100, 1, 255},
                          {99, 100, 0, 0},    {50, 100, 0.5, 127},  {0, 100, 0.5, 177},   {40, 100, 0.5, 137},
                          {200, 1000, 0.25, 113}, {600, 1000, 0.25, 0}, {0, 1000, 0.5, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(TRandomFilter::CellOpacity(c.v, c.spread, c.p), c.opacity) << c.v << " " << c.spread << " " << c.p;
}

TEST(Separator, PiecesKeepTheAreaAndTheOpacity) {
    // Tiles of 16 pixels over the 64 x 48 grid: a triangle across several of them.
    kvtest::CoverageRaster fine(64, 48, 16), whole(64, 48);
    const TEffVertex t[3] = {EffPoint(2, 3, 255), EffPoint(60, 10, 0), EffPoint(20, 45, 128)};
    fine.AddPolygon(t, 3);
    whole.AddPolygon(t, 3);
    EXPECT_EQ(whole.TileCount(), 1);
    EXPECT_GT(fine.TileCount(), 4);
    EXPECT_GT(fine.triangles, whole.triangles);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_NEAR(fine.At(x, y), whole.At(x, y), 1e-6) << x << "," << y;
    // Parts beyond the grid are dropped.
    const TEffVertex out[3] = {EffPoint(100, 0, 255), EffPoint(200, 0, 255), EffPoint(150, 40, 255)};
    const double before = fine.Mean();
    fine.AddPolygon(out, 3);
    EXPECT_EQ(fine.Mean(), before);
}

// What share of the new slide shows at p, for a filter.
double NewShown(TDrawFilter& f, double p, kvtest::CoverageRaster& raster) {
    raster.Clear();
    f.SetTime(p * f.Duration());
    f.Render(raster);
    const double m = raster.Mean();
    return f.Reverse() ? 1 - m : m;
}

TEST(FlatVariants, EachGoesFromTheOldSlideToTheNewOne) {
    std::vector<std::string> all = {"ref=dissolve\r\n", "ref=mosaic\r\ncols=6\r\nrows=4\r\nappearence=3\r\n",
                                    "ref=mosaic\r\ncols=3\r\nrows=3\r\n"};
    auto one_hot = [](int n, int i) {
        std::string s(size_t(n), '0');
        s[size_t(i)] = '1';
        return s;
    };
    for (const char* smooth : {"0", "0.1"})
        for (int a = 0; a < 2; ++a) {
            for (int d = 0; d < 9; ++d)
                all.push_back("ref=hourhand\r\naction=" + one_hot(2, a) + "\r\ndirection=" + one_hot(9, d) +
                              "\r\nsmoothline=" + smooth + "\r\n");
            for (int d = 0; d < 3; ++d)
                all.push_back("ref=shapes\r\naction=" + one_hot(2, a) + "\r\ndirection=" + one_hot(3, d) +
                              "\r\ncenterx=30\r\ncentery=70\r\nsmoothline=" + smooth + "\r\n");
        }
    for (const char* kind : {"gates", "page"})
        for (int d = 0; d < 8; ++d)
            for (const char* smooth : {"0", "0.1"})
                all.push_back(std::string("ref=") + kind + "\r\ndirection=" + one_hot(8, d) + "\r\nsmoothline=" + smooth +
                              "\r\n");
    for (const char* kind : {"push", "slide"})
        for (int d = 0; d < 4; ++d) all.push_back(std::string("ref=") + kind + "\r\ndirection=" + one_hot(4, d) + "\r\n");
    kvtest::CoverageRaster raster(64, 48);
    for (const std::string& lines : all) {
        SCOPED_TRACE(lines);
        TRef<TDrawFilter> f = FilterOf(lines);
        ASSERT_TRUE(f);
        EXPECT_NEAR(NewShown(*f, 0, raster), 0, 1e-9);
        EXPECT_NEAR(NewShown(*f, 1, raster), 1, 1e-9);
        double before = 0;
        for (double p : {0.25, 0.5, 0.75}) {
            const double now = NewShown(*f, p, raster);
            EXPECT_GT(now, before + 0.02) << p;
            EXPECT_LT(now, 0.99) << p;
            before = now;
        }
    }
}

TEST(FlatVariants, EdgesWhereTheGeometrySaysAtHalfTime) {
    kvtest::CoverageRaster raster(64, 48);
    // A hard circle about the middle: radius half the distance to a corner.
    TRef<TDrawFilter> circle = FilterOf("ref=shapes\r\naction=01\r\ndirection=100\r\n");
    NewShown(*circle, 0.5, raster);
    const double r = std::hypot(32, 24) / 2;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const double d = std::hypot(x + 0.5 - 32, y + 0.5 - 24);
            if (d < r - 1) {
                ASSERT_NEAR(raster.At(x, y), 1, 1e-9) << x << "," << y;
            }
            if (d > r + 1) {
                ASSERT_NEAR(raster.At(x, y), 0, 1e-9) << x << "," << y;
            }
        }
    // A page from the right edge has come half way at half time (its reach is the width,
    // not the distance to the far corner).
    TRef<TDrawFilter> page = FilterOf("ref=page\r\ndirection=01000000\r\n");
    NewShown(*page, 0.5, raster);
    for (int x = 0; x < 64; ++x) EXPECT_NEAR(raster.At(x, 10), x >= 32 ? 1 : 0, 1e-9) << x;
    // Push and slide from the right: the left half of the incoming picture on the right half.
    for (const char* kind : {"push", "slide"}) {
        TRef<TDrawFilter> f = FilterOf(std::string("ref=") + kind + "\r\ndirection=0100\r\n");
        NewShown(*f, 0.5, raster);
        double u = 0, v = 0;
        ASSERT_TRUE(raster.SourceOf(40.5, 20.5, u, v));
        EXPECT_NEAR(u, 8.5, 1e-9);
        EXPECT_NEAR(v, 20.5, 1e-9);
        EXPECT_FALSE(raster.SourceOf(20.5, 20.5, u, v));
    }
    // The push's old slide goes out to the left, its right half on the left half.
    TRef<TDrawFilter> push = FilterOf("ref=push\r\ndirection=0100\r\n");
    push->SetTime(500);
    raster.Clear();
    push->RenderOld(raster);
    double u = 0, v = 0;
    ASSERT_TRUE(raster.SourceOf(8.5, 20.5, u, v));
    EXPECT_NEAR(u, 40.5, 1e-9);
    // Cross-fade: the mean is the progress.
    TRef<TDrawFilter> fade = FilterOf("ref=dissolve\r\n");
    EXPECT_NEAR(NewShown(*fade, 0.3, raster), 0.3, 0.003);
}

// The circle takes as few corners as keep them within a share of a pixel of the circle at
// the frame's largest radius; its strips still meet, and the soft edge follows the ramp.
TEST(FlatVariants, TheCircleTakesTheCornersItsRadiusAndSoftEdgeNeed) {
    for (double radius : {0.0, 3.0, 40.0, 250.0, 990.0, 5000.0})
        for (double feather : {0.0, 12.8, 200.0, 256.0, 2000.0}) {
            SCOPED_TRACE(std::to_string(radius) + " " + std::to_string(feather));
            const int n = TCircleFilter::SegmentsFor(radius, feather);
            EXPECT_EQ(n % 8, 0);
            EXPECT_GE(n, 16);
            EXPECT_LE(n, TCircleFilter::kSegments);
            const double share = std::clamp(feather / 1020, 0.05, 0.25);
            auto stray = [&](int k) { return radius * (1 / std::cos(kPi / k) - 1); };
            if (n < TCircleFilter::kSegments) {
                EXPECT_LE(stray(n), share);
            }
            if (n > 16) {
                EXPECT_GT(stray(n - 8), share) << "no fewer would do";
            }
        }
    EXPECT_EQ(TCircleFilter::SegmentsFor(990, 0), TCircleFilter::kSegments) << "a hard edge far out keeps them all";
    EXPECT_EQ(TCircleFilter::SegmentsFor(990, 256), 144);

    // A soft circle of 400 x 300 with a 200-pixel edge: each pixel centre takes the ramp's
    // opacity at its distance, within a level (a crack between strips or a corner too few
    // would be far off).
    TRef<TKvlEffect> e = EffectOf("ref=shapes\r\naction=01\r\ndirection=100\r\nsmoothline=0.5\r\n");
    ASSERT_TRUE(e);
    TRef<TDrawFilter> f = CreateDrawFilter({0, 0, 400, 300}, *e, 1000, e->Smoothing());
    auto* circle = dynamic_cast<TCircleFilter*>(f.get());
    ASSERT_TRUE(circle);
    const double w = circle->Feather();
    ASSERT_NEAR(w, 200, 1e-9);
    const TSoftRamp& ramp = TSoftRamp::Get();
    kvtest::CoverageRaster raster(400, 300);
    for (double p : {0.5, 0.8}) {
        NewShown(*f, p, raster);
        const double a = p * circle->Reach() - w;
        ASSERT_GT(a, 0);
        double worst = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const double d = std::hypot(x + 0.5 - 200, y + 0.5 - 150);
                const double along = std::clamp((d - a) * 255 / w, 0.0, 255.0);
                size_t i = 1;
                while (i + 1 < size_t(TSoftRamp::kPoints) && ramp.x[i] < along) ++i;
                const double t = (along - ramp.x[i - 1]) / (ramp.x[i] - ramp.x[i - 1]);
                const double expect = 255 - (ramp.y[i - 1] + (ramp.y[i] - ramp.y[i - 1]) * t);
                worst = std::max(worst, std::fabs(raster.At(x, y) * 255 - expect));
            }
        EXPECT_LE(worst, 1.0) << "at " << p;
    }
}

TEST(FlatVariants, TheClockStartsAtTwelveAndTurnsClockwiseOrMirrored) {
    kvtest::CoverageRaster raster(64, 48);
    for (bool mirrored : {false, true}) {
        TRef<TDrawFilter> f = FilterOf(std::string("ref=hourhand\r\naction=") + (mirrored ? "01" : "10") +
                                       "\r\ndirection=000010000\r\nsmoothline=0\r\n");
        EXPECT_FALSE(f->Reverse()) << "the clock never swaps the slides";
        NewShown(*f, 0.25, raster);
        // A quarter turn: the upper right quarter (mirrored: upper left) shows.
        EXPECT_NEAR(raster.At(mirrored ? 16 : 48, 8), 1, 1e-9);
        EXPECT_NEAR(raster.At(mirrored ? 48 : 16, 8), 0, 1e-9);
        EXPECT_NEAR(raster.At(mirrored ? 16 : 48, 40), 0, 1e-9);
    }
}

}  // namespace
}  // namespace kv
