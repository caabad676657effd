/*
 * Tests TKvlColorGrading, which reads the colour-group keyframes of an evaluated object and picks
 * a grading mode. The mode is none, strips for per-channel filters only, or volumes once a mixing
 * filter such as HSL is present. It also picks wrappers a and b for the surrounding keyframes and
 * a progress t between them. Each test loads an object through SlideFixture, evaluates it at a
 * time and then calls Update. A wrapper holds a keyframe's filter chain, its table and a build
 * count, and Fill hands the tables to a drawer, which makes device copies once until
 * ReleaseDevice.
 */
#include "model/color_grading.h"

#include <gtest/gtest.h>

#include "model/null_drawer.h"
#include "model_test_util.h"

namespace kv {
namespace {

using kvtest::KeyPoint;
using kvtest::SlideFixture;

// Builds an object block for one filter of the given type, with optional key lines.
std::string Filter(const std::string& type, const std::string& lines = {}) {
    return "object Filter:" + type + "\n" + lines + "end\n";
}

// All eight group bits except colour; keyframes with this mask take no part in grading.
constexpr int kAllButColor = 255 & ~(1 << kGroupColor);

// Only the 24 colour bits are compared, not the top byte.
uint32_t Entry(const TGradeTable& t, int n) {
    return t.texels[size_t(n)] & 0xFFFFFF;
}

TEST(ColorGrading, FormTablesAndProgressOfTheColourGroup) {
    struct Case {
        const char* what;
        std::string body;
        double t;
        TColorGradeMode mode;
        double progress;
    };
    const std::string invert = Filter("Invert", "id=i\n");
    const std::string hsl = Filter("HSL", "id=h\nHue=90\n");
    // Progress is the time fraction between the colour keyframes, e.g. 250 between 0 and 1000
    // gives 0.25. When other groups' keyframes sit in between, only 400 and 1200 count, so 800
    // gives (800-400)/(1200-400) = 0.5.
    const Case cases[] = {
        {"no filters: no grading", KeyPoint(0, "") + KeyPoint(1000, ""), 500, kGradeNone, 0},
        {"per-channel filters: strips, halfway", KeyPoint(0, invert) + KeyPoint(1000, ""), 500, kGradeStrips, 0.5},
        {"a mixing filter on either side: volumes", KeyPoint(0, invert) + KeyPoint(1000, hsl), 250, kGradeVolume,
         0.25},
        {"before the first keyframe: t 0", KeyPoint(500, invert) + KeyPoint(1000, ""), 100, kGradeStrips, 0},
        {"after the last keyframe both tables are its own", KeyPoint(0, "") + KeyPoint(1000, invert), 2000,
         kGradeStrips, 0.5},
        {"keyframes without the colour group leave grading off",
         KeyPoint(0, invert, {}, kAllButColor) + KeyPoint(1000, invert, {}, kAllButColor), 500, kGradeNone, 0},
        {"a colour keyframe between keyframes of other groups",
         KeyPoint(0, invert, {}, kAllButColor) + KeyPoint(400, invert) + KeyPoint(1000, "", {}, kAllButColor) +
             KeyPoint(1200, ""),
         800, kGradeStrips, 0.5},
        {"disabled filters count for nothing", KeyPoint(0, Filter("HSL", "Hue=9\nDisable=1\n")) + KeyPoint(1000, ""),
         500, kGradeNone, 0},
    };
    for (const Case& c : cases) {
        SlideFixture f;
        TKvlObjectProps* p = f.Load("Image", c.body, {3000, 0, 0});
        ASSERT_TRUE(p) << c.what;
        p->Evaluate(false, c.t);
        TKvlColorGrading g;
        g.Update(*p);
        EXPECT_EQ(g.State().mode, c.mode) << c.what;
        // Progress is only meaningful, and only checked, when a mode is active.
        if (c.mode != kGradeNone) {
            EXPECT_NEAR(g.State().t, c.progress, 1e-9) << c.what;
        }
    }
}

// Invert maps entry 0 to white and entry 200 (0xC8) to 255-200 = 55 (0x37) in each channel of a
// 256-texel strip. The keyframe without filters gets the identity strip.
TEST(ColorGrading, TablesOfTheTwoKeyframes) {
    SlideFixture f;
    TKvlObjectProps* p =
        f.Load("Image", KeyPoint(0, Filter("Invert", "id=i\n")) + KeyPoint(1000, ""), {3000, 0, 0});
    p->Evaluate(false, 500);
    TKvlColorGrading g;
    g.Update(*p);
    ASSERT_EQ(g.State().mode, kGradeStrips);
    const TColorGradeWrapper& a = g.Wrappers()[size_t(g.State().a)];
    const TColorGradeWrapper& b = g.Wrappers()[size_t(g.State().b)];
    ASSERT_EQ(a.table.texels.size(), 256u);
    EXPECT_EQ(Entry(a.table, 0), 0xFFFFFFu);
    EXPECT_EQ(Entry(a.table, 200), 0x373737u);
    EXPECT_EQ(b.table.texels, IdentityGradeTable(TGradeForm::Strip).texels);
    EXPECT_EQ(TKvlColorGrading::FilterTypes(a.chain.get()), std::vector<std::string>{"Invert"});
}

// $rev marks a filter's revision, and a wrapper's table is rebuilt only when that changes or when
// the set of active filters changes.
TEST(ColorGrading, TablesAreRebuiltOnlyWhenMarked) {
    SlideFixture f;
    const auto body = [](const std::string& rev, const std::string& hsl_lines) {
        return KeyPoint(0, Filter("Levels", "id=l\n$rev=" + rev + "\nMin=10\n") +
                               Filter("HSL", "id=h\n$rev=1\nHue=20\n" + hsl_lines)) +
               KeyPoint(1000, "");
    };
    TKvlObjectProps* p = f.Load("Image", body("1", ""), {3000, 0, 0});
    TKvlColorGrading g;
    p->Evaluate(false, 500);
    g.Update(*p);
    ASSERT_EQ(g.State().mode, kGradeVolume);
    // key indexes the first keyframe's wrapper, which stays in place across updates so its build
    // count keeps accumulating.
    const int key = g.State().a;
    EXPECT_EQ(g.Wrappers()[size_t(key)].builds, 1);
    EXPECT_EQ(TKvlColorGrading::FilterTypes(g.Wrappers()[size_t(key)].chain.get()),
              (std::vector<std::string>{"Levels", "HSL"}));

    // Other frames, and a reload of the same filters: the table stays.
    p->Evaluate(false, 600);
    g.Update(*p);
    f.Load("Image", body("1", ""), {3000, 0, 0});
    p->Evaluate(false, 700);
    g.Update(*p);
    EXPECT_EQ(g.Wrappers()[size_t(key)].builds, 1);

    // A new revision: rebuilt.
    f.Load("Image", body("2", ""), {3000, 0, 0});
    p->Evaluate(false, 700);
    g.Update(*p);
    EXPECT_EQ(g.Wrappers()[size_t(key)].builds, 2);

    // Disabling the only mixing filter switches to strips.
    f.Load("Image", body("2", "Disable=1\n"), {3000, 0, 0});
    p->Evaluate(false, 700);
    g.Update(*p);
    EXPECT_EQ(g.State().mode, kGradeStrips);
    EXPECT_EQ(g.Wrappers()[size_t(key)].builds, 3);
    EXPECT_EQ(Entry(g.Wrappers()[size_t(key)].table, 10), 0u);
}

// The drawer's copies of the tables are made once and again after they were released.
TEST(ColorGrading, DrawRecordsCarryTheDrawersTables) {
    struct Token : TRefObject {};
    struct CountingDrawer : TNullDrawer {
        int made = 0;
        // Counts creations and returns a handle whose table pointer is only the address of a fresh
        // token, so each creation yields a distinct pointer.
        TGradeTableHandle CreateGradeTable(const TGradeTable& table) override {
            ++made;
            auto owner = MakeRef<Token>();
            TGradeTableHandle h;
            h.table = reinterpret_cast<TColorGradeTable*>(owner.get());
            h.owner = std::move(owner);
            EXPECT_FALSE(table.Empty());
            return h;
        }
    };
    SlideFixture f;
    TKvlObjectProps* p =
        f.Load("Image", KeyPoint(0, Filter("Invert")) + KeyPoint(1000, Filter("Levels", "Max=10\n")), {3000, 0, 0});
    p->Evaluate(false, 500);
    TKvlColorGrading g;
    g.Update(*p);
    CountingDrawer drawer;
    TImageDrawParams params;
    g.Fill(drawer, params);
    EXPECT_EQ(params.grade_mode, kGradeStrips);
    EXPECT_NE(params.grade_a, nullptr);
    EXPECT_NE(params.grade_b, nullptr);
    EXPECT_NE(params.grade_a, params.grade_b);
    EXPECT_DOUBLE_EQ(params.grade_t, 0.5);
    // The second Fill reuses the existing copies, so made stays at 2.
    g.Fill(drawer, params);
    EXPECT_EQ(drawer.made, 2);
    // After ReleaseDevice the next Fill must create both copies again.
    g.ReleaseDevice();
    g.Fill(drawer, params);
    EXPECT_EQ(drawer.made, 4);
}

// Frames drawn from their planes start from the video table, always in volumes.
TEST(ColorGrading, VideoFramesGradeTheVideoTable) {
    SlideFixture f;
    TKvlObjectProps* p = f.Load("Video", KeyPoint(0, "") + KeyPoint(1000, Filter("Invert")), {3000, 0, 0});
    ASSERT_TRUE(p);
    p->Evaluate(false, 500);
    TKvlColorGrading g;
    // Passing true grades frames drawn from their planes, so table a is the video table and the
    // mode is volumes.
    g.Update(*p, true);
    ASSERT_EQ(g.State().mode, kGradeVolume);
    const TGradeTable video = VideoGradeTable();
    EXPECT_EQ(g.Wrappers()[size_t(g.State().a)].table.texels, video.texels);
    const TGradeTable& b = g.Wrappers()[size_t(g.State().b)].table;
    ASSERT_EQ(b.texels.size(), video.texels.size());
    // Invert flips every colour bit of the video table's entry.
    EXPECT_EQ(b.texels[1000] & 0xFFFFFF, ~video.texels[1000] & 0xFFFFFF);
    // The same object drawn from a picture: strips again, rebuilt.
    g.Update(*p, false);
    EXPECT_EQ(g.State().mode, kGradeStrips);
    EXPECT_EQ(g.Wrappers()[size_t(g.State().a)].table.texels, IdentityGradeTable(TGradeForm::Strip).texels);

    // Without colour keyframes the drawer's own video table serves.
    TKvlObjectProps* plain = f.Load("Video", KeyPoint(0, "", {}, kAllButColor), {3000, 0, 0});
    plain->Evaluate(false, 500);
    TKvlColorGrading none;
    none.Update(*plain, true);
    EXPECT_EQ(none.State().mode, kGradeNone);
}

}  // namespace
}  // namespace kv
