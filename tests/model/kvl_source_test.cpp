// The show source: options, screen-saver forcing, the timeline read from the project, end
// and start actions, and slide identifiers.
#include "model/kvl_source.h"

#include <gtest/gtest.h>

#include "foundation/exceptions.h"
#include "model/source_fixtures.h"

namespace kv {
namespace {

using kvtest::FakeCatalog;
using kvtest::Project;
using kvtest::Source;

// The synchpos values are slide end times: slide 0 ends at 4000, and slides 1 and 2 both end at
// 9000.
const char* const kThreeSlides =
    "[Main]\r\nopt_repeat=stop\r\n"
    "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=4000\r\nopt_synchpos2=9000\r\nopt_synchpos3=9000\r\n";

TEST(ShowOptions, DefaultsAndKeywords) {
    // An empty project gives every default.
    const TShowOptions d = ReadShowOptions(*Project(""));
    EXPECT_EQ(d.full_screen, 1);
    EXPECT_TRUE(d.without_border);
    EXPECT_EQ(d.project_name, "KvlShow");
    EXPECT_EQ(d.caption, "KvlShow");
    EXPECT_EQ(d.design_width, 0);
    EXPECT_EQ(d.minor_version, 13);
    EXPECT_TRUE(d.pause_when_inactive);
    EXPECT_EQ(d.repeat, TRepeatMode::kRepeat);
    EXPECT_FALSE(d.deterministic_effects);
    EXPECT_DOUBLE_EQ(d.logo_size, 10);

    // The section and key are written in other cases than elsewhere in these tests and are still
    // read.
    const TShowOptions o = ReadShowOptions(*Project(
        "[main]\r\nPROJECTNAME=Holiday\r\nopt_scr_hidercolor=255\r\nopt_scr_unsharpamount=0.5\r\n"
        "opt_logo=1\r\nopt_scr_ratio=1.5\r\nopt_deterministic_effects=1\r\nopt_effects_seed=77\r\n"));
    EXPECT_EQ(o.project_name, "Holiday");
    // No caption is given, so the caption follows the project name.
    EXPECT_EQ(o.caption, "Holiday");
    EXPECT_EQ(o.BackgroundPixel(), 0x00FF0000u);  // red, written with red in the lowest byte
    EXPECT_FLOAT_EQ(o.unsharp_amount, 0.5f);
    // opt_logo=1 alone leaves logo false when no logo file is present.
    EXPECT_FALSE(o.logo);  // no logo file
    EXPECT_TRUE(o.has_ratio);
    EXPECT_TRUE(o.deterministic_effects);
    EXPECT_EQ(o.effects_seed, 77);

    const std::pair<const char*, TRepeatMode> modes[] = {
        {"repeat", TRepeatMode::kRepeat}, {"Close", TRepeatMode::kClose}, {"CLOSE", TRepeatMode::kClose},
        {"stop", TRepeatMode::kStop},     {"", TRepeatMode::kRepeat},     {"again", TRepeatMode::kRepeat},
    };
    // Matching is case-insensitive, and empty or unknown words fall back to kRepeat.
    for (const auto& [text, mode] : modes) EXPECT_EQ(ParseRepeatMode(text), mode) << text;
}

TEST(KvlSource, ScreenSaverProgramForcesItsOptions) {
    const std::string project =
        "[Main]\r\nopt_scr_full=0\r\nopt_fcp=1\r\nopt_hidecursor=2\r\nopt_repeat=close\r\nopt_ssaver=1\r\n"
        "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n";
    struct Case {
        const char* program;
        bool saver;
    };
    // Only a last path component ending in .scr, in any case and with a name before the extension,
    // counts as a screen saver.
    const Case cases[] = {
        {"/usr/lib/kvplayer/Holiday.scr", true},
        {"C:\\Shows\\HOLIDAY.SCR", true},
        {"Holiday.Scr", true},
        {"/usr/bin/kvplayer", false},
        {"/tmp/scr", false},
        {"/tmp/x.scr/player", false},
        {".scr", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        auto source = Source(project, nullptr, c.program);
        const TShowOptions& o = source->Options();
        EXPECT_EQ(source->IsScreenSaver(), c.saver);
        // The project says opt_ssaver=1, yet the source rewrites it to match what the program name
        // decided.
        EXPECT_EQ(source->Project().ReadInteger("Main", "opt_ssaver", -1), c.saver ? 1 : 0);
        if (c.saver) {
            EXPECT_EQ(o.full_screen, 1);
            EXPECT_FALSE(o.control_panel);
            EXPECT_EQ(o.hide_cursor, 1);
            // Close in the project is overridden, so the saver keeps running.
            EXPECT_EQ(source->RepeatMode(), TRepeatMode::kRepeat);
            // The document says so too, for the parts that read it themselves.
            EXPECT_EQ(source->Project().ReadInteger("Main", "opt_scr_full", -1), 1);
        } else {
            // Outside saver mode the project's own values stand: windowed, panel on, cursor mode
            // 2, close at the end.
            EXPECT_EQ(o.full_screen, 0);
            EXPECT_TRUE(o.control_panel);
            EXPECT_EQ(o.hide_cursor, 2);
            EXPECT_EQ(source->RepeatMode(), TRepeatMode::kClose);
        }
    }
}

TEST(KvlSource, TimelineFromTheProject) {
    auto catalog = MakeRef<FakeCatalog>();
    catalog->pool.push_back(MakeRef<kvtest::FakeTransition>("a", 1));
    catalog->default_duration = 1500;
    // Slide index 1 is set to no transition, so it cuts in; the others use the pooled transition
    // and the default 1500 ms.
    catalog->slides[1] = {TSlideTransitionKind::kNone, 0, nullptr};
    auto source = Source(kThreeSlides, catalog);
    ASSERT_EQ(source->SlideCount(), 3);
    // The duration is the last end time, 9000.
    EXPECT_DOUBLE_EQ(source->Duration(), 9000);
    EXPECT_EQ(source->RepeatMode(), TRepeatMode::kStop);
    const TSlideTiming t0 = source->SlideTiming(0), t1 = source->SlideTiming(1), t2 = source->SlideTiming(2);
    EXPECT_DOUBLE_EQ(t0.effect, 1500);
    EXPECT_DOUBLE_EQ(t0.next_effect, 0);  // slide 1 is a cut
    EXPECT_DOUBLE_EQ(t1.effect, 0);
    EXPECT_DOUBLE_EQ(t1.visible_end, 9000);
    EXPECT_DOUBLE_EQ(t2.start, 9000);  // equal ends: a slide of 0 ms, its transition clipped
    EXPECT_DOUBLE_EQ(t2.effect, 0);
    EXPECT_DOUBLE_EQ(source->EffectDuration(0), 1500);
    // Index 3 in a three-slide show wraps to slide 0 of the next cycle, so it has that slide's
    // 1500 ms.
    EXPECT_DOUBLE_EQ(source->EffectDuration(3), 1500);  // the next cycle's slide 0
    // Just past slide 0's end at 4000, the time belongs to slide 1.
    EXPECT_EQ(source->SlideAt(4000.5), 1);

    // End times that fall, 5000 then 4000, make construction throw "Incorrect time".
    try {
        Source("[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=5000\r\nopt_synchpos2=4000\r\n");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Incorrect time");
    }
}

// No slides, or slides that all end at 0, in a repeating show: it plays as a still show.
TEST(KvlSource, ShowsWithoutTimeStandStill) {
    // These cover no Times section, counts of 0 and -4, and two slides with the first ending at 0
    // and the second left unset.
    const char* const projects[] = {
        "[Main]\r\nopt_repeat=repeat\r\n",
        "[Times]\r\nopt_slidescount=0\r\n",
        "[Times]\r\nopt_slidescount=-4\r\n",
        "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=0\r\n",
    };
    for (const char* text : projects) {
        SCOPED_TRACE(text);
        auto source = Source(text, MakeRef<FakeCatalog>());
        EXPECT_TRUE(source->IsStill());
        // Even a project that asks for repeat ends up in stop, since there is nothing to cycle.
        EXPECT_EQ(source->RepeatMode(), TRepeatMode::kStop);
        EXPECT_DOUBLE_EQ(source->Duration(), 0);
        // For count 0 the index is 0; for two slides it is 6; either way the start is kFarFuture.
        EXPECT_DOUBLE_EQ(source->SlideTiming(source->SlideCount() * 3).start, kFarFuture);
        EXPECT_DOUBLE_EQ(source->EffectDuration(5), 0);
        EXPECT_FALSE(source->EndAction(5).barrier);
        EXPECT_FALSE(source->StartAction(5));
    }
    // A show that closes at its end keeps doing so.
    EXPECT_EQ(Source("[Main]\r\nopt_repeat=close\r\n")->RepeatMode(), TRepeatMode::kClose);
    // Choosing a transition of a show without slides is a programming error.
    EXPECT_THROW(Source("")->ChooseTransition(0), EAbort);
}

TEST(KvlSource, HostileSlideCountIsBounded) {
    auto source = Source("[Times]\r\nopt_slidescount=2147483647\r\n");
    // The count is capped at kMaxSlides; with no end times given, every slide ends at 0 and the
    // show is still.
    EXPECT_EQ(source->SlideCount(), TKvlSource::kMaxSlides);
    EXPECT_TRUE(source->IsStill());
}

TEST(KvlSource, EndActions) {
    struct Case {
        const char* slide_keys;
        bool manual;
        bool barrier;
        double loop;
    };
    // Slide 1 lasts 6000 ms with a 1000 ms transition.
    const Case cases[] = {
        {"", false, false, 0},
        {"", true, false, 0},  // absent: never a barrier
        {"Pers_EndAction=\r\n", false, false, 0},
        {"Pers_EndAction=\r\n", true, true, 0},  // present and empty: a barrier in a manual show
        {"Pers_EndAction=pause\r\n", false, true, 0},
        {"Pers_EndAction=PAUSE\r\n", false, true, 0},
        {"Pers_EndAction=loop\r\n", false, true, 5000},
        {"Pers_EndAction=stop\r\n", true, false, 0},
    };
    auto catalog = MakeRef<FakeCatalog>();
    // Slide 0 gets its own 1000 ms transition; the expected loop of 5000 matches the 6000 ms slide
    // less that transition.
    catalog->slides[0] = {TSlideTransitionKind::kOwn, 1000, MakeRef<kvtest::FakeTransition>("x", 1)};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slide_keys) + (c.manual ? " manual" : ""));
        auto source = Source(std::string("[Main]\r\nopt_manualshow=") + (c.manual ? "1" : "0") +
                                 "\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=6000\r\n[Slide1]\r\n" +
                                 c.slide_keys,
                             catalog);
        // In a one-slide show, indices 1 and 7 are slide 0 in later cycles, and each must give the
        // same action.
        for (int32_t index : {0, 1, 7}) {  // every cycle of the slide
            const TEndAction a = source->EndAction(index);
            EXPECT_EQ(a.barrier, c.barrier);
            EXPECT_DOUBLE_EQ(a.loop, c.loop);
        }
    }
}

TEST(KvlSource, StartActionsAndIdentifiers) {
    auto source = Source(
        "[Times]\r\nopt_slidescount=5\r\nopt_synchpos1=1000\r\nopt_synchpos2=2000\r\nopt_synchpos3=3000\r\n"
        "opt_synchpos4=4000\r\nopt_synchpos5=5000\r\n"
        "[Slide1]\r\nslideid=intro\r\nPicture=Pictures\\Beach.jpg\r\nPers_RunApp=1\r\nRunAppFN=notes.txt\r\n"
        "[Slide2]\r\nPicture=Pictures\\Sub/Sunset.final.png\r\nPers_RunApp=1\r\n"
        "[Slide3]\r\nPers_RunApp=0\r\nRunAppFN=calc\r\n"
        "[Slide4]\r\nPicture=Lake\r\nRunAppFN=calc\r\n");
    // An explicit slideid wins over the picture name.
    EXPECT_EQ(source->SlideId(0), "intro");
    // Without slideid, the picture's file name is used after either kind of separator, with only
    // the last extension removed.
    EXPECT_EQ(source->SlideId(1), "Sunset.final");
    EXPECT_EQ(source->SlideId(2), "");
    EXPECT_EQ(source->SlideId(3), "Lake");
    EXPECT_EQ(source->SlideId(4), "");  // no section
    // In a five-slide show, index 5 wraps to slide 0.
    EXPECT_EQ(source->SlideId(5), "intro");
    EXPECT_EQ(source->StartAction(0).value_or("none"), "notes.txt");
    EXPECT_EQ(source->StartAction(10).value_or("none"), "notes.txt");
    // A start action needs both Pers_RunApp=1 and RunAppFN: slide 2 lacks the file, slide 3 has
    // the flag at 0, slide 4 has no flag, and index 1 maps to slide 2 in the second cycle.
    for (int32_t i : {1, 2, 3, 4, -1}) EXPECT_FALSE(source->StartAction(i)) << i;
}

}  // namespace
}  // namespace kv
