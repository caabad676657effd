/*
 * Checks how Mod objects inside keyframes reshape an object's values: which destinations are
 * accepted, what names an expression can read, how progress and values are scaled, how chains and
 * disabled modifiers behave, and which modifiers are dropped with a log line. Each case loads one
 * image through SlideFixture, evaluates it at a time and reads one property back in stored units.
 */
#include "model/object_mod.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/log.h"
#include "model/spline_graph.h"
#include "model_test_util.h"

namespace kv {
namespace {

using kvtest::KeyPoint;
using kvtest::Mod;
using kvtest::SlideFixture;

// Keyframes at 0 and 1000 (visible 2000): opacity 0 -> 100, Pos.X 0 -> 40 (percent),
// angle 0 -> 180, plus the modifiers of the first keyframe.
TKvlObjectProps* Load(SlideFixture& f, const std::string& mods) {
    // Keyframes at 0 and 1000 with a visible time of 2000; at 500 the values are halfway: opacity
    // 50, Pos.X 20, angle 90.
    return f.Load("Image",
                  KeyPoint(0, "Opacity=0\nPosition=0,0\nAngle=0\n" + mods) +
                      KeyPoint(1000, "Opacity=100\nPosition=40,0\nAngle=180\n"),
                  {2000, 0, 0});
}

TEST(ObjectMod, ReshapeValuesAndProgress) {
    struct Case {
        const char* what;
        std::string mods;
        double t;
        int prop;
        double expected;
    };
    // The expected eased opacity at 250 ms, where T is 0.25.
    const double eased = QSplineGraph(0.25, 0.42, 0, 0.58, 1) * 100;
    const Case cases[] = {
        {"a property modifier sees fractions and writes stored units", Mod("Pos.X", "value + 0.1"), 500,
         kPropPosX, 30},
        {"angles are turns", Mod("Angle", "value + 0.25"), 500, kPropAngle, 180},
        {"a group modifier replaces the progress", Mod("Opacity.T", "T * T"), 500, kPropOpacity, 25},
        {"the group's progress reaches the properties of the group only", Mod("Opacity.T", "0"), 500,
         kPropPosX, 20},
        {"an easing curve", Mod("Opacity.t", "QSplineGraph(T, 0.42, 0, 0.58, 1)"), 250, kPropOpacity, eased},
        {"a chain applies in file order", Mod("Opacity", "value * 2") + Mod("Opacity", "value + 0.1"), 250,
         kPropOpacity, 60},
        {"a disabled modifier is skipped",
         Mod("Opacity", "value * 2", "Disable=1\n") + Mod("Opacity", "value + 0.1"), 250, kPropOpacity, 35},
        {"T of a property modifier is its group's progress", Mod("Pos.X", "T"), 250, kPropPosX, 25},
        {"other properties read as fractions", Mod("Pos.Y", "Opacity"), 250, kPropPosY, 25},
        {"another group's progress", Mod("Pos.Y", "Opacity.T * 2"), 250, kPropPosY, 50},
        {"own keys are numbers", Mod("Opacity", "amp * 2", "amp=0.3\n"), 250, kPropOpacity, 60},
        {"declared parameters: the value under the id",
         Mod("Opacity", "Amount", "pcount=1\npinfo0=name:Amount;id:am;type:1;range:0,1,0.7\nam=0.2\n"), 250,
         kPropOpacity, 20},
        {"declared parameters: the default without a value",
         Mod("Opacity", "Amount", "pcount=1\npinfo1=name:Amount;id:am;type:1;range:0,1,0.7\n"), 250,
         kPropOpacity, 70},
        {"a failed evaluation gives 0", Mod("Opacity", "1/(value-value) + 1"), 250, kPropOpacity, 0},
        {"a non-finite progress gives 0", Mod("Opacity.T", "Sqrt(T - 2)"), 500, kPropOpacity, 0},
        {"results beyond the float range are clamped", Mod("Opacity", "1e300"), 250, kPropOpacity,
         3.4028235e38},
        {"modifiers that read each other finish with finite values",
         Mod("Pos.X", "Pos.Y + 1") + Mod("Pos.Y", "Pos.X + 1"), 500, kPropPosY, 200},
        {"the modifier of the previous keyframe only: after the last keyframe none", Mod("Opacity", "0.5"),
         1500, kPropOpacity, 100},
    };
    for (const Case& c : cases) {
        SlideFixture f;
        TKvlObjectProps* p = Load(f, c.mods);
        ASSERT_TRUE(p) << c.what;
        p->Evaluate(false, c.t);
        // The tolerance grows with the expected value, so the clamped float maximum still
        // compares.
        EXPECT_NEAR(p->Value(c.prop), c.expected, std::fabs(c.expected) * 1e-6 + 1e-3) << c.what;
    }
}

TEST(ObjectMod, OneKeyframeRunsToTheVisibleEnd) {
    SlideFixture f;
    TKvlObjectProps* p =
        f.Load("Image", KeyPoint(1000, "Opacity=50\n" + Mod("Opacity", "value * (1 - T)")), {3000, 0, 0});
    // T runs from the keyframe at 1000 to the visible end at 3000: at 2000 it is 0.5, giving 50 *
    // 0.5 = 25.
    const std::pair<double, double> samples[] = {{0, 50}, {1000, 50}, {2000, 25}, {3000, 0}, {9000, 0}};
    for (auto [t, expected] : samples) {
        p->Evaluate(false, t);
        EXPECT_NEAR(p->Value(kPropOpacity), expected, 1e-4) << t;
    }
    // A keyframe at the visible end has no span to run through.
    SlideFixture g;
    p = g.Load("Image", KeyPoint(3000, "Opacity=50\n" + Mod("Opacity", "value + T")), {3000, 0, 0});
    p->Evaluate(false, 3000);
    // Opacity 0.5 plus T still stores as 50, so T is 0 here.
    EXPECT_NEAR(p->Value(kPropOpacity), 50, 1e-4);
}

TEST(ObjectMod, DiscardedModifiers) {
    std::vector<std::string> lines;
    TLog* log = new TLog();
    // Each log line is collected so that the count can be checked.
    log->SetOutput([&](const std::string& line) { lines.push_back(line); });
    SetCurrentLog(log);  // takes the reference
    // Each of these modifiers is discarded, leaving the plain interpolated opacity of 25 at 250.
    const std::pair<const char*, std::string> cases[] = {
        {"empty dst", Mod("", "1")},
        {"empty fn", Mod("Opacity", "  ")},
        {"unknown dst", Mod("Pos.W", "1")},
        {"group without .T", Mod("Pos", "1")},
        {"unknown group", Mod("Shape.T", "1")},
        {"fn over 256 characters", Mod("Opacity", "1" + std::string(256, '+') + "1")},
        {"unknown name", Mod("Opacity", "value + nothing")},
        {"compile error", Mod("Opacity", "(value")},
        {"non-numeric key", Mod("Opacity", "fn")},
        {"10 000 parentheses", Mod("Opacity", std::string(10000, '(') + "1" + std::string(10000, ')'))},
    };
    for (const auto& [what, mod] : cases) {
        SlideFixture f;
        TKvlObjectProps* p = Load(f, mod);
        ASSERT_TRUE(p) << what;
        EXPECT_FALSE(p->KeyFrames()[0]->HasMods()) << what;
        p->Evaluate(false, 250);
        EXPECT_NEAR(p->Value(kPropOpacity), 25, 1e-4) << what;
    }
    // Detaches the log before lines goes out of scope.
    SetCurrentLog(nullptr);
    // At least one log line for each discarded modifier.
    EXPECT_GE(lines.size(), std::size(cases));
    // Exactly 256 characters is allowed.
    SlideFixture f;
    // The length limit is inclusive: 5 characters plus 251 spaces is accepted.
    std::string fn = "value" + std::string(251, ' ');
    ASSERT_EQ(fn.size(), 256u);
    EXPECT_TRUE(Load(f, Mod("Opacity", fn))->KeyFrames()[0]->HasMods());
}

TEST(ObjectMod, DestinationsAndParameters) {
    SlideFixture f;
    // A property destination, a group destination and a modifier with its own id.
    TKvlObjectProps* p = Load(f, Mod("frame.s", "1") + Mod("Color.T", "1") + Mod("Angle.X", "1", "id=m3\n"));
    const auto& mods = p->KeyFrames()[0]->Mods();
    ASSERT_EQ(mods.size(), 3u);
    EXPECT_FALSE(mods[0]->OnGroup());
    EXPECT_EQ(mods[0]->Target(), kPropFrameS);
    EXPECT_EQ(mods[0]->Group(), kGroupFrame);
    EXPECT_TRUE(mods[1]->OnGroup());
    EXPECT_EQ(mods[1]->Target(), kGroupColor);
    EXPECT_EQ(mods[2]->Id(), "m3");
    // Lookups by property and by group return the matching modifier.
    EXPECT_EQ(p->KeyFrames()[0]->PropMods(kPropFrameS), mods[0].get());
    EXPECT_EQ(p->KeyFrames()[0]->GroupMods(kGroupColor), mods[1].get());

    // Spaces around a field's name and value are trimmed; the unknown field and the field without
    // a colon are skipped.
    TKvlModParam param = ParseKvlModParam(" name : Amp ;id:amp;type:1;range:0,10,5;extra:x;broken");
    EXPECT_EQ(param.name, "Amp");
    EXPECT_EQ(param.id, "amp");
    EXPECT_EQ(param.type, 1);
    EXPECT_EQ(param.min, 0);
    EXPECT_EQ(param.max, 10);
    EXPECT_EQ(param.def, 5);
}

}  // namespace
}  // namespace kv
