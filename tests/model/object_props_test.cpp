/*
 * Tests the per-object animation state. Each test loads one object's section through SlideFixture,
 * calls Evaluate for a time, and only then reads Value, GroupState or Progress. The checks cover
 * interpolation between the keyframes around t, groups limited by object kind, zoom-corrected
 * frame offsets, keyframe times that move when anchor durations change, time scaling, life span,
 * and children kept across a reload. Further tests check the property table's self-check and that
 * hostile sizes and numbers still load and give finite values.
 */
#include "model/object_props.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "model_test_util.h"

namespace kv {
namespace {

using kvtest::KeyPoint;
using kvtest::Mod;
using kvtest::SlideFixture;

// One probe: evaluate at time t in ms, then expect property prop to be within 1e-3 of expected.
struct Sample {
    double t;
    int prop;
    double expected;
};

// A null p fails the ASSERT, which returns from this void helper, so no sample of that case runs;
// what labels every failure message.
void ExpectSamples(TKvlObjectProps* p, std::initializer_list<Sample> samples, const char* what) {
    ASSERT_TRUE(p) << what;
    for (const Sample& s : samples) {
        // Each sample evaluates afresh at its own time before reading, so the samples of a case
        // may come in any time order.
        p->Evaluate(false, s.t);
        EXPECT_NEAR(p->Value(s.prop), s.expected, 1e-3) << what << " at t=" << s.t << " prop " << s.prop;
    }
}

// Interpolation and keyframe search, each case a slide of visible duration 3000 ms.
TEST(ObjectProps, InterpolatesBetweenTheKeyframesAroundT) {
    // One slide body and its probes; what names the case in failure output.
    struct Case {
        const char* what;
        std::string body;
        std::initializer_list<Sample> samples;
    };
    // Worked numbers: linear opacity 0 to 100 over 0..1000 gives 25 at 250; Position x -10 to 10
    // gives 0 at 500. With keyframes at 0 and 6000, t is held at the visible end 3000, so 3000 and
    // INFINITY give 100 times 3000/6000 = 50. For duplicates at 500, 0 to 10 gives 5 at 250, and
    // from 500 on 90 to 0 gives 45 at 750. The fourth KeyPoint argument sets grps: in these cases
    // 1 carries opacity only and 3 also position. PrevEffectEnd lands at 1000 and NextEffectBegin
    // at 2000, so 1500 gives 50.
    const Case cases[] = {
        {"no keyframes: defaults",
         "",
         {{0, kPropOpacity, 100}, {500, kPropScaleX, 100}, {500, kPropPosX, 0}, {500, kPropFrameS, 100}}},
        {"linear between two",
         KeyPoint(0, "Opacity=0\nPosition=-10,20\n") + KeyPoint(1000, "Opacity=100\nPosition=10, 40\n"),
         {{0, kPropOpacity, 0},
          {250, kPropOpacity, 25},
          {500, kPropPosX, 0},
          {500, kPropPosY, 30},
          {1000, kPropOpacity, 100},
          {2000, kPropOpacity, 100}}},
        {"out of file order: sorted by time",
         KeyPoint(1000, "Opacity=100\n") + KeyPoint(0, "Opacity=0\n"),
         {{250, kPropOpacity, 25}, {1500, kPropOpacity, 100}}},
        {"before the first keyframe its values hold",
         KeyPoint(1000, "Opacity=40\n") + KeyPoint(2000, "Opacity=80\n"),
         {{0, kPropOpacity, 40}, {999, kPropOpacity, 40}, {1500, kPropOpacity, 60}}},
        {"t beyond the visible duration evaluates as at its end; NaN and negatives as 0",
         KeyPoint(0, "Opacity=0\n") + KeyPoint(6000, "Opacity=100\n"),
         {{3000, kPropOpacity, 50},
          {100000, kPropOpacity, 50},
          {NAN, kPropOpacity, 0},
          {-50, kPropOpacity, 0},
          {INFINITY, kPropOpacity, 50}}},
        {"two keyframes at one time: from then on the later one in the file is the previous",
         KeyPoint(0, "Opacity=0\n") + KeyPoint(500, "Opacity=10\n") + KeyPoint(500, "Opacity=90\n") +
             KeyPoint(1000, "Opacity=0\n"),
         {{250, kPropOpacity, 5},
          {499.999, kPropOpacity, 10},
          {500, kPropOpacity, 90},
          {750, kPropOpacity, 45}}},
        {"a group only in the middle keyframe holds its value before and after it",
         KeyPoint(0, "Opacity=0\nPosition=99,99\n", "", 1) +
             KeyPoint(500, "Opacity=50\nPosition=40,20\n", "", 3) +
             KeyPoint(1000, "Opacity=100\nPosition=-99,-99\n", "", 1),
         {{0, kPropPosX, 40},
          {250, kPropPosY, 20},
          {750, kPropPosX, 40},
          {3000, kPropPosY, 20},
          {750, kPropOpacity, 75}}},
        {"grps without a group: its properties stay at their defaults",
         KeyPoint(0, "Opacity=0\nScaleX=10\n", "", 1) + KeyPoint(1000, "Opacity=100\nScaleX=20\n", "", 1),
         {{500, kPropScaleX, 100}, {500, kPropOpacity, 50}}},
        {"anchors: PrevEffectEnd is the transition, NextEffectBegin the visible end less the next transition",
         KeyPoint(0, "Opacity=0\n", "PrevEffectEnd") + KeyPoint(0, "Opacity=100\n", "NextEffectBegin"),
         {{500, kPropOpacity, 0}, {1500, kPropOpacity, 50}, {2500, kPropOpacity, 100}}},
        {"SlideEnd with a negative offset; unknown origins are SlideBegin",
         KeyPoint(-1000, "Opacity=100\n", "slideend") + KeyPoint(1000, "Opacity=0\n", "Nowhere"),
         {{1000, kPropOpacity, 0}, {1500, kPropOpacity, 50}, {2000, kPropOpacity, 100}}},
        {"Time takes the part before a decimal point",
         "object KeyPoint\nTime=0\nOpacity=0\nend\nobject KeyPoint\nTime=1000.9\nOpacity=100\nend\n",
         {{500, kPropOpacity, 50}}},
        {"values beyond the float range are clamped, bad numbers give the default",
         KeyPoint(0, "Opacity=1e300\nPosition=x,-1e300\nZPos=1e999\n"),
         {{0, kPropOpacity, FLT_MAX}, {0, kPropPosX, 0}, {0, kPropPosY, -FLT_MAX}, {0, kPropPosZ, 0}}},
    };
    // A fresh fixture per case keeps cases from sharing a loaded tree.
    for (const Case& c : cases) {
        SlideFixture f;
        ExpectSamples(f.Load("Image", c.body), c.samples, c.what);
    }
}

// The opacity keyframe (grps 1) is at 1000 and the full keyframe at 2000; only the second carries
// Pos.
TEST(ObjectProps, GroupStateAndProgress) {
    SlideFixture f;
    TKvlObjectProps* p =
        f.Load("Image", KeyPoint(1000, "Opacity=0\n", "", 1) + KeyPoint(2000, "Opacity=100\n"));
    p->Evaluate(false, 1500);
    const TKvlGroupState& op = p->GroupState(kGroupOpacity);
    EXPECT_EQ(op.first, 0);
    EXPECT_EQ(op.last, 1);
    EXPECT_EQ(op.prev, 0);
    EXPECT_EQ(op.next, 1);
    // Progress is (1500 - 1000) / (2000 - 1000) = 0.5 between the two opacity keyframes.
    EXPECT_DOUBLE_EQ(p->Progress(kGroupOpacity), 0.5);
    // Pos appears only in the second keyframe: before it, both are that keyframe.
    EXPECT_EQ(p->GroupState(kGroupPos).prev, 1);
    EXPECT_EQ(p->GroupState(kGroupPos).next, 1);
    // With prev equal to next there is no span to cross, so progress is 0.
    EXPECT_EQ(p->Progress(kGroupPos), 0);
    // After the last keyframe the progress runs to the visible end.
    p->Evaluate(false, 2500);
    EXPECT_EQ(p->GroupState(kGroupOpacity).prev, 1);
    EXPECT_EQ(p->GroupState(kGroupOpacity).next, 1);
    // Past the last keyframe the span runs from 2000 to the visible end 3000, so 2500 gives 0.5.
    EXPECT_DOUBLE_EQ(p->Progress(kGroupOpacity), 0.5);
    // Jumping back and forth finds the same keyframes as a fresh search.
    for (double t : {2900.0, 0.0, 1999.0, 1000.0, 2000.0, 5.0}) {
        // p keeps its keyframe search state from the previous, out-of-order time; q is loaded anew
        // each round and gives the reference. Both the value and the prev index must match
        // exactly.
        p->Evaluate(false, t);
        SlideFixture g;
        TKvlObjectProps* q =
            g.Load("Image", KeyPoint(1000, "Opacity=0\n", "", 1) + KeyPoint(2000, "Opacity=100\n"));
        q->Evaluate(false, t);
        EXPECT_EQ(p->Value(kPropOpacity), q->Value(kPropOpacity)) << t;
        EXPECT_EQ(p->GroupState(kGroupOpacity).prev, q->GroupState(kGroupOpacity).prev) << t;
    }
}

// The kind limits the groups a keyframe may hold.
TEST(ObjectProps, KindsLimitTheGroups) {
    const std::string body = KeyPoint(0, "Opacity=0\nZoom=50\n") + KeyPoint(1000, "Opacity=100\nZoom=150\n");
    // Splitter and both mask kinds keep opacity at its default 100. Every kind's zoom reads 100 at
    // 500, the midpoint of 50 and 150.
    const std::tuple<const char*, double, double> cases[] = {
        // kind, opacity at 500, zoom at 500
        {"Image", 50, 100}, {"Video", 50, 100},     {"Text", 50, 100},         {"Button", 50, 100},
        {"Box", 50, 100},   {"Splitter", 100, 100}, {"MaskStencil", 100, 100}, {"MaskContent", 100, 100},
    };
    for (auto [kind, opacity, zoom] : cases) {
        SlideFixture f;
        TKvlObjectProps* p = f.Load(kind, body);
        ASSERT_TRUE(p) << kind;
        p->Evaluate(false, 500);
        EXPECT_NEAR(p->Value(kPropOpacity), opacity, 1e-4) << kind;
        EXPECT_NEAR(p->Value(kPropFrameS), zoom, 1e-4) << kind;
    }
    SlideFixture f;
    // At 250 an Image zoom goes from 50 to 150 and gives 50 + 100 * 0.25 = 75, so Zoom drives
    // kPropFrameS.
    TKvlObjectProps* image = f.Load("Image", KeyPoint(0, "Zoom=50\n") + KeyPoint(1000, "Zoom=150\n"));
    image->Evaluate(false, 250);
    EXPECT_NEAR(image->Value(kPropFrameS), 75, 1e-4);
    // AnimEnable=1 turns an Image into AniImage, kind names match without regard to case, and an
    // unknown kind loads as nullptr.
    EXPECT_EQ(f.Load("Image", "AnimEnable=1\n")->Kind(), TKvlObjectKind::AniImage);
    EXPECT_EQ(f.Load("text", "")->Kind(), TKvlObjectKind::Text);
    EXPECT_EQ(f.Load("Circle", ""), nullptr);
}

// While the zoom changes, the frame offset follows the room the zoom leaves.
TEST(ObjectProps, ZoomCorrectedFrameOffsets) {
    struct Case {
        const char* what;
        std::string body;
        double kx;
        double t;
        double expected_x;
    };
    // The expected offset is the (zoom * kx - 1)-weighted offset blended by progress, divided by
    // the blended (zoom * kx - 1). For zoom 200 to 300 at 0.5: (1*10 + (2*30 - 1*10)*0.5) / (2.5 -
    // 1) = 35 / 1.5 = 23.333. For zoom 100 to 200 with offset 0 to 50 it gives 50 at 0.5 (25/0.5)
    // and at 0.25 (12.5/0.25).
    const Case cases[] = {
        {"zoom 100 to 200, offset 0 to 50: the offset moves with the zoom's room",
         KeyPoint(0, "Zoom=100\nOffsX=0\n") + KeyPoint(1000, "Zoom=200\nOffsX=50\n"), 1, 500, 50},
        {"the same at a quarter", KeyPoint(0, "Zoom=100\nOffsX=0\n") + KeyPoint(1000, "Zoom=200\nOffsX=50\n"),
         1, 250, 50},
        {"zoom 200 to 300, offset 10 to 30",
         KeyPoint(0, "Zoom=200\nOffsX=10\n") + KeyPoint(1000, "Zoom=300\nOffsX=30\n"), 1, 500,
         ((2 - 1) * 10 + ((3 - 1) * 30 - (2 - 1) * 10) * 0.5) / (2.5 - 1)},
        {"a frame factor of 2", KeyPoint(0, "Zoom=100\nOffsX=0\n") + KeyPoint(1000, "Zoom=200\nOffsX=50\n"),
         2, 500, ((1 * 2 - 1) * 0 + ((2 * 2 - 1) * 50.0 - 0) * 0.5) / (1.5 * 2 - 1)},
        {"zoom below 1: plain interpolation",
         KeyPoint(0, "Zoom=50\nOffsX=0\n") + KeyPoint(1000, "Zoom=80\nOffsX=50\n"), 1, 500, 25},
        {"equal zooms: plain interpolation",
         KeyPoint(0, "Zoom=200\nOffsX=0\n") + KeyPoint(1000, "Zoom=200\nOffsX=50\n"), 1, 500, 25},
    };
    for (const Case& c : cases) {
        SlideFixture f;
        TKvlObjectProps* p = f.Load("Image", c.body);
        // The frame factors must be set before Evaluate because kx enters the weighting.
        p->SetFrameFactors(c.kx, 1);
        p->Evaluate(false, c.t);
        EXPECT_NEAR(p->Value(kPropFrameX), c.expected_x, 1e-3) << c.what;
    }
}

TEST(ObjectProps, SlideEndAnchorsFollowDurationChanges) {
    SlideFixture f;
    // Anchor durations {3000, 500, 500}: the SlideEnd keyframe at -500 lands at 3000 - 500 = 2500
    // and keeps its offset.
    TKvlObjectProps* p = f.Load(
        "Image", KeyPoint(0, "Opacity=0\n") + KeyPoint(-500, "Opacity=100\n", "SlideEnd"), {3000, 500, 500});
    ASSERT_EQ(p->KeyFrames().size(), 2u);
    EXPECT_EQ(p->KeyFrames()[1]->Time(), 2500);
    EXPECT_EQ(p->KeyFrames()[1]->Offset(), -500);
    // Changing durations on the root moves SlideEnd keyframes without a reload: 5000 - 500 = 4500.
    // At 2250 opacity goes halfway from 0 (at 0) to 100 (at 4500), giving 50.
    f.root->SetAnchorDurations({5000, 500, 1000});
    EXPECT_EQ(p->KeyFrames()[1]->Time(), 4500);
    p->Evaluate(false, 2250);
    EXPECT_NEAR(p->Value(kPropOpacity), 50, 1e-3);
    // A duration shorter than the offset puts the keyframe before the slide start: sorted first.
    f.root->SetAnchorDurations({300, 0, 0});
    // 300 - 500 = -200 is before the keyframe at 0, so the list is sorted again and IndexOf
    // follows the new order.
    EXPECT_EQ(p->KeyFrames()[0]->Time(), -200);
    EXPECT_EQ(p->KeyFrames()[0]->Anchor(), TKvlAnchor::SlideEnd);
    EXPECT_EQ(p->IndexOf(*p->KeyFrames()[1]), 1);
    // At 100 the last keyframe (0, opacity 0) is behind t, so its value holds.
    p->Evaluate(false, 100);
    EXPECT_NEAR(p->Value(kPropOpacity), 0, 1e-3);
}

TEST(ObjectProps, TimeScaling) {
    struct Case {
        const char* what;
        std::string slide_lines;
        TKvlAnchorDurations real;
        double kf0, kf1, delta1;
    };
    // Keyframes: Time 1000 from SlideBegin, -500 from SlideEnd; DeltaTime1 300.
    const Case cases[] = {
        {"no scale mode: real anchors", "", {6000, 500, 1000}, 1000, 5500, 300},
        {"mode 1: real visible / (a + e)",
         "ScaleMode=1\nScaleTimes=2000,500,1000\n",
         {6000, 500, 1000},
         2000,
         5000,
         600},
        {"mode 2: (real visible - real next) / a",
         "ScaleMode=2\nScaleTimes=2000,500,1000\n",
         {5000, 500, 1000},
         2000,
         5000,
         600},
        {"a divisor of 0: no scaling",
         "ScaleMode=2\nScaleTimes=0,500,1000\n",
         {6000, 500, 1000},
         1000,
         5500,
         300},
        {"a factor below 0.0001 counts as 1",
         "ScaleMode=1\nScaleTimes=2000000000,0,0\n",
         {6000, 0, 0},
         1000,
         1999999500,
         300},
        {"rounded to whole ms", "ScaleMode=1\nScaleTimes=3000,0,0\n", {1000, 0, 0}, 333, 833, 100},
    };
    for (const Case& c : cases) {
        SlideFixture f;
        // Worked numbers for mode 1: the factor is 6000 / (2000 + 1000) = 2, so 1000 becomes 2000,
        // DeltaTime1 300 becomes 600, and the SlideEnd keyframe is (3000 - 500) * 2 = 5000. In the
        // rounding case the factor is 1000/3000, so 1000 becomes 333 and 2500 becomes 833.
        TKvlObjectProps* p = f.Load(
            "Image",
            "DeltaTime1=300\n" + KeyPoint(1000, "Opacity=0\n") + KeyPoint(-500, "Opacity=100\n", "SlideEnd"),
            c.real, c.slide_lines);
        ASSERT_TRUE(p) << c.what;
        ASSERT_EQ(p->KeyFrames().size(), 2u);
        EXPECT_EQ(p->KeyFrames()[0]->Time(), c.kf0) << c.what;
        EXPECT_EQ(p->KeyFrames()[1]->Time(), c.kf1) << c.what;
        EXPECT_EQ(p->DeltaTime1(), c.delta1) << c.what;
        // Whatever the scaling, Anchors reports the real durations given at load.
        EXPECT_EQ(p->Anchors(), c.real) << c.what;
    }
}

TEST(ObjectProps, LifeSpan) {
    SlideFixture f;
    // DeltaTime1 delays the start to 1000, and DeltaTime2 cuts 500 from the visible end of 3000,
    // so the object is alive from 1000 to 2500 inclusive.
    TKvlObjectProps* p = f.Load("Box", "DeltaTime1=1000\nDeltaTime2=500\n", {3000, 0, 0});
    EXPECT_FALSE(p->AliveAt(999));
    EXPECT_TRUE(p->AliveAt(1000));
    EXPECT_TRUE(p->AliveAt(2500));
    EXPECT_FALSE(p->AliveAt(2501));
}

TEST(ObjectProps, ChildrenAndReload) {
    SlideFixture f;
    // The Unknown object is skipped, so the Frame keeps two children: the Image and the Text.
    TKvlObjectProps* p =
        f.Load("Frame", KeyPoint(0, "Opacity=0\n") + KeyPoint(1000, "Opacity=100\n") +
                            "object Image\nGUID=child\n" + KeyPoint(0, "Angle=0\n") +
                            KeyPoint(1000, "Angle=90\n") + "end\nobject Unknown\nend\nobject Text\nend\n");
    ASSERT_EQ(p->Children().size(), 2u);
    TKvlObjectProps* image = p->Children()[0].get();
    TKvlObjectProps* text = p->Children()[1].get();
    EXPECT_EQ(image->Guid(), "child");
    EXPECT_EQ(image->Parent(), p);
    // Evaluating the root with true also reaches the nested image: 0 to 90 degrees at 500 gives
    // 45.
    f.root->Evaluate(true, 500);
    EXPECT_NEAR(image->Value(kPropAngle), 45, 1e-4);
    EXPECT_NEAR(p->Value(kPropOpacity), 50, 1e-4);

    // Loading again keeps the sets and keyframes that still match.
    TKvlKeyFrame* kf = image->KeyFrames()[1].get();
    // Loading the same section again must reuse the existing objects and keyframes, so pointers
    // taken before stay valid.
    TIniSection* s = f.doc->Section("Slide1");
    f.root->Load(*s, {3000, 0, 0});
    ASSERT_EQ(f.root->Children().size(), 1u);
    EXPECT_EQ(f.root->Children()[0].get(), p);
    EXPECT_EQ(p->Children()[0].get(), image);
    EXPECT_EQ(p->Children()[1].get(), text);
    EXPECT_EQ(image->KeyFrames()[1].get(), kf);
    EXPECT_EQ(p->IndexOf(*p->KeyFrames()[1]), 1);
    // A keyframe belonging to another object is not found and throws rather than returning an
    // index.
    EXPECT_THROW(image->IndexOf(*p->KeyFrames()[1]), EKvlAnimationError);
}

TEST(PropTable, VerifiesAtStart) {
    EXPECT_NO_THROW(VerifyKvlPropTable(KvlProps()));
    // Copies the real table, applies one change and returns the resulting error message, or "no
    // error" if verification passes.
    auto broken = [](auto change) {
        std::vector<TKvlPropInfo> t(KvlProps().begin(), KvlProps().end());
        change(t);
        try {
            VerifyKvlPropTable(t);
        } catch (const EKvlAnimationError& e) {
            return e.Message();
        }
        return std::string("no error");
    };
    EXPECT_EQ(broken([](auto& t) { t[3].multiplier = 0; }), "Invalid keyframe Value multiplier");
    EXPECT_EQ(broken([](auto& t) { t[3].group = 8; }), "Invalid Group Range");
    EXPECT_EQ(broken([](auto& t) { t[3].group = -1; }), "Invalid Group Range");
    EXPECT_EQ(broken([](auto& t) { t[4].index = 5; }), "Index mismatch");
    EXPECT_EQ(broken([](auto& t) { t[3].component = 0; }), "Invalid two-component property");
    EXPECT_EQ(broken([](auto& t) { t[2].component = -1; }), "Invalid two-component property");
    // Property names match without regard to case, and a two-component name needs its component
    // suffix: a bare "Pos" gives -1.
    EXPECT_EQ(FindKvlProp("pos.x"), kPropPosX);
    EXPECT_EQ(FindKvlProp("Frame.S"), kPropFrameS);
    EXPECT_EQ(FindKvlProp("Pos"), -1);
    EXPECT_EQ(FindKvlGroup("color"), kGroupColor);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Hostile sizes: many keyframes, objects nested as deep as the INI allows, odd numbers.
TEST(ObjectProps, HostileSlidesLoadAndEvaluate) {
    std::string many;
    // 20000 keyframes at times (k * 7919) % 3000, scattered out of file order, with opacity
    // cycling 0..99.
    for (int k = 0; k < 20000; ++k) many += KeyPoint((k * 7919) % 3000, "Opacity=" + std::to_string(k % 100) + "\n");
    SlideFixture f;
    TKvlObjectProps* p = f.Load("Image", many);
    ASSERT_EQ(p->KeyFrames().size(), 20000u);
    // After loading, the keyframes must be sorted by time, with equal times allowed.
    for (size_t i = 1; i < p->KeyFrames().size(); ++i)
        ASSERT_LE(p->KeyFrames()[i - 1]->Time(), p->KeyFrames()[i]->Time());
    for (double t : {0.0, 2999.0, 1.5, 1500.0, 3000.0}) {
        p->Evaluate(false, t);
        EXPECT_TRUE(std::isfinite(p->Value(kPropOpacity)));
    }

    std::string deep;
    // 400 Frames nested inside each other, each with one keyframe, closed by 400 end lines.
    for (int d = 0; d < 400; ++d) deep += "object Frame\n" + KeyPoint(d, "Opacity=1\n");
    deep += std::string(400 * 4, ' ');
    for (int d = 0; d < 400; ++d) deep += "end\n";
    SlideFixture g;
    TKvlObjectProps* top = g.Load("Frame", deep);
    int depth = 0;
    for (TKvlObjectProps* q = top; !q->Children().empty(); q = q->Children()[0].get()) ++depth;
    // Loading may cut the nesting, but it must keep more than 200 levels.
    EXPECT_GT(depth, 200);
    g.root->Evaluate(true, 100);

    SlideFixture h;
    // Odd values: grps of -1 and above the int range, NaN and inf values, a Time past the int
    // range, a SlideEnd offset near the int minimum, negative anchor durations and negative
    // ScaleTimes.
    TKvlObjectProps* odd = h.Load("Image",
                                  KeyPoint(0, "grps=-1\nOpacity=nan\nPosition=inf,1e-400\n") +
                                      KeyPoint(99999999, "grps=99999999999\nTime=99999999999\n") +
                                      KeyPoint(-2147483647, "", "SlideEnd"),
                                  {-5, -7, 2147483647}, "ScaleMode=1\nScaleTimes=-3,5,1\n");
    ASSERT_TRUE(odd);
    // Every value must stay finite at a negative, a zero and a huge time.
    for (double t : {-1.0, 0.0, 1e300}) {
        odd->Evaluate(false, t);
        for (float v : odd->Values()) EXPECT_TRUE(std::isfinite(v));
    }
}

}  // namespace
}  // namespace kv
