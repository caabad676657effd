// Where go to slide, next slide and previous slide seek to.
#include "viewer/navigation_times.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "model/source_fixtures.h"
#include "model/timeline.h"

namespace kv {
namespace {

// Five slides of 5 s, each entered by a 1 s transition.
TSlideTimeline FiveByFive(bool repeat) {
    return TSlideTimeline({5000, 10000, 15000, 20000, 25000}, {1000, 1000, 1000, 1000, 1000}, repeat);
}

TEST(NavigationTimes, PreviousSlideGoesWhereTheSlideBeforeIsFullyShown) {
    const TSlideTimeline timeline = FiveByFive(false);
    const TNavigationShow show{timeline, false};
    struct Case {
        double t;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {12000, 6000},   // inside the third slide: the second is fully shown at 6 s
        {10000, 6000},   // exactly the end of the second slide: that slide fully shown
        {15000, 11000},  // end of the third
        {24999, 16000},  // inside the fifth
        {25000, 21000},  // the very end
        {7000, 0},       // inside the second slide: the first
        {5000, 1000},    // end of the first slide: the first fully shown
        {5400, 0},
        {1000, 0},
        {0, 0},          // before the first slide there is nothing earlier
        {-500, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PrevSlideTime(show, c.t), c.expected) << c.t;
}

TEST(NavigationTimes, PreviousSlideSkipsSlidesTooShortToReturnTo) {
    // Slide 2 (index 1) lasts 300 ms: from just after it, returning to it is not worth it.
    const TSlideTimeline timeline({5000, 5300, 10000, 15000}, {0, 0, 0, 0}, false);
    const TNavigationShow show{timeline, false};
    EXPECT_EQ(PrevSlideTime(show, 5400), 0);       // b = 1: 0
    EXPECT_EQ(PrevSlideTime(show, 10200), 5300);   // slide 3 lies 4900 ms back
    const TSlideTimeline short3({5000, 10000, 10300, 15000}, {0, 0, 0, 0}, false);
    const TNavigationShow show3{short3, false};
    EXPECT_EQ(PrevSlideTime(show3, 10400), 5000);  // slide 3 too short: where slide 2 is shown
    // At the end of a first slide shorter than 500 ms there is no slide before it.
    const TSlideTimeline short1({300, 5000}, {0, 0}, false);
    EXPECT_EQ(PrevSlideTime(TNavigationShow{short1, false}, 300), 0);
}

TEST(NavigationTimes, NextSlideStopsAtTheEndOrGoesRound) {
    const TSlideTimeline once = FiveByFive(false);
    const TSlideTimeline round = FiveByFive(true);
    const TNavigationShow stop{once, false}, repeat{round, true};
    struct Case {
        double t;
        bool paused;
        int32_t stop_expected;
        int32_t repeat_expected;
    };
    const std::vector<Case> cases = {
        {-10, false, 0, 0},
        {0, false, 5000, 5000},  // at 0 the blank before the first slide: the second slide next
        {2000, false, 5000, 5000},
        {2000, true, 6000, 6000},     // paused: the transition already played
        {5000, false, 10000, 10000},  // at a boundary: the slide after the one that ends there
        {12000, false, 15000, 15000},
        {22000, false, 25000, 25000},  // from the last slide: the end, or round to the first
        {22000, true, 25000, 26000},   // the end has no transition to wait for
        {25000, false, 25000, 30000},
        {27000, false, 25000, 30000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextSlideTime(stop, c.t, c.paused), c.stop_expected) << c.t << " " << c.paused;
        EXPECT_EQ(NextSlideTime(repeat, c.t, c.paused), c.repeat_expected) << c.t << " " << c.paused;
    }
}

TEST(NavigationTimes, CutsGetOneMillisecondIntoTheSlide) {
    const TSlideTimeline cuts({4000, 4000, 9000}, {0, 0, 0}, false);
    const TNavigationShow show{cuts, false};
    // 1 ms past the slide of length 0, so the slide after it shows.
    EXPECT_EQ(NextSlideTime(show, 1000, false), 4001);
    EXPECT_EQ(NextSlideTime(show, 1000, true), 4001);
    EXPECT_EQ(NextSlideTime(show, 5000, false), 9000);  // the end position: no extra ms
    EXPECT_EQ(SlideStartTime(show, 0), 1);
    EXPECT_EQ(SlideStartTime(show, 2), 4001);
    EXPECT_EQ(SlideStartTime(show, 3), 9000);
}

TEST(NavigationTimes, GoToSlideKeepsInsideTheShow) {
    const TSlideTimeline once = FiveByFive(false);
    const TSlideTimeline round = FiveByFive(true);
    const TNavigationShow stop{once, false}, repeat{round, true};
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        int64_t index;
        int32_t stop_expected;
        int32_t repeat_expected;
    };
    const std::vector<Case> cases = {
        {-1, 0, 0},  {kMin - 1, 0, 0},  {0, 0, 0},  {2, 10000, 10000},  {4, 20000, 20000},
        {5, 25000, 25000},  // the end position, or the first slide of the second round
        {7, 25000, 35000},
        // Far rounds stay inside the 32-bit range instead of wrapping.
        {kMax, 25000, std::numeric_limits<int32_t>::max()},
        {kMax + 10, 25000, std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlideStartTime(stop, c.index), c.stop_expected) << c.index;
        EXPECT_EQ(SlideStartTime(repeat, c.index), c.repeat_expected) << c.index;
    }
}

TEST(NavigationTimes, EmptyAndStillShowsGiveTheStart) {
    const TSlideTimeline none({}, {}, true);
    const TNavigationShow empty{none, false};
    EXPECT_EQ(SlideStartTime(empty, 3), 0);
    EXPECT_EQ(NextSlideTime(empty, 100, false), 0);
    EXPECT_EQ(PrevSlideTime(empty, 100), 0);
    const TSlideTimeline still({0, 0, 0}, {0, 0, 0}, false);
    const TNavigationShow s{still, false};
    EXPECT_EQ(NextSlideTime(s, 0, false), 1);
    EXPECT_EQ(PrevSlideTime(s, 0), 0);
    EXPECT_EQ(SlideStartTime(s, 3), 0);
}

TEST(NavigationTimes, HalfMillisecondsRoundToEven) {
    const TSlideTimeline t({2000.5, 4001.5, 6000}, {0.5, 1.5, 0}, false);
    const TNavigationShow show{t, false};
    EXPECT_EQ(SlideStartTime(show, 1), 2000);            // 2000.5 -> 2000; has a transition
    EXPECT_EQ(SlideStartTime(show, 2), 4003);            // 4001.5 -> 4002, a cut: + 1
    EXPECT_EQ(NextSlideTime(show, 100, true), 2002);     // + round(1.5) = 2
    EXPECT_EQ(NextSlideTime(show, 2500, false), 4003);
}

TEST(NavigationTimes, SlidesAreFoundByTheirExactName) {
    const auto source = kvtest::Source(
        "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=1000\r\nopt_synchpos2=2000\r\nopt_synchpos3=3000\r\n"
        "[Slide1]\r\nslideid=Intro\r\n[Slide2]\r\nPicture=Pictures\\Beach.jpg\r\n[Slide3]\r\nslideid=Beach\r\n");
    EXPECT_EQ(FindSlideByName(*source, "Intro"), 0);
    EXPECT_EQ(FindSlideByName(*source, "Beach"), 1);  // the first of two of that name
    EXPECT_EQ(FindSlideByName(*source, "intro"), -1);
    EXPECT_EQ(FindSlideByName(*source, ""), -1);
    EXPECT_EQ(FindSlideByName(*source, "Nowhere"), -1);
}

}  // namespace
}  // namespace kv
