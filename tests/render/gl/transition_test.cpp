// The flat transitions drawn on llvmpipe through the effect renderer, against a reference
// made at test time: the same draw filter painted on the processor (support/coverage_raster.h)
// over the two slides' known colours.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "config/ini.h"
#include "drawer_fixture.h"
#include "effects/effect_factory.h"
#include "effects/effect_manager.h"
#include "effects/kvl_filter.h"
#include "gl_fixture.h"
#include "render/effecter.h"
#include "support/coverage_raster.h"

namespace kv {
namespace {

using kvtest::ColorDistance;
using kvtest::CoverageRaster;
using kvtest::DrawerFixture;
using kvtest::Item;

TRef<TKvlEffect> EffectOf(const std::string& lines) {
    TRef<TIniFile> doc = MakeRef<TIniFile>();
    doc->LoadFromUtf8("[Slide1]\r\nobject TheEffect: AnEffect\r\n" + lines + "end\r\n");
    TRef<TKVLEffectManager> manager = MakeRef<TKVLEffectManager>(doc);
    return TKvlEffect::Create(manager->GetSlideEffect(0));
}

// The two slides: gradients whose colour at any point is known.
struct TColour {
    double r, g, b;
};
TColour OldAt(double x, double) {
    return {255 * x / 160, 255 - 255 * x / 160, 40};
}
TColour NewAt(double, double y) {
    return {30, 255 * y / 120, 255 - 255 * y / 120};
}

TBoxDrawParams Gradient(uint32_t from, uint32_t to, TBoxGradient kind) {
    TBoxDrawParams p;
    p.color = from;
    p.color2 = to;
    p.gradient = kind;
    p.antialias = false;
    return p;
}

class Transition : public DrawerFixture {
protected:
    TRef<kvtest::TFnItem> old_slide = Item([](TDeviceDrawer& d) {
        d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0}, Gradient(0xFF00FF28, 0xFFFF0028, kBoxGradientHorizontal));
    });
    TRef<kvtest::TFnItem> new_slide = Item([](TDeviceDrawer& d) {
        d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0}, Gradient(0xFF1E00FF, 0xFF1EFF00, kBoxGradientVertical));
    });

    // The frame of the change at progress p, as the root item hands it to the drawer.
    TPixelBuffer Draw(TTransitionFilter* filter, double p, double duration = 1000) {
        return Frame([&](TDeviceDrawer& d) { d.DrawTransition(*old_slide, *new_slide, filter, {p * duration, duration}); });
    }
};

// What the frame should be: the slide drawn plainly, and over it what the filter's
// polygons take from the other slide (for a push, the old slide's polygons as well).
std::vector<TColour> Reference(const TKvlEffect& e, double p) {
    TRef<TDrawFilter> f = CreateDrawFilter({0, 0, 160, 120}, e, 1000, e.Smoothing());
    f->SetTime(p * 1000);
    CoverageRaster through(160, 120), old_part(160, 120);
    f->Render(through);
    const bool push = f->Order() == TDrawOrder::kPush;
    if (push) f->RenderOld(old_part);
    std::vector<TColour> out;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            TColour under = f->Reverse() ? NewAt(cx, cy) : OldAt(cx, cy);
            double u = cx, v = cy;
            if (push) {
                under = {0x30, 0x30, 0x30};  // the background
                if (old_part.SourceOf(cx, cy, u, v)) under = OldAt(u, v);
            }
            double su = cx, sv = cy;
            through.SourceOf(cx, cy, su, sv);
            const TColour over = f->Reverse() ? OldAt(su, sv) : NewAt(su, sv);
            const double a = through.At(x, y);
            out.push_back({under.r + (over.r - under.r) * a, under.g + (over.g - under.g) * a,
                           under.b + (over.b - under.b) * a});
        }
    return out;
}

std::vector<std::string> EveryVariant() {
    auto one_hot = [](int n, int i) {
        std::string s(size_t(n), '0');
        s[size_t(i)] = '1';
        return s;
    };
    std::vector<std::string> all = {"ref=dissolve\r\n", "ref=mosaic\r\ncols=8\r\nrows=6\r\nappearence=4\r\n",
                                    "ref=mosaic\r\ncols=5\r\nrows=5\r\nappearence=0\r\n"};
    for (int a = 0; a < 2; ++a) {
        for (int d = 0; d < 9; ++d)
            all.push_back("ref=hourhand\r\naction=" + one_hot(2, a) + "\r\ndirection=" + one_hot(9, d) +
                          "\r\nsmoothline=0.1\r\noffset=0.1\r\n");
        for (int d = 0; d < 3; ++d)
            all.push_back("ref=shapes\r\naction=" + one_hot(2, a) + "\r\ndirection=" + one_hot(3, d) +
                          "\r\ncenterx=40\r\ncentery=60\r\nsmoothline=0.08\r\n");
    }
    for (const char* kind : {"gates", "page"})
        for (int d = 0; d < 8; ++d)
            all.push_back(std::string("ref=") + kind + "\r\ndirection=" + one_hot(8, d) + "\r\nsmoothline=0.05\r\n");
    for (const char* kind : {"push", "slide"})
        for (int d = 0; d < 4; ++d) all.push_back(std::string("ref=") + kind + "\r\ndirection=" + one_hot(4, d) + "\r\n");
    return all;
}

TEST_F(Transition, EveryVariantMatchesItsReferenceAtSeveralPoints) {
    for (const std::string& lines : EveryVariant()) {
        TRef<TKvlEffect> e = EffectOf(lines);
        ASSERT_TRUE(e) << lines;
        TRef<TTransitionFilter> filter = e->MakeFilter();
        for (double p : {0.25, 0.5, 0.75}) {
            SCOPED_TRACE(lines + " at " + std::to_string(p));
            TPixelBuffer px = Draw(filter.get(), p);
            const std::vector<TColour> want = Reference(*e, p);
            // Tolerance: the largest channel difference, and the share of pixels beyond a
            // smaller one (edges fall on slightly different pixels).
            int worst = 0, differing = 0;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 160; ++x) {
                    const TColour& c = want[size_t(y) * 160 + size_t(x)];
                    const uint32_t expect = 0xFF000000u | uint32_t(std::lround(c.r)) << 16 |
                                            uint32_t(std::lround(c.g)) << 8 | uint32_t(std::lround(c.b));
                    const int d = ColorDistance(px.Argb(x, y), expect);
                    worst = std::max(worst, d);
                    differing += d > 6;
                }
            EXPECT_LE(differing, 160 * 120 / 50) << "worst " << worst;
        }
    }
}

TEST_F(Transition, AnalyticEdges) {
    // A hard circle about the middle at half time: its edge half way to a corner.
    TRef<TTransitionFilter> circle = EffectOf("ref=shapes\r\naction=01\r\ndirection=100\r\n")->MakeFilter();
    TPixelBuffer px = Draw(circle.get(), 0.5);
    const double r = std::hypot(80, 60) / 2;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const double d = std::hypot(x + 0.5 - 80, y + 0.5 - 60);
            const TColour c = d < r ? NewAt(x + 0.5, y + 0.5) : OldAt(x + 0.5, y + 0.5);
            const uint32_t expect = 0xFF000000u | uint32_t(std::lround(c.r)) << 16 |
                                    uint32_t(std::lround(c.g)) << 8 | uint32_t(std::lround(c.b));
            if (std::fabs(d - r) > 1) {
                ASSERT_LE(ColorDistance(px.Argb(x, y), expect), 4) << x << "," << y;
            }
        }
    // A push from the right at half time: the boundary mid-frame, the old slide's right
    // half on the left, the new slide's left half on the right.
    TRef<TTransitionFilter> push = EffectOf("ref=push\r\ndirection=0100\r\n")->MakeFilter();
    px = Draw(push.get(), 0.5);
    for (int y : {10, 60, 110}) {
        const TColour l = OldAt(159.5, 0), rt = NewAt(0, y + 0.5);
        EXPECT_NEAR((px.Argb(79, y) >> 16) & 255, l.r, 3) << y;
        EXPECT_NEAR(px.Argb(80, y) & 255, rt.b, 3) << y;
        EXPECT_NEAR((px.Argb(80, y) >> 16) & 255, rt.r, 3) << y;
    }
    // A cross-fade at 0.3: every pixel 30 % of the way from the old slide to the new.
    TRef<TTransitionFilter> fade = EffectOf("ref=dissolve\r\n")->MakeFilter();
    px = Draw(fade.get(), 0.3);
    const TColour o = OldAt(40.5, 30.5), n = NewAt(40.5, 30.5);
    EXPECT_NEAR((px.Argb(40, 30) >> 8) & 255, o.g + (n.g - o.g) * 0.3, 3);
}

TEST_F(Transition, OutsideTheChangeOnlyTheNewSlideAndTheFilterIsKept) {
    TRef<TTransitionFilter> filter = EffectOf("ref=dissolve\r\n")->MakeFilter();
    auto* kvl = dynamic_cast<TKvlFilter*>(filter.get());
    ASSERT_TRUE(kvl);
    for (double elapsed : {-1.0, 1000.0, 5000.0}) {
        TPixelBuffer px =
            Frame([&](TDeviceDrawer& d) { d.DrawTransition(*old_slide, *new_slide, filter.get(), {elapsed, 1000}); });
        const TColour n = NewAt(80.5, 60.5);
        EXPECT_NEAR(px.Argb(80, 60) & 255, n.b, 2) << elapsed;
    }
    TDrawFilter* made = kvl->Current();
    ASSERT_TRUE(made) << "made on the first frame";
    Draw(filter.get(), 0.5);
    EXPECT_EQ(kvl->Current(), made) << "kept for the next";
    // The slide was rendered into a target once for the frame inside the change.
    ASSERT_TRUE(drawer->Effecter());
    EXPECT_EQ(drawer->Effecter()->SlidesRendered(), 1);
    // Its tiles are as large as the device's textures, whatever that device is.
    const uint32_t side = std::min(engine->GetCaps("maxtexwidth", 0), engine->GetCaps("maxtexheight", 0));
    ASSERT_GT(side, 0u);
    EXPECT_EQ(drawer->Effecter()->MaxTileSide(), int32_t(side));
    // A reversed filter (a closing circle) draws the new slide plainly and the old one
    // through it: at the start the old slide covers everything.
    TRef<TTransitionFilter> close = EffectOf("ref=shapes\r\naction=10\r\ndirection=100\r\n")->MakeFilter();
    TPixelBuffer px = Draw(close.get(), 0.001);
    const TColour o = OldAt(5.5, 5.5);
    EXPECT_NEAR((px.Argb(5, 5) >> 16) & 255, o.r, 3);
    EXPECT_NEAR((px.Argb(5, 5) >> 8) & 255, o.g, 3);
}

// Through the filter a slide keeps its pixels: drawn opaque over the whole frame it is the
// same frame as drawn plainly, to the pixel (a picture of one-pixel stripes shows a shift of
// a fraction of a pixel at once), and a push moving it by a fraction still filters.
TEST_F(Transition, ThroughTheFilterASlideKeepsItsPixels) {
    auto bitmap = MakeRef<TDirectBitmap>(160, 120, PfA8R8G8B8());
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            bitmap->SetPixel(x, y, {uint8_t((x + y) % 2 * 255), uint8_t(x % 3 * 120), uint8_t(y * 2), 255});
    TRef<TImage> stripes = MakeRef<TImage>(MakeRef<TSysBitmapStore>(bitmap), "stripes");
    auto striped = Item([&](TDeviceDrawer& d) {
        TImageDrawParams p;
        p.smooth = false;
        d.DrawImage(*stripes, {0, 0, 0}, p, {160, 0, 0}, {0, 120, 0});
    });
    const TPixelBuffer plain = Frame([&](TDeviceDrawer& d) { d.Draw(*striped); });
    TRef<TTransitionFilter> fade = EffectOf("ref=dissolve\r\n")->MakeFilter();
    const TPixelBuffer faded =
        Frame([&](TDeviceDrawer& d) { d.DrawTransition(*old_slide, *striped, fade.get(), {999.9, 1000}); });
    int worst = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) worst = std::max(worst, ColorDistance(plain.Argb(x, y), faded.Argb(x, y)));
    EXPECT_LE(worst, 1);
    // A push from the right 40 and a third pixels in: the stripes come out filtered.
    TRef<TTransitionFilter> push = EffectOf("ref=push\r\ndirection=0100\r\n")->MakeFilter();
    const double elapsed = 1000 * (40 + 1.0 / 3) / 160;
    const TPixelBuffer pushed =
        Frame([&](TDeviceDrawer& d) { d.DrawTransition(*old_slide, *striped, push.get(), {elapsed, 1000}); });
    int grey = 0;
    for (int x = 125; x < 155; ++x) {
        const int b = int(pushed.Argb(x, 60) & 255);
        grey += b > 40 && b < 215;
    }
    EXPECT_GE(grey, 25) << "blended across the stripes";
}

// A slide that says it draws as before is kept as a picture from the last frame; one that
// changed is drawn again.
TEST_F(Transition, AnUnchangedSlideIsNotDrawnAgain) {
    struct TStill : kvtest::TFnItem {
        using TFnItem::TFnItem;
        bool DrawsAsBefore() const override { return still; }
        bool still = false;
    };
    int draws = 0;
    auto still = MakeRef<TStill>([&](TDeviceDrawer& d) {
        ++draws;
        d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0}, Gradient(0xFF1E00FF, 0xFF1EFF00, kBoxGradientVertical));
    });
    TRef<TTransitionFilter> fade = EffectOf("ref=dissolve\r\n")->MakeFilter();
    auto frame = [&](double p) {
        return Frame([&](TDeviceDrawer& d) { d.DrawTransition(*old_slide, *still, fade.get(), {p * 1000, 1000}); });
    };
    frame(0.2);
    still->still = true;
    const TPixelBuffer px = frame(0.6);
    EXPECT_EQ(draws, 1) << "the picture of the first frame serves the second";
    ASSERT_TRUE(drawer->Effecter());
    EXPECT_EQ(drawer->Effecter()->SlidesReused(), 1);
    const TColour o = OldAt(40.5, 30.5), n = NewAt(40.5, 30.5);
    EXPECT_NEAR((px.Argb(40, 30) >> 8) & 255, o.g + (n.g - o.g) * 0.6, 3);
    still->still = false;
    frame(0.7);
    EXPECT_EQ(draws, 2);
}

}  // namespace
}  // namespace kv
