// The 3D transitions drawn on llvmpipe through the effect renderer, against a reference
// made at test time: the filter's slide-space triangles projected and painted on the
// processor (support/space_raster.h) with the two slides' known colours.

#include <cmath>
#include <string>
#include <vector>

#include "config/ini.h"
#include "drawer_fixture.h"
#include "effects/effect_factory.h"
#include "effects/effect_manager.h"
#include "effects/kvl_filter.h"
#include "effects/overturn_effect.h"
#include "effects/space_filter.h"
#include "gl_fixture.h"
#include "render/effecter.h"
#include "support/space_raster.h"

namespace kv {
namespace {

using kvtest::ColorDistance;
using kvtest::DrawerFixture;
using kvtest::Item;
using kvtest::SpaceRaster;

TRef<TKvlEffect> EffectOf(const std::string& lines) {
    TRef<TIniFile> doc = MakeRef<TIniFile>();
    doc->LoadFromUtf8("[Slide1]\r\nobject TheEffect: AnEffect\r\n" + lines + "end\r\n");
    TRef<TKVLEffectManager> manager = MakeRef<TKVLEffectManager>(doc);
    return TKvlEffect::Create(manager->GetSlideEffect(0));
}

struct TColour {
    double r, g, b;
};
TColour OldAt(double x, double) {
    return {255 * x / 160, 255 - 255 * x / 160, 40};
}
TColour NewAt(double, double y) {
    return {30, 255 * y / 120, 255 - 255 * y / 120};
}
const TColour kBackground{0x30, 0x30, 0x30};

uint32_t Argb(const TColour& c) {
    auto ch = [](double v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    return 0xFF000000u | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

TBoxDrawParams Gradient(uint32_t from, uint32_t to, TBoxGradient kind) {
    TBoxDrawParams p;
    p.color = from;
    p.color2 = to;
    p.gradient = kind;
    p.antialias = false;
    return p;
}

class SpaceTransition : public DrawerFixture {
protected:
    TRef<kvtest::TFnItem> old_slide = Item([](TDeviceDrawer& d) {
        d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0},
                  Gradient(0xFF00FF28, 0xFFFF0028, kBoxGradientHorizontal));
    });
    TRef<kvtest::TFnItem> new_slide = Item([](TDeviceDrawer& d) {
        d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0},
                  Gradient(0xFF1E00FF, 0xFF1EFF00, kBoxGradientVertical));
    });

    TPixelBuffer Draw(TTransitionFilter* filter, double p) {
        return Frame([&](TDeviceDrawer& d) {
            d.DrawTransition(*old_slide, *new_slide, filter, {p * 1000, 1000});
        });
    }
};

// The frame the drawer should make: the slides through the filter in the drawer's order
// over the background, each corner's colour multiplying the picture.
std::vector<uint32_t> Reference(const TKvlEffect& e, double p) {
    TRef<TDrawFilter> f = CreateDrawFilter({0, 0, 160, 120}, e, 1000, e.Smoothing());
    f->SetTargetRect({0, 0, 160, 120});
    f->SetTime(p * 1000);
    SpaceRaster r(160, 120);
    // Which slide each range of triangles shows.
    std::vector<std::pair<size_t, bool>> runs;  // (end, is new)
    bool plain_new = false, plain = false;
    if (f->Order() == TDrawOrder::kFlip) {
        f->Render(r);
        runs.push_back({r.tris.size(), p >= 0.5});
    } else if (f->Order() == TDrawOrder::kOverOld) {
        // The roll: the incoming slide plainly under the outgoing page; the unroll the
        // other way round.
        plain = true;
        plain_new = f->Reverse();
        f->Render(r);
        runs.push_back({r.tris.size(), !f->Reverse()});
    } else {
        const bool new_last = p >= 0.5;
        for (bool is_new : {!new_last, new_last}) {
            if (is_new)
                f->Render(r);
            else
                f->RenderOld(r);
            runs.push_back({r.tris.size(), is_new});
        }
    }
    std::vector<uint32_t> out;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            TColour c = kBackground;
            if (plain) c = plain_new ? NewAt(x + 0.5, y + 0.5) : OldAt(x + 0.5, y + 0.5);
            size_t from = 0;
            for (const auto& [end, is_new] : runs) {
                double u, v;
                uint32_t color;
                bool textured = true;
                if (r.SourceOf(x + 0.5, y + 0.5, u, v, color, from, end, &textured)) {
                    if (textured) {
                        const TColour s = is_new ? NewAt(u, v) : OldAt(u, v);
                        const double g = double(color & 255) / 255;
                        c = {s.r * g, s.g * g, s.b * g};
                    } else {
                        c = {double((color >> 16) & 255), double((color >> 8) & 255), double(color & 255)};
                    }
                }
                from = end;
            }
            out.push_back(Argb(c));
        }
    return out;
}

void ExpectMatches(const TPixelBuffer& px, const std::vector<uint32_t>& want, const std::string& what) {
    int worst = 0, differing = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const int d = ColorDistance(px.Argb(x, y), want[size_t(y) * 160 + size_t(x)]);
            worst = std::max(worst, d);
            differing += d > 6;
        }
    // Edges fall on slightly different pixels; the rest matches.
    EXPECT_LE(differing, 160 * 120 / 50) << what << ": worst " << worst;
}

std::vector<std::string> EveryVariant() {
    std::vector<std::string> all;
    for (const char* d : {"0100", "1000", "0010", "0001"}) {
        for (const char* extra : {"", "spin_center=1\r\n", "nonlinear_speed=1\r\n"})
            all.push_back(std::string("ref=flip\r\ndirection=") + d + "\r\n" + extra);
        all.push_back(std::string("ref=swap\r\ndirection=") + d + "\r\n");
    }
    all.push_back("ref=swap\r\ndirection=0100\r\nangle=20\r\ndistance=0.5\r\ndepth=2\r\n");
    // Curls from an edge and a corner, roll and unroll, tube and flat, the smallest radius
    // and a tenth of the width, the back coloured or the picture seen from behind.
    for (const char* action : {"10", "01"})
        for (const char* bits : {"8", "2", "128", "32"})
            for (const char* pipe : {"1", "0"}) {
                all.push_back(std::string("ref=curling\r\naction=") + action + "\r\ndirection=" + bits +
                              "\r\nradius=0.1\r\npipe=" + pipe + "\r\n");
            }
    all.push_back("ref=curling\r\naction=10\r\ndirection=16\r\nradius=0\r\n");
    all.push_back(
        "ref=curling\r\naction=10\r\ndirection=1\r\nradius=0.15\r\npipe=0\r\nusecolor=1\r\n"
        "color=#FFFFFF\r\n");
    all.push_back(
        "ref=curling\r\naction=01\r\ndirection=64\r\nradius=0.2\r\nusevolume=1\r\n"
        "3dvolume=0.6\r\nusecolor=1\r\ncolor=#2040C0\r\n");
    all.push_back("ref=flip\r\ndirection=0010\r\nspin_center=1\r\n3dvolume=0.9\r\n");
    return all;
}

TEST_F(SpaceTransition, EveryVariantMatchesItsReference) {
    for (const std::string& lines : EveryVariant()) {
        TRef<TKvlEffect> e = EffectOf(lines);
        ASSERT_TRUE(e) << lines;
        TRef<TTransitionFilter> filter = e->MakeFilter();
        ASSERT_TRUE(dynamic_cast<TKvlFilter*>(filter.get())) << lines;
        for (double p : {0.25, 0.5, 0.75}) {
            const std::string what = lines + " at " + std::to_string(p);
            ExpectMatches(Draw(filter.get(), p), Reference(*e, p), what);
        }
    }
}

// The flip from the right at a quarter: both edges have come in by the same share of the
// half width, the right one (the hinge) in the slide plane, the left one turned away;
// the slide is the old one shaded by the turn.
TEST_F(SpaceTransition, FlipEdgesShadeAndLine) {
    TRef<TTransitionFilter> flip = EffectOf("ref=flip\r\ndirection=0100\r\n")->MakeFilter();
    TPixelBuffer px = Draw(flip.get(), 0.25);
    const double q = 3.14159265358979323846 / 4;
    const double b = std::cos(q) * 80, e = std::sin(q) * 80 * 0.5;
    // The right edge at x = 80 + b, depth 0; the left edge at x = 80 - b, depth 2e,
    // projected from the eye at (80, 60, -120).
    const double right = 80 + b, left = 80 - b * 120 / (2 * e + 120);
    const double grey = std::lround(std::cos(q) * 155 + 100) / 255.0;
    for (int y : {30, 60, 90}) {
        for (int x : {int(std::ceil(left + 1)), 80, int(std::floor(right - 2))}) {
            // The old slide: blue 40, red and green summing to 255, all times the grey.
            const uint32_t c = px.Argb(x, y);
            EXPECT_NEAR(double(c & 255), 40 * grey, 2) << x << "," << y;
            EXPECT_NEAR(double(((c >> 16) & 255) + ((c >> 8) & 255)), 255 * grey, 3) << x << "," << y;
        }
        for (int x : {int(std::floor(left - 1.5)), int(std::ceil(right + 1))})
            EXPECT_LE(ColorDistance(px.Argb(x, y), Argb(kBackground)), 2) << x << "," << y;
    }
    // Edge-on at half time: no pixel of either slide.
    px = Draw(flip.get(), 0.5);
    int slide_pixels = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) slide_pixels += ColorDistance(px.Argb(x, y), Argb(kBackground)) > 2;
    EXPECT_EQ(slide_pixels, 0);
    // Past half time the new slide, upright: its top blue, its bottom green.
    px = Draw(flip.get(), 0.9);
    EXPECT_GT(px.Argb(80, 10) & 255, (px.Argb(80, 10) >> 8) & 255);
    EXPECT_LT(px.Argb(80, 110) & 255, (px.Argb(80, 110) >> 8) & 255);
}

// Under a curl the slide drawn plainly is drawn only where the page has left the frame open
// (the rest of it would be drawn over), and the untouched page keeps the pixels of its
// slide drawn plainly.
TEST_F(SpaceTransition, TheSlideBeneathACurlIsDrawnOnlyWhereThePageLeftTheFrame) {
    struct Case {
        const char* lines;
        double p;
        bool limited;
        TRect limit;  // the part of the frame the plain slide may draw in
    };
    // 160 x 120, radius 16: the line runs over 176 pixels.
    const Case cases[] = {
        // From the right edge: the page untouched left of the line at 160 - 176 p.
        {"ref=curling\r\naction=10\r\ndirection=8\r\nradius=0.1\r\npipe=0\r\n", 0.25, true, {116, 0, 160, 120}},
        {"ref=curling\r\naction=10\r\ndirection=8\r\nradius=0.1\r\npipe=0\r\n", 0, true, {160, 0, 160, 0}},
        {"ref=curling\r\naction=10\r\ndirection=2\r\nradius=0.1\r\n", 0.5, true, {0, 52, 160, 120}},
        // Unrolled from the right: the incoming page lies from the right edge to the line.
        {"ref=curling\r\naction=01\r\ndirection=8\r\nradius=0.1\r\n", 0.5, true, {0, 0, 88, 120}},
        // Gone: nothing covered, the slide beneath whole.
        {"ref=curling\r\naction=10\r\ndirection=8\r\nradius=0.1\r\n", 0.95, false, {}},
        // A fade covers nothing for good.
        {"ref=dissolve\r\n", 0.5, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lines) + " at " + std::to_string(c.p));
        TRef<TKvlEffect> e = EffectOf(c.lines);
        ASSERT_TRUE(e);
        TRef<TTransitionFilter> filter = e->MakeFilter();
        TRef<TDrawFilter> probe = CreateDrawFilter({0, 0, 160, 120}, *e, 1000, e->Smoothing());
        const bool old_plain = !probe->Reverse();
        int plain_draws = 0;
        bool limited = false;
        TRect limit;
        auto recording = [&](TRef<kvtest::TFnItem> slide) {
            return Item([&, slide](TDeviceDrawer& d) {
                ++plain_draws;
                const TRect* s = drawer->Screen()->Scissor();
                limited = s != nullptr;
                if (s) limit = *s;
                d.Draw(*slide);
            });
        };
        TRef<kvtest::TFnItem> plain_new = recording(new_slide), plain_old = recording(old_slide);
        // The roll draws the incoming slide plainly, the unroll (and the fade) the outgoing one.
        TPixelBuffer px = Frame([&](TDeviceDrawer& d) {
            if (old_plain)
                d.DrawTransition(*plain_old, *new_slide, filter.get(), {c.p * 1000, 1000});
            else
                d.DrawTransition(*old_slide, *plain_new, filter.get(), {c.p * 1000, 1000});
        });
        EXPECT_EQ(plain_draws, 1);
        EXPECT_EQ(limited, c.limited);
        if (c.limited && c.limit.IsEmpty()) {
            EXPECT_TRUE(limit.IsEmpty());
        } else if (c.limited) {
            EXPECT_EQ(limit, c.limit) << limit.left << "," << limit.top << "," << limit.right << ","
                                      << limit.bottom;
        }
        if (probe->Order() == TDrawOrder::kOverOld && dynamic_cast<TSpaceFilter*>(probe.get()))
            ExpectMatches(px, Reference(*e, c.p), "the frame");
    }
    // The page untouched by a roll from the right at a quarter: pixel for pixel the slide.
    TRef<TTransitionFilter> curl =
        EffectOf("ref=curling\r\naction=10\r\ndirection=8\r\nradius=0.1\r\npipe=0\r\n")->MakeFilter();
    const TPixelBuffer rolled = Draw(curl.get(), 0.25);
    const TPixelBuffer plain = Frame([&](TDeviceDrawer& d) { d.Draw(*old_slide); });
    int worst = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 100; ++x) worst = std::max(worst, ColorDistance(plain.Argb(x, y), rolled.Argb(x, y)));
    EXPECT_LE(worst, 1);
}

// The swap draws both slides, each rendered once a frame.
TEST_F(SpaceTransition, SwapRendersBothSlides) {
    TRef<TTransitionFilter> swap = EffectOf("ref=swap\r\ndirection=0100\r\n")->MakeFilter();
    Draw(swap.get(), 0.5);
    ASSERT_TRUE(drawer->Effecter());
    EXPECT_EQ(drawer->Effecter()->SlidesRendered(), 2);
    // At half time the outgoing slide stands on the left and the incoming one (drawn last)
    // on the right.
    TPixelBuffer px = Draw(swap.get(), 0.5);
    const uint32_t right = px.Argb(130, 60), left = px.Argb(30, 60);
    EXPECT_NEAR(double((right >> 16) & 255), 30, 6) << "the new slide's red";
    EXPECT_NEAR(double(left & 255), 40, 6) << "the old slide's blue";
    EXPECT_NEAR(double(((left >> 16) & 255) + ((left >> 8) & 255)), 255, 12)
        << "the old slide's red and green";
}

}  // namespace
}  // namespace kv
