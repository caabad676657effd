// The show's effect descriptions: the show list and its built-ins, the look-up of keys
// through references, durations, the pool, and transitions chosen through the show source.
#include "effects/effect_manager.h"

#include <gtest/gtest.h>

#include <set>

#include "config/ini.h"
#include "effects/kvl_effect.h"
#include "effects/show_source.h"

namespace kv {
namespace {

// Parses the given text as UTF-8 into a fresh document, so each test can build its show from a
// literal, with sections and CRLF line ends.
TRef<TIniFile> Doc(const std::string& text) {
    auto doc = MakeRef<TIniFile>();
    doc->LoadFromUtf8(text);
    return doc;
}

// Five effect definitions under one list object: an hourhand with its own time, an unchecked
// dissolve, a Push written with a capital letter, a custom with three sections of which two are
// checked, and a defowntime defined by the show itself; the list also sets the width, a time of
// 3000 and a smoothline.
const char* const kShowList =
    "[Main]\r\n"
    "opt_scr_width=1280\r\n"
    "object TheEffect: AnEffect\r\n"
    "  time=3000\r\n"
    "  smoothline=0.75\r\n"
    "  object e1: hourhand\r\n"
    "    action=10\r\n    direction=111000000\r\n    time=1500\r\n"
    "  end\r\n"
    "  object e2: dissolve\r\n    checked=0\r\n  end\r\n"
    "  object e3: Push\r\n    direction=1100\r\n  end\r\n"
    "  object e4: custom\r\n"
    "    object Effect_Stars:\r\n      checked=1\r\n    end\r\n"
    "    object Effect_Rain:\r\n      checked=0\r\n    end\r\n"
    "    object Effect_Snow:\r\n      checked=1\r\n    end\r\n"
    "  end\r\n"
    "  object e5: defowntime\r\n  end\r\n"
    "end\r\n";

TEST(EffectManager, ShowListAndBuiltIns) {
    auto manager = MakeRef<TKVLEffectManager>(Doc(kShowList));
    EXPECT_EQ(manager->Width(), 1280);
    // The document sets no height, yet 1080 is expected.
    EXPECT_EQ(manager->Height(), 1080);
    EXPECT_DOUBLE_EQ(manager->GetDefaultTime(), 3000);
    // Five definitions, then "default" and "quick" ("defowntime" is defined by the show).
    ASSERT_EQ(manager->EffectCount(), 7);
    EXPECT_EQ(manager->GetEffect(5).GetName(), "default");
    EXPECT_EQ(manager->GetEffect(6).GetName(), "quick");
    // "quick" is not in the list, yet it carries a group key.
    EXPECT_EQ(*manager->GetEffect(6).GetValue("group"), "GroupBasic");
    // The search ignores case: "PUSH" finds the definition written "Push" at index 2.
    EXPECT_EQ(manager->FindEffect("PUSH"), 2);
    // A show's own "defowntime" is found at its list position and is not added again after the
    // list.
    EXPECT_EQ(manager->FindEffect("defowntime"), 4);
    EXPECT_EQ(manager->FindEffect("page"), -1);

    // Without a list: the three built-ins and 2000 ms.
    auto bare = MakeRef<TKVLEffectManager>(Doc("[Effects]\r\ntime=5000\r\n"));
    // Without a list the count is three and the width falls back to 1920.
    EXPECT_EQ(bare->EffectCount(), 3);
    EXPECT_DOUBLE_EQ(bare->GetDefaultTime(), 2000);
    EXPECT_EQ(bare->Width(), 1920);
    // A list without its own time takes the one of section "Effects".
    auto listed = MakeRef<TKVLEffectManager>(
        Doc("[Main]\r\nobject TheEffect: AnEffect\r\nend\r\n[Effects]\r\ntime=5000\r\n"));
    EXPECT_DOUBLE_EQ(listed->GetDefaultTime(), 5000);
}

TEST(EffectManager, KeysAndDurationsThroughReferences) {
    auto manager = MakeRef<TKVLEffectManager>(
        Doc(std::string(kShowList) +
            "[Slide1]\r\nobject TheEffect: AnEffect\r\n  ref=HourHand\r\n  direction=000000001\r\nend\r\n"
            "[Slide2]\r\nobject TheEffect: AnEffect\r\n  ref=page\r\nend\r\n"
            "[Slide3]\r\nobject TheEffect: AnEffect\r\n  ref=defowntime\r\nend\r\n"
            "[Slide4]\r\nobject TheEffect: AnEffect\r\n  ref=defowntime\r\n  time=600\r\nend\r\n"
            "[Slide5]\r\nobject TheEffect: AnEffect\r\n  ref=quick\r\n  time=600\r\nend\r\n"
            "[Slide6]\r\nobject TheEffect: dissolve\r\n  time=250\r\nend\r\n"
            "[Slide7]\r\nobject TheEffect: default\r\n  time=250\r\nend\r\n"));
    // Slide indexes are zero-based, so index 0 reads section "Slide1"; "HourHand" resolves to the
    // list's "hourhand" despite the different case.
    const TEffectProp hand = manager->GetSlideEffect(0);
    EXPECT_TRUE(hand.IsReference());
    EXPECT_EQ(*hand.GetValue("direction"), "000000001");  // the slide's own key first
    EXPECT_EQ(*hand.GetValue("action"), "10");            // then the show's definition
    // The slide names a defined effect, so the search stops at that definition and never reaches
    // the list's own smoothline.
    EXPECT_FALSE(hand.GetValue("smoothline"));            // a defined name stops there
    // The slide sets no time, so the definition's 1500 wins over the list's 3000.
    EXPECT_DOUBLE_EQ(hand.GetTime(), 1500);
    const TEffectProp page = manager->GetSlideEffect(1);
    // "page" is not in the list, so the search goes past the definition and reaches the list's
    // keys.
    EXPECT_EQ(*page.GetValue("smoothline"), "0.75");  // undefined names fall back to the list
    EXPECT_DOUBLE_EQ(page.GetTime(), 3000);

    struct Case {
        int32_t slide;
        double time;
    };
    // Index 2 is a defowntime with no time and takes the list's 3000, and index 3 is one with
    // time=600; quick ignores its 600 and gives 0; index 5 names dissolve as the object's class
    // and keeps its 250; index 6 names default and drops its 250 for 3000; index 7 has no section
    // and gets 3000.
    const Case cases[] = {{2, 3000}, {3, 600}, {4, 0}, {5, 250}, {6, 3000}, {7, 3000}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(manager->GetSlideEffect(c.slide).GetTime(), c.time) << c.slide;
    // A slide without a description is "ref=default".
    EXPECT_EQ(manager->GetSlideEffect(7).GetName(), "default");
    // An index far past any section also resolves to "default".
    EXPECT_EQ(manager->GetSlideEffect(99).GetName(), "default");
}

TEST(EffectManager, SlideTransitions) {
    // No list is given, so default durations come from the 2000 ms fallback.
    auto manager = MakeRef<TKVLEffectManager>(Doc(
        "[Slide1]\r\nobject TheEffect: AnEffect\r\n  ref=hourhand\r\n  action=00\r\n  direction=1\r\nend\r\n"
        "[Slide2]\r\nobject TheEffect: AnEffect\r\n  ref=quick\r\nend\r\n"
        "[Slide3]\r\nobject TheEffect: AnEffect\r\n  ref=defowntime\r\n  time=400\r\nend\r\n"
        "[Slide4]\r\nobject TheEffect: AnEffect\r\n  ref=gates\r\n  direction=01\r\n  time=900\r\nend\r\n"));
    // An hourhand with action "00" has no checked action, so it makes no variant, yet the slide
    // still counts as having its own effect.
    const TSlideTransitionPlan none = manager->SlideTransition(0);
    EXPECT_EQ(none.kind, TSlideTransitionKind::kOwn);
    EXPECT_FALSE(none.effect);  // no variant: a cut
    // "quick" gives the kind kNone rather than a pool draw.
    EXPECT_EQ(manager->SlideTransition(1).kind, TSlideTransitionKind::kNone);
    EXPECT_EQ(manager->SlideTransition(2).kind, TSlideTransitionKind::kFromPoolOwnTime);
    // defowntime draws from the pool but keeps the slide's own time of 400.
    EXPECT_DOUBLE_EQ(manager->SlideTransition(2).duration, 400);
    const TSlideTransitionPlan gates = manager->SlideTransition(3);
    ASSERT_TRUE(gates.effect);
    EXPECT_EQ(gates.effect->KindName(), "gates");
    EXPECT_DOUBLE_EQ(gates.duration, 900);
    // Index 4 has no section, so it is a plain pool draw with the 2000 ms fallback.
    EXPECT_EQ(manager->SlideTransition(4).kind, TSlideTransitionKind::kFromPool);
    EXPECT_DOUBLE_EQ(manager->SlideTransition(4).duration, 2000);
}

TEST(EffectManager, PoolTakesCheckedDefinitionsAndCustomSections) {
    auto manager = MakeRef<TKVLEffectManager>(Doc(kShowList));
    std::vector<std::string> pool;
    // Each prototype is named by its kind, lowercased as "push" shows, plus ":" and the section
    // name when it carries a section.
    for (const auto& t : manager->PoolPrototypes()) {
        const auto& e = static_cast<const TKvlEffect&>(*t);
        pool.push_back(e.KindName() + (e.Section() ? ":" + e.SectionName() : ""));
    }
    // Not the unchecked dissolve, not the built-in defowntime, one entry per checked section.
    const std::vector<std::string> expected = {"hourhand", "push", "custom:Effect_Stars",
                                               "custom:Effect_Snow"};
    // Order follows the list: hourhand, push, then the custom's checked sections in their written
    // order, with Effect_Rain dropped.
    EXPECT_EQ(pool, expected);
}

TEST(EffectManager, BackgroundOfCustomTransitions) {
    auto manager = MakeRef<TKVLEffectManager>(Doc(
        "[Main]\r\nopt_scr_width=800\r\nopt_scr_height=600\r\nobject TheEffect: AnEffect\r\n"
        "  object e1: custom\r\n    bstyle=3\r\n    bcolor2=255\r\n    TransparentBg=1\r\n  end\r\nend\r\n"
        "[Slide1]\r\nobject TheEffect: AnEffect\r\n  ref=custom\r\nend\r\n"));
    // An empty object that receives the background keys.
    auto out = MakeRef<TIniObject>("params", "");
    manager->GetBackground(manager->GetSlideEffect(0), *out);  // the referenced definition's keys
    // CustomEffBg, bcolor1, bcolorStyle and CoverMode are expected although the document never
    // writes them; bstyle, bcolor2 and TransparentBg come from the definition and the screen size
    // from section "Main".
    const std::pair<const char*, const char*> keys[] = {
        {"CustomEffBg", ""}, {"bstyle", "3"},          {"bcolor1", "16711680"},
        {"bcolor2", "255"},  {"bcolorStyle", "1"},     {"TransparentBg", "1"},
        {"CoverMode", "1"},  {"opt_scr_width", "800"}, {"opt_scr_height", "600"},
    };
    for (const auto& [key, value] : keys) EXPECT_EQ(out->ReadText(key, "missing"), value) << key;
    // A key the definition lacks is not written at all.
    EXPECT_EQ(out->ReadText("bfn", "missing"), "missing");
}

// Five slides with sync points every 5000 ms; only the third carries an effect, a 4×3 mosaic of
// 800 ms.
const char* const kFiveSlides =
    "[Times]\r\nopt_slidescount=5\r\nopt_synchpos1=5000\r\nopt_synchpos2=10000\r\nopt_synchpos3=15000\r\n"
    "opt_synchpos4=20000\r\nopt_synchpos5=25000\r\n"
    "[Slide3]\r\nobject TheEffect: AnEffect\r\n  ref=mosaic\r\n  cols=4\r\n  rows=3\r\n  time=800\r\nend\r\n";

TEST(ShowSource, SlideSevenOfFiveTakesTheEffectOfSlideTwo) {
    // A null first argument and a player path are enough to open a source on an in-memory
    // document.
    auto source = OpenKvlSource(nullptr, Doc(kFiveSlides), "/usr/bin/kvplayer");
    // Index 7 of a five-slide show wraps to 7 − 5 = 2, which is section "Slide3" with the mosaic.
    const TTransitionChoice choice = source->ChooseTransition(7);
    ASSERT_TRUE(choice.effect);
    EXPECT_EQ(choice.effect->KindName(), "mosaic");
    EXPECT_DOUBLE_EQ(choice.duration, 800);
    EXPECT_DOUBLE_EQ(source->EffectDuration(2), 800);
    // Slides with "default" and a show without a pool: cuts, in the timeline too.
    EXPECT_FALSE(source->ChooseTransition(0).effect);
    // Slide 0 has no description, and without a list there is no pool, so both the choice and the
    // timeline give no effect time.
    EXPECT_DOUBLE_EQ(source->SlideTiming(0).effect, 0);
}

TEST(ShowSource, DeterministicMosaicIsTheSameOnEveryRun) {
    // Seeded mode prepended to the five-slide show; the seed is 1000.
    const std::string text =
        std::string("[Main]\r\nopt_deterministic_effects=1\r\nopt_effects_seed=1000\r\n") + kFiveSlides;
    std::set<int32_t> seeds;
    // Three separate sources, so equal seeds show the result does not depend on state kept between
    // runs.
    for (int run = 0; run < 3; ++run) {
        auto source = OpenKvlSource(nullptr, Doc(text), "/usr/bin/kvplayer");
        const TTransitionChoice choice = source->ChooseTransition(2);
        ASSERT_TRUE(choice.effect);
        seeds.insert(static_cast<const TKvlEffect&>(*choice.effect).Int(effect_param::kMosaicSeed));
    }
    // The seed is the slide index XOR the show seed: 2 ^ 1000 = 1002, one value for all three
    // runs.
    EXPECT_EQ(seeds, std::set<int32_t>{2 ^ 1000});
}

TEST(ShowSource, DefaultSlidesDrawFromThePool) {
    // The list before the five slides supplies a pool and the 3000 ms time.
    auto source = OpenKvlSource(nullptr, Doc(std::string(kShowList) + kFiveSlides), "/usr/bin/kvplayer");
    std::multiset<std::string> drawn;
    // Indexes 5 and 6 wrap to 0 and 1, which have no description either.
    for (int32_t i : {0, 1, 3, 4, 5, 6}) {  // not slide 2, which has its own mosaic
        const TTransitionChoice c = source->ChooseTransition(i);
        ASSERT_TRUE(c.effect);
        EXPECT_DOUBLE_EQ(c.duration, 3000);
        // A draw is narrowed to a single variant before it is returned.
        EXPECT_EQ(c.effect->VariantCount(), 1);
        drawn.insert(c.effect->KindName());
    }
    // Four prototypes: the first four draws are one round.
    EXPECT_EQ(drawn.count("hourhand") + drawn.count("push") + drawn.count("custom"), 6u);
    // The pool holds two custom entries, Stars and Snow; since the first four draws cover each
    // prototype once, both are drawn.
    EXPECT_GE(drawn.count("custom"), 2u);
}

}  // namespace
}  // namespace kv
