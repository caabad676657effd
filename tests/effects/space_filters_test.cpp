// The 3D transitions' draw filters on the processor: what the factory makes of their
// descriptions, the flip's edges, hinge and shading, the swap's placements and order, and
// the geometry's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "config/ini.h"
#include "effects/effect_factory.h"
#include "effects/effect_manager.h"
#include "effects/overturn_effect.h"
#include "effects/two_slides_effect.h"
#include "support/space_raster.h"

namespace kv {
namespace {

using kvtest::SpaceRaster;

constexpr double kPi = std::numbers::pi;
const TRect kView{0, 0, 64, 48};

TRef<TKvlEffect> EffectOf(const std::string& lines) {
    TRef<TIniFile> doc = MakeRef<TIniFile>();
    doc->LoadFromUtf8("[Slide1]\r\nobject TheEffect: AnEffect\r\n" + lines + "end\r\n");
    TRef<TKVLEffectManager> manager = MakeRef<TKVLEffectManager>(doc);
    return TKvlEffect::Create(manager->GetSlideEffect(0));
}

template <class T>
TRef<T> FilterOf(const std::string& lines, const TRect& view = kView) {
    TRef<TKvlEffect> e = EffectOf(lines);
    if (!e) return nullptr;
    TRef<TDrawFilter> f = CreateDrawFilter(view, *e, 1000, e->Smoothing());
    f->SetTargetRect(view);
    return TRef<T>::Share(dynamic_cast<T*>(f.get()));
}

TEST(SpaceFilters, TheFactoryReadsDirectionsAndOptions) {
    struct Case {
        const char* lines;
        int32_t code;
    };
    // Direction strings read bottom, right, left, top, as the slides do.
    const Case flips[] = {
        {"ref=flip\r\ndirection=0100\r\n", 2},
        {"ref=flip\r\ndirection=1000\r\n", 4},
        {"ref=flip\r\ndirection=0010\r\n", 1},
        {"ref=flip\r\ndirection=0001\r\n", 3},
        {"ref=flip\r\ndirection=0110\r\nspin_center=1\r\n", 6},
        {"ref=flip\r\ndirection=0001\r\nspin_center=1\r\n", 7},
    };
    for (const Case& c : flips) {
        TRef<TOverturnEffect> f = FilterOf<TOverturnEffect>(c.lines);
        ASSERT_TRUE(f) << c.lines;
        EXPECT_EQ(f->Code(), c.code) << c.lines;
        EXPECT_EQ(f->Order(), TDrawOrder::kFlip);
        EXPECT_FALSE(f->Reverse());
    }
    const Case swaps[] = {
        {"ref=swap\r\ndirection=0100\r\n", 2},
        {"ref=swap\r\ndirection=1000\r\n", 4},
        {"ref=swap\r\ndirection=0010\r\n", 1},
        {"ref=swap\r\ndirection=0001\r\n", 3},
    };
    for (const Case& c : swaps) {
        TRef<TTwoSlidesEffect> f = FilterOf<TTwoSlidesEffect>(c.lines);
        ASSERT_TRUE(f) << c.lines;
        EXPECT_EQ(int32_t(f->From()), c.code) << c.lines;
        EXPECT_EQ(f->Order(), TDrawOrder::kTwoSlides);
    }
    // Non-linear speed eases the turn; an unreadable depth takes the default.
    TRef<TOverturnEffect> eased =
        FilterOf<TOverturnEffect>("ref=flip\r\ndirection=0100\r\nnonlinear_speed=1\r\n");
    EXPECT_DOUBLE_EQ(eased->Turn(0.25), kPi * 0.125);
    EXPECT_DOUBLE_EQ(eased->Turn(0.75), kPi * 0.875);
    TRef<TOverturnEffect> plain = FilterOf<TOverturnEffect>("ref=flip\r\ndirection=0100\r\n3dvolume=nan\r\n");
    EXPECT_DOUBLE_EQ(plain->Turn(0.25), kPi * 0.25);
    plain->SetTime(250);
    EXPECT_NEAR(plain->Pose().low_depth, std::sin(kPi / 4) * 32 * 0.5 * 2, 1e-9);
}

TEST(SpaceFilters, EaseCurve) {
    const double cases[][2] = {{0, 0}, {0.25, 0.125}, {0.5, 0.5}, {0.75, 0.875}, {1, 1}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(TSpaceFilter::Ease(c[0]), c[1]) << c[0];
}

// The flip's edges, exactly as the turn puts them: b = cos(a) d s, e = sin(a) d depth s.
TEST(Flip, EdgesDepthsAndHinges) {
    struct Case {
        int32_t code;
        double p;
        const char* hinge;  // the edge at depth 0 ("-": about the centre line)
    };
    const Case cases[] = {
        // From the right: the outgoing slide hinges on its right edge, the incoming one on
        // its left; from the left the other way round. Top and bottom likewise.
        {2, 0.25, "high"}, {2, 0.75, "low"}, {1, 0.25, "low"},  {1, 0.75, "high"},   {4, 0.25, "high"},
        {4, 0.75, "low"},  {3, 0.25, "low"}, {3, 0.75, "high"}, {2, 0.4999, "high"}, {2, 0.5001, "low"},
        {5, 0.25, "-"},    {6, 0.75, "-"},   {7, 0.25, "-"},    {8, 0.75, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string(c.p));
        TOverturnEffect f(c.code, false, 0.5);
        f.Init(kView, 0, 1000);
        f.SetTime(c.p * 1000);
        const TOverturnEffect::TPose pose = f.Pose();
        const int32_t base = (c.code - 1) % 4 + 1;
        EXPECT_EQ(pose.vertical, base <= 2);
        const double q = kPi * c.p, a = base % 2 ? -q : q;
        const double d = pose.vertical ? 32 : 24, mid = pose.vertical ? 32 : 24;
        const double s = std::fabs(a) < kPi / 2 ? 1 : -1;
        const double b = std::cos(a) * d * s, e = std::sin(a) * d * 0.5 * s;
        EXPECT_GT(b, 0) << "never mirrored";
        EXPECT_NEAR(pose.low, mid - b, 1e-9);
        EXPECT_NEAR(pose.high, mid + b, 1e-9);
        const std::string hinge = c.hinge;
        if (hinge == "-") {
            EXPECT_NEAR(pose.high_depth, -e, 1e-9);
            EXPECT_NEAR(pose.low_depth, e, 1e-9);
            EXPECT_NEAR(pose.high_depth, -pose.low_depth, 1e-9) << "both edges move, in opposite depths";
        } else {
            EXPECT_DOUBLE_EQ(hinge == "high" ? pose.high_depth : pose.low_depth, 0);
            EXPECT_NEAR(hinge == "high" ? pose.low_depth : pose.high_depth, 2 * std::fabs(e), 1e-9);
        }
        EXPECT_EQ(pose.grey, std::lround(std::fabs(std::cos(q)) * 155 + 100));
    }
}

TEST(Flip, ShadingAndTheEndsOfTheTurn) {
    struct Case {
        double p;
        int32_t grey;
    };
    const Case cases[] = {{0, 255}, {0.25, 210}, {0.5, 100}, {0.75, 210}, {1, 255}};
    for (const Case& c : cases) {
        TOverturnEffect f(2, false, 0.5);
        f.Init(kView, 0, 1000);
        f.SetTime(c.p * 1000);
        SpaceRaster r(64, 48, 16);
        f.Render(r);
        EXPECT_EQ(f.Pose().grey, c.grey) << c.p;
        EXPECT_EQ(r.flat_pieces, 0);
        if (c.p == 0.5) {
            EXPECT_TRUE(f.Pose().Line());
            EXPECT_TRUE(r.tris.empty()) << "edge-on: nothing drawn";
            continue;
        }
        // Every cell of the grid, two triangles each, shaded with the grey.
        ASSERT_EQ(r.tris.size(), size_t(4 * 3 * 2)) << c.p;
        for (const auto& t : r.tris)
            for (const auto& v : t.p) EXPECT_EQ(v.color, 0xFF000000u | uint32_t(c.grey) * 0x010101u);
        if (c.p == 0 || c.p == 1) {
            // Flat and whole: every corner where it is in the picture.
            for (const auto& t : r.tris)
                for (const auto& v : t.p) {
                    EXPECT_NEAR(v.x, v.u, 1e-9);
                    EXPECT_NEAR(v.y, v.v, 1e-9);
                    EXPECT_NEAR(v.z, 0, 1e-9);
                }
        }
    }
}

// Projected onto the frame, the picture keeps its orientation in every code: right of a
// point in the picture stays right of it on the frame, below stays below.
TEST(Flip, UprightInEveryCodeAndOnlyInsideTheRectangle) {
    const TRect view{8, 4, 56, 44};
    for (int32_t code = 1; code <= 8; ++code)
        for (bool eased : {false, true})
            for (double p : {0.1, 0.25, 0.45, 0.55, 0.75, 0.9}) {
                SCOPED_TRACE(std::to_string(code) + (eased ? " eased" : "") + " at " + std::to_string(p));
                TOverturnEffect f(code, eased, 0.5);
                f.Init(view, 0, 1000);
                f.SetTargetRect(kView);
                f.SetTime(p * 1000);
                SpaceRaster r(64, 48, 16);
                f.Render(r);
                ASSERT_FALSE(r.tris.empty());
                for (const auto& t : r.tris) {
                    for (const auto& v : t.p) {
                        EXPECT_GE(v.u, view.left);
                        EXPECT_LE(v.u, view.right);
                        EXPECT_GE(v.v, view.top);
                        EXPECT_LE(v.v, view.bottom);
                    }
                    // The screen-space Jacobian of (u, v) -> (x, y) over the triangle.
                    TVec3 s[3];
                    for (int k = 0; k < 3; ++k) s[k] = r.Project(t.p[k].x, t.p[k].y, t.p[k].z);
                    const double du1 = t.p[1].u - t.p[0].u, dv1 = t.p[1].v - t.p[0].v;
                    const double du2 = t.p[2].u - t.p[0].u, dv2 = t.p[2].v - t.p[0].v;
                    const double det = du1 * dv2 - du2 * dv1;
                    const double dx1 = s[1].x - s[0].x, dy1 = s[1].y - s[0].y;
                    const double dx2 = s[2].x - s[0].x, dy2 = s[2].y - s[0].y;
                    const double xu = (dx1 * dv2 - dx2 * dv1) / det, yv = (dy2 * du1 - dy1 * du2) / det;
                    EXPECT_GT(xu, 0) << "x grows with u";
                    EXPECT_GT(yv, 0) << "y grows with v";
                }
            }
}

TEST(Flip, DepthStaysBehindTheEye) {
    // A depth that would bring an edge to the eye and past it.
    for (int32_t code : {5, 6, 7, 8})
        for (double p : {0.2, 0.3, 0.7}) {
            TOverturnEffect f(code, false, 40);
            f.Init(kView, 0, 1000);
            f.SetTargetRect(kView);
            f.SetTime(p * 1000);
            SpaceRaster r(64, 48);
            f.Render(r);
            ASSERT_FALSE(r.tris.empty());
            for (const auto& t : r.tris)
                for (const auto& v : t.p) EXPECT_GE(v.z, -0.9 * 48 - 1e-9) << code << " at " << p;
        }
}

// The swap: phases, sides and order. u = e for the outgoing slide and e - 1 for the
// incoming one; at u = +-1 a slide lies whole behind the other, at +-0.5 beside it.
TEST(Swap, PlacementsAndSides) {
    struct Case {
        TSlideFrom from;
        double u;
        double shift;   // in half slide sizes
        double recede;  // in slide heights (depth 4)
        double turn;    // in units of the angle; sign: the right or bottom edge nearer
    };
    const Case cases[] = {
        {TSlideFrom::kRight, 0, 0, 0, 0},
        {TSlideFrom::kRight, -1, 0, 1, 0},
        {TSlideFrom::kRight, 1, 0, 1, 0},
        // From the right: the incoming slide comes out on the right, the outgoing one goes
        // to the left; each with its outer edge nearer.
        {TSlideFrom::kRight, -0.5, 1, 0.5, 1},
        {TSlideFrom::kRight, 0.5, -1, 0.5, -1},
        {TSlideFrom::kLeft, -0.5, -1, 0.5, -1},
        {TSlideFrom::kLeft, 0.5, 1, 0.5, 1},
        {TSlideFrom::kBottom, -0.5, 1, 0.5, 1},
        {TSlideFrom::kTop, 0.5, 1, 0.5, 1},
        {TSlideFrom::kRight, -0.25, std::sqrt(0.5), (1 - std::sqrt(0.5)) / 2, std::sqrt(0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.from)) + " u " + std::to_string(c.u));
        TTwoSlidesEffect f(c.from, 60, 1, 4);
        f.Init(kView, 0, 1000);
        const TTwoSlidesEffect::TPlacement p = f.Placement(c.u);
        const bool across = c.from == TSlideFrom::kLeft || c.from == TSlideFrom::kRight;
        EXPECT_NEAR(p.shift, c.shift * (across ? 32 : 24), 1e-9);
        EXPECT_NEAR(p.recede, c.recede * 48, 1e-9);
        EXPECT_NEAR(p.turn, c.turn * kPi / 3, 1e-9);
    }
    // The phases follow the eased progress; at half time the two stand side by side.
    TTwoSlidesEffect f(TSlideFrom::kRight, 60, 1, 4);
    f.Init(kView, 0, 1000);
    for (double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        f.SetTime(p * 1000);
        EXPECT_DOUBLE_EQ(f.OutgoingPhase(), TSpaceFilter::Ease(p));
        EXPECT_DOUBLE_EQ(f.IncomingPhase(), TSpaceFilter::Ease(p) - 1);
    }
    f.SetTime(500);
    EXPECT_NEAR(f.Placement(f.OutgoingPhase()).shift, -32, 1e-9);
    EXPECT_NEAR(f.Placement(f.IncomingPhase()).shift, 32, 1e-9);
}

// Which slide a call draws is which call it is, never how many came before: a frame that
// drew only one slide does not exchange them for the rest of the change.
TEST(Swap, EachSlideKeepsItsPlaceWhateverWasDrawnBefore) {
    TTwoSlidesEffect f(TSlideFrom::kRight, 60, 1, 4);
    f.Init(kView, 0, 1000);
    f.SetTargetRect(kView);
    f.SetTime(250);
    auto centre_x = [](const SpaceRaster& r) {
        double s = 0;
        for (const auto& t : r.tris)
            for (const auto& v : t.p) s += v.x;
        return s / double(r.tris.size() * 3);
    };
    SpaceRaster first(64, 48), skipped(64, 48), again(64, 48);
    f.Render(first);
    f.RenderOld(skipped);
    f.Render(skipped);  // a frame in which the old slide's draw was skipped
    f.Render(again);
    EXPECT_GT(centre_x(first), 32) << "the incoming slide on the right";
    EXPECT_DOUBLE_EQ(centre_x(first), centre_x(again));
    SpaceRaster old_slide(64, 48);
    f.RenderOld(old_slide);
    EXPECT_LT(centre_x(old_slide), 32) << "the outgoing slide on the left";
    // Depth: the incoming slide further back before half time, the outgoing one after.
    auto mean_z = [](const SpaceRaster& r) {
        double s = 0;
        for (const auto& t : r.tris)
            for (const auto& v : t.p) s += v.z;
        return s / double(r.tris.size() * 3);
    };
    EXPECT_GT(mean_z(first), mean_z(old_slide));
    f.SetTime(750);
    SpaceRaster in_late(64, 48), out_late(64, 48);
    f.Render(in_late);
    f.RenderOld(out_late);
    EXPECT_LT(mean_z(in_late), mean_z(out_late));
    // A huge angle or depth never brings a vertex to the eye.
    TTwoSlidesEffect wild(TSlideFrom::kTop, 170, 3, -50);
    wild.Init(kView, 0, 1000);
    wild.SetTargetRect(kView);
    for (double p : {0.2, 0.5, 0.8}) {
        wild.SetTime(p * 1000);
        SpaceRaster r(64, 48);
        wild.Render(r);
        wild.RenderOld(r);
        for (const auto& t : r.tris)
            for (const auto& v : t.p) EXPECT_GE(v.z, -0.9 * 48 - 1e-9);
    }
}

}  // namespace
}  // namespace kv
