// The page curl on the processor: the roll's mapping across its axis, its strips, the
// directions the factory reads from the description's bits, and where the roll line
// stands over the change.
#include "effects/roll_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "config/ini.h"
#include "effects/effect_factory.h"
#include "effects/effect_manager.h"
#include "support/space_raster.h"

namespace kv {
namespace {

using kvtest::SpaceRaster;

constexpr double kPi = std::numbers::pi;
const TRect kView{0, 0, 64, 48};

TRef<TRollEffect2> CurlOf(const std::string& lines, const TRect& view = kView) {
    TRef<TIniFile> doc = MakeRef<TIniFile>();
    doc->LoadFromUtf8("[Slide1]\r\nobject TheEffect: AnEffect\r\n" + lines + "end\r\n");
    TRef<TKVLEffectManager> manager = MakeRef<TKVLEffectManager>(doc);
    TRef<TKvlEffect> e = TKvlEffect::Create(manager->GetSlideEffect(0));
    if (!e) return nullptr;
    TRef<TDrawFilter> f = CreateDrawFilter(view, *e, 1000, e->Smoothing());
    f->SetTargetRect(view);
    return TRef<TRollEffect2>::Share(dynamic_cast<TRollEffect2*>(f.get()));
}

TEST(Roller, MappingAcrossTheAxis) {
    struct Case {
        bool pipe;
        double c;                    // in radii
        double along, depth, angle;  // in radii
    };
    const double s = std::sin(1.0), co = std::cos(1.0);
    const Case cases[] = {
        // Not rolled.
        {false, -3, -3, 0, 0},
        {true, 0, 0, 0, 0},
        // On the cylinder: r sin(phi) past the line, lifted by r (1 - cos(phi)).
        {false, 1, s, -(1 - co), 1},
        {false, kPi / 2, 1, -1, kPi / 2},
        {false, kPi, 0, -2, kPi},
        // Past a half turn the page lies flat, back up, going back over the slide.
        {false, kPi + 2, -2, -2, kPi},
        // A tube: on round to three quarters, the rest wound in at the back of it.
        {true, kPi + 1, -std::sin(1.0), -(1 + std::cos(1.0)), kPi + 1},
        {true, 1.5 * kPi, -1, -1, 1.5 * kPi},
        {true, 1.5 * kPi + 4, -1, -1, 1.5 * kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.c) + (c.pipe ? " pipe" : ""));
        const TRoller3 roller(20, c.pipe);
        const TRoller3::TRolled m = roller.Map(c.c * 20);
        EXPECT_NEAR(m.along, c.along * 20, 1e-9);
        EXPECT_NEAR(m.depth, c.depth * 20, 1e-9);
        EXPECT_NEAR(m.angle, c.angle, 1e-9);
    }
}

TEST(Roller, StripsAndRadius) {
    struct Case {
        int32_t r;
        double strip;
    };
    const Case cases[] = {{2, 3}, {29, 3}, {40, 4}, {99, 9}, {100, 8}, {500, 8}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TRoller3(c.r, false).CylinderStrip(), c.strip) << c.r;
    EXPECT_EQ(TRoller3(0, true).Radius(), 2) << "at least 2";
    // Cuts: 50 px strips off the cylinder, narrow ones on it, every one in order.
    const TRoller3 roller(40, false);
    const std::vector<double> cuts = roller.Cuts(-120, 260);
    ASSERT_GE(cuts.size(), 2u);
    EXPECT_DOUBLE_EQ(cuts.front(), -120);
    EXPECT_DOUBLE_EQ(cuts.back(), 260);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double mid = (cuts[i] + cuts[i + 1]) / 2, w = cuts[i + 1] - cuts[i];
        EXPECT_GT(w, 0);
        const bool on = mid > 0 && mid < kPi * 40;
        EXPECT_LE(w, on ? 4 + 1e-9 : 50 + 1e-9) << mid;
    }
    EXPECT_NE(std::find(cuts.begin(), cuts.end(), 0.0), cuts.end()) << "a cut at the line";
    EXPECT_NE(std::find(cuts.begin(), cuts.end(), kPi * 40), cuts.end()) << "a cut where the cylinder ends";
}

// "direction" bits row by row: 128 top-left, 64 top, 32 top-right, 16 left, 8 right,
// 4 bottom-left, 2 bottom, 1 bottom-right; action 01 unrolls.
TEST(RollEffect, DirectionsFromTheDescription) {
    struct Case {
        const char* action;
        int bits;
        int32_t kind, code;
        double dx, dy;
    };
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {"10", 8, 14, 1, 1, 0},
        {"10", 2, 14, 2, 0, 1},
        {"10", 16, 14, 3, -1, 0},
        {"10", 64, 14, 4, 0, -1},
        {"10", 1, 15, 1, h, h},
        {"10", 4, 15, 2, -h, h},
        {"10", 128, 15, 3, -h, -h},
        {"10", 32, 15, 4, h, -h},
        // Unrolling: the same side, the codes above 4 point the other way.
        {"01", 8, 14, 5, -1, 0},
        {"01", 2, 14, 6, 0, -1},
        {"01", 16, 14, 7, 1, 0},
        {"01", 64, 14, 8, 0, 1},
        {"01", 1, 15, 5, -h, -h},
        {"01", 128, 15, 7, h, h},
        // The first flag in the table decides.
        {"11", 8 + 2, 14, 1, 1, 0},
        {"10", 64 + 1, 15, 4, h, -h},
    };
    for (const Case& c : cases) {
        const std::string lines = std::string("ref=curling\r\naction=") + c.action +
                                  "\r\ndirection=" + std::to_string(c.bits) + "\r\n";
        SCOPED_TRACE(lines);
        TRef<TRollEffect2> f = CurlOf(lines);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Setup().kind, c.kind);
        EXPECT_EQ(f->Setup().code, c.code);
        EXPECT_NEAR(f->Direction().x, c.dx, 1e-12);
        EXPECT_NEAR(f->Direction().y, c.dy, 1e-12);
        // The roll draws the outgoing page over the incoming slide; the unroll the other
        // way round.
        EXPECT_EQ(f->Reverse(), c.code <= 4);
        EXPECT_EQ(f->Unrolling(), c.code > 4);
    }
    // Options: radius a share of the width, cut to the diagonal; pipe only when 1.
    TRef<TRollEffect2> f = CurlOf("ref=curling\r\naction=10\r\ndirection=8\r\nradius=0.1\r\npipe=0\r\n");
    EXPECT_EQ(f->Setup().radius, 6);
    EXPECT_FALSE(f->Setup().pipe);
    EXPECT_TRUE(CurlOf("ref=curling\r\naction=10\r\ndirection=8\r\n")->Setup().pipe) << "pipe by default";
    EXPECT_FALSE(CurlOf("ref=curling\r\naction=10\r\ndirection=8\r\npipe=2\r\n")->Setup().pipe);
    EXPECT_EQ(CurlOf("ref=curling\r\naction=10\r\ndirection=8\r\nradius=1000\r\n")->Roller().Radius(), 80);
    EXPECT_EQ(CurlOf("ref=curling\r\naction=10\r\ndirection=8\r\nradius=nan\r\n")->Roller().Radius(), 2);
    TRef<TRollEffect2> colour =
        CurlOf("ref=curling\r\naction=10\r\ndirection=8\r\nusecolor=1\r\ncolor=#FF8000\r\nusevolume=1\r\n");
    EXPECT_TRUE(colour->Setup().use_color);
    EXPECT_EQ(colour->Setup().color, 0xFF8000u);
    EXPECT_TRUE(colour->Setup().use_volume);
    EXPECT_DOUBLE_EQ(colour->Setup().volume, 0.125);
}

// Where everything lands on the frame, seen from the eye.
struct Seen {
    double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    int moved = 0;
};
Seen Look(const SpaceRaster& r) {
    Seen s;
    for (const auto& t : r.tris)
        for (const auto& v : t.p) {
            const TVec3 p = r.Project(v.x, v.y, v.z);
            s.min_x = std::min(s.min_x, p.x), s.max_x = std::max(s.max_x, p.x);
            s.min_y = std::min(s.min_y, p.y), s.max_y = std::max(s.max_y, p.y);
            s.moved += std::fabs(v.x - v.u) > 1e-6 || std::fabs(v.y - v.v) > 1e-6 || std::fabs(v.z) > 1e-6;
        }
    return s;
}

TEST(RollEffect, TheLineRunsFromTheStartToARadiusBeyondTheOtherSide) {
    for (const char* action : {"10", "01"})
        for (int bits : {8, 2, 16, 64, 1, 4, 128, 32})
            for (const char* pipe : {"0", "1"}) {
                const std::string lines = std::string("ref=curling\r\naction=") + action +
                                          "\r\ndirection=" + std::to_string(bits) +
                                          "\r\nradius=0.1\r\npipe=" + pipe + "\r\n";
                SCOPED_TRACE(lines);
                TRef<TRollEffect2> f = CurlOf(lines);
                ASSERT_TRUE(f);
                // The page that goes through the filter: whole at the start of a roll and
                // at the end of an unroll; gone at the other end.
                const double whole = f->Unrolling() ? 1 : 0;
                f->SetTime(whole * 1000);
                SpaceRaster a(64, 48, 16);
                f->Render(a);
                const Seen flat = Look(a);
                EXPECT_EQ(flat.moved, 0) << "nothing rolled";
                EXPECT_NEAR(flat.min_x, 0, 1e-9);
                EXPECT_NEAR(flat.max_x, 64, 1e-9);
                f->SetTime((1 - whole) * 1000);
                SpaceRaster b(64, 48, 16);
                f->Render(b);
                // Nothing of the page over the frame any more: all of it, as seen, lies
                // beyond the side the line left last.
                const TVec3 n = f->Direction();
                double lo = INFINITY;
                for (double x : {0.0, 64.0})
                    for (double y : {0.0, 48.0}) lo = std::min(lo, x * n.x + y * n.y);
                for (const auto& t : b.tris)
                    for (const auto& v : t.p) {
                        const TVec3 p = b.Project(v.x, v.y, v.z);
                        EXPECT_LE(p.x * n.x + p.y * n.y, lo + 1e-6);
                    }
                // Half way some of it is rolled and some not.
                f->SetTime(500);
                SpaceRaster m(64, 48, 16);
                f->Render(m);
                const Seen half = Look(m);
                EXPECT_GT(half.moved, 0);
                EXPECT_LT(size_t(half.moved), m.tris.size() * 3);
                EXPECT_GT(f->StripCount(), 0);
            }
}

// The page untouched by the roll and the part folded flat over it lie each in one plane:
// they go as one piece each, and the untouched piece covers all of the untouched page.
TEST(RollEffect, EachFlatPartIsOnePiece) {
    for (int bits : {8, 2, 16, 64, 1, 4, 128, 32}) {
        const std::string lines =
            "ref=curling\r\naction=10\r\ndirection=" + std::to_string(bits) + "\r\nradius=0.1\r\npipe=0\r\n";
        SCOPED_TRACE(lines);
        TRef<TRollEffect2> f = CurlOf(lines);
        ASSERT_TRUE(f);
        f->SetTime(500);
        SpaceRaster s(64, 48);
        f->Render(s);
        const TVec3 n = f->Direction();
        const double line = f->LinePosition(0.5), on = kPi * f->Roller().Radius();
        int untouched = 0, folded = 0;
        double area = 0;
        for (const auto& t : s.tris) {
            bool all_untouched = true, all_folded = true;
            for (const auto& v : t.p) {
                const double c = v.u * n.x + v.v * n.y - line;
                all_untouched = all_untouched && c <= 1e-9;
                all_folded = all_folded && c >= on - 1e-9;
            }
            untouched += all_untouched, folded += all_folded;
            if (all_untouched)
                area += std::fabs((t.p[1].u - t.p[0].u) * (t.p[2].v - t.p[0].v) -
                                  (t.p[2].u - t.p[0].u) * (t.p[1].v - t.p[0].v)) / 2;
        }
        // A rectangle cut by a line or two: at most six corners, four triangles.
        EXPECT_GE(untouched, 1);
        EXPECT_LE(untouched, 4);
        EXPECT_GE(folded, 1) << "half way the fold lies flat";
        EXPECT_LE(folded, 4);
        // The untouched page's area, counted on a fine grid.
        double want = 0;
        for (double y = 0.125; y < 48; y += 0.25)
            for (double x = 0.125; x < 64; x += 0.25) want += (x * n.x + y * n.y <= line) / 16.0;
        EXPECT_NEAR(area, want, 64 * 0.25);
    }
}

// The part of the frame the page still covers untouched, in whole pixels: a strip across
// the rectangle on the side the roll has not reached.
TEST(RollEffect, CoveredRectIsWhereThePageIsUntouched) {
    struct Case {
        const char* action;
        int bits;
        double p;
        TRect want;
    };
    // 64 x 48, radius 6.
    const Case cases[] = {
        {"10", 8, 0, {0, 0, 64, 48}},        // nothing rolled yet
        {"10", 8, 0.25, {0, 0, 46, 48}},     // line at 64 - 70 p = 46.5
        {"10", 2, 0.5, {0, 0, 64, 21}},      // from the bottom: line at 48 - 54 p
        {"10", 16, 0.25, {18, 0, 64, 48}},   // from the left: line at 70 p = 17.5
        {"10", 64, 0.5, {0, 27, 64, 48}},    // from the top: line at 54 p = 27
        {"10", 8, 0.95, {}},                 // the line past the left edge
        {"01", 8, 0.75, {18, 0, 64, 48}},    // laid down from the right: 70 (1 - p) left open
        {"01", 8, 1, {0, 0, 64, 48}},
        {"01", 8, 0, {}},
        {"10", 1, 0.5, {0, 0, 3, 48}},       // from the bottom-right corner: x + y <= 51.76
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.bits) + " at " + std::to_string(c.p));
        TRef<TRollEffect2> f = CurlOf(std::string("ref=curling\r\naction=") + c.action +
                                      "\r\ndirection=" + std::to_string(c.bits) + "\r\nradius=0.1\r\n");
        ASSERT_TRUE(f);
        f->SetTime(c.p * 1000);
        const TRect got = f->CoveredRect();
        if (c.want.IsEmpty())
            EXPECT_TRUE(got.IsEmpty());
        else
            EXPECT_EQ(got, c.want) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
    // Every corner: whatever it gives lies wholly on the untouched side of the line.
    for (const char* action : {"10", "01"})
        for (int bits : {1, 4, 128, 32})
            for (double p : {0.1, 0.3, 0.5, 0.7, 0.9}) {
                TRef<TRollEffect2> f = CurlOf(std::string("ref=curling\r\naction=") + action +
                                              "\r\ndirection=" + std::to_string(bits) + "\r\nradius=0.1\r\n");
                f->SetTime(p * 1000);
                const TRect got = f->CoveredRect();
                const TVec3 n = f->Direction();
                const double line = f->LinePosition(p);
                if (got.IsEmpty()) continue;
                for (int x : {got.left, got.right})
                    for (int y : {got.top, got.bottom}) {
                        EXPECT_LE(x * n.x + y * n.y, line + 1e-9) << bits << " at " << p;
                    }
                EXPECT_TRUE(got.left >= 0 && got.top >= 0 && got.right <= 64 && got.bottom <= 48);
            }
}

// From the right edge at a quarter, flat mode: the unrolled part where it was, the fold
// back over it beyond the cylinder, back up and coloured when asked; nearer parts later.
TEST(RollEffect, FromTheRightEdge) {
    TRef<TRollEffect2> f = CurlOf(
        "ref=curling\r\naction=10\r\ndirection=8\r\nradius=0.1\r\npipe=0\r\nusecolor=1\r\ncolor=#FF0000\r\n"
        "usevolume=1\r\n3dvolume=0.5\r\n");
    ASSERT_TRUE(f);
    const double r = 6;
    EXPECT_DOUBLE_EQ(f->LinePosition(0), 64);
    EXPECT_DOUBLE_EQ(f->LinePosition(1), -r);
    f->SetTime(250);
    const double line = f->LinePosition(0.25);
    EXPECT_DOUBLE_EQ(line, 64 - 0.25 * (64 + r));
    SpaceRaster s(64, 48);
    f->Render(s);
    double last_depth = INFINITY;
    bool saw_back = false, saw_front_roll = false;
    for (const auto& t : s.tris) {
        // The farthest corner of each triangle: bands of the roll do not share depths.
        double depth = -INFINITY;
        for (const auto& v : t.p) {
            depth = std::max(depth, v.z);
            const double c = v.u - line;
            if (c <= 1e-9) {
                EXPECT_NEAR(v.x, v.u, 1e-9);
                EXPECT_NEAR(v.z, 0, 1e-9);
            } else if (c >= kPi * r) {
                // Folded back flat: mirrored about the line, 2r up.
                EXPECT_NEAR(v.x, line - (c - kPi * r), 1e-9);
                EXPECT_NEAR(v.z, -2 * r, 1e-9);
            }
            EXPECT_DOUBLE_EQ(v.y, v.v);
        }
        // Drawn far to near.
        EXPECT_LE(depth, last_depth + 1e-6);
        last_depth = std::min(last_depth, depth);
        const bool back = !t.p[0].textured;
        if (back) {
            saw_back = true;
            EXPECT_EQ(t.p[0].color & 0xFFFF, 0u) << "red, shaded";
            EXPECT_GT((t.p[0].color >> 16) & 255, 100u);
        } else if (t.p[0].u - line > 0.5) {
            saw_front_roll = true;
        }
    }
    EXPECT_TRUE(saw_back);
    EXPECT_TRUE(saw_front_roll) << "the rising part of the cylinder shows its face";
    // The shade follows the slope: flat 255, steepest 255 x (1 - 0.5).
    EXPECT_EQ(f->Shade(0), 255);
    EXPECT_EQ(f->Shade(kPi / 2), 128);
}

}  // namespace
}  // namespace kv
