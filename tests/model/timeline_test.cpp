// The slide timeline: records, cycles of repeating shows, the look-up by time, and shows
// that cannot repeat.
#include "model/timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/exceptions.h"

namespace kv {
namespace {

void ExpectTiming(const TSlideTiming& t, double start, double end, double effect, double next,
                  double visible) {
    EXPECT_DOUBLE_EQ(t.start, start);
    EXPECT_DOUBLE_EQ(t.end, end);
    EXPECT_DOUBLE_EQ(t.effect, effect);
    EXPECT_DOUBLE_EQ(t.next_effect, next);
    EXPECT_DOUBLE_EQ(t.visible_end, visible);
}

TEST(SlideTimeline, RecordsClipEffectsAndLinkTheNextOne) {
    // Slide 2 is 0 ms long (equal ends) and slide 3 shorter than its transition.
    TSlideTimeline line({4000, 9000, 9000, 9500}, {1000, 2000, 1500, 3000}, false);
    ASSERT_EQ(line.Count(), 4);
    EXPECT_DOUBLE_EQ(line.Duration(), 9500);
    ExpectTiming(line.Timing(0), 0, 4000, 1000, 2000, 6000);
    ExpectTiming(line.Timing(1), 4000, 9000, 2000, 0, 9000);
    ExpectTiming(line.Timing(2), 9000, 9000, 0, 500, 9500);
    ExpectTiming(line.Timing(3), 9000, 9500, 500, 0, 9500);  // the last of a show that stops
    EXPECT_FALSE(line.IsStill());
}

TEST(SlideTimeline, RepeatingShowShiftsWholeCycles) {
    TSlideTimeline line({1000, 3000, 6000}, {500, 700, 400}, true);
    ASSERT_TRUE(line.Repeats());
    // The last slide leads into the first one again.
    ExpectTiming(line.Timing(2), 3000, 6000, 400, 500, 6500);
    int32_t cycle = -1;
    // Index 2 x count + 1: slide 1 shifted by twice the duration.
    ExpectTiming(line.Timing(7, &cycle), 13000, 15000, 700, 400, 15400);
    EXPECT_EQ(cycle, 2);
    line.Timing(1, &cycle);
    EXPECT_EQ(cycle, 0);
}

TEST(SlideTimeline, BlankRecordsBeforeTheFirstSlide) {
    TSlideTimeline line({1000, 3000}, {800, 0}, true);
    ExpectTiming(line.Timing(-1), kBlankSlideStart, 0, 0, 0, 800);
    ExpectTiming(line.Timing(-2), kFarPastStart, kBlankSlideStart, 0, 0, kBlankSlideStart);
    ExpectTiming(line.Timing(std::numeric_limits<int32_t>::min()), kFarPastStart, kBlankSlideStart, 0, 0,
                 kBlankSlideStart);
}

TEST(SlideTimeline, SlideAtBoundariesAndCycles) {
    const TSlideTimeline repeating({1000, 3000, 3000, 6000}, {0, 0, 0, 0}, true);
    const TSlideTimeline stopping({1000, 3000, 3000, 6000}, {0, 0, 0, 0}, false);
    struct Case {
        double t;
        int32_t expected;
    };
    const Case cases[] = {
        {-5, -1},     {0, -1},    // slide -1 ends at 0 and wins the boundary
        {0.5, 0},     {1000, 0},  // at a boundary the earlier slide wins
        {1000.5, 1},  {3000, 1},  // slide 2 lasts 0 ms and never wins
        {3000.5, 3},  {6000, 3},
        {6000.5, 4},  {7000, 4},
        {7000.5, 5},  {9000, 5},
        {12000, 7},  // the next cycle
        {12000.5, 8}, {6000.0 * 100 + 1, 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repeating.SlideAt(c.t), c.expected) << "t = " << c.t;
        // A show that stops still counts indices past its end the same way.
        EXPECT_EQ(stopping.SlideAt(c.t), c.expected) << "t = " << c.t;
    }
    EXPECT_EQ(repeating.SlideAt(std::nan("")), -1);
    EXPECT_EQ(repeating.SlideAt(1e300), std::numeric_limits<int32_t>::max());
    // Every answer lies inside its record.
    for (double t = 1; t < 20000; t += 250) {
        const TSlideTiming r = repeating.Timing(repeating.SlideAt(t));
        EXPECT_LE(r.start, t);
        EXPECT_GE(r.end, t);
    }
}

TEST(SlideTimeline, DecreasingEndsAreAnOpenError) {
    try {
        TSlideTimeline line({1000, 3000, 2999}, {}, true);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Incorrect time");
    }
    EXPECT_THROW(TSlideTimeline({-1}, {}, true), Exception);
    EXPECT_THROW(TSlideTimeline({std::nan("")}, {}, true), Exception);
}

// Shows without slides, or whose slides all end at 0, would make cycles of length 0: they
// stand still, and no search past their end can run for ever.
TEST(SlideTimeline, ShowsThatCannotRepeatStandStill) {
    struct Case {
        std::vector<double> ends;
        bool repeat;
    };
    const Case cases[] = {{{}, true}, {{}, false}, {{0}, true}, {{0, 0, 0}, true}, {{0, 0}, false}};
    for (const Case& c : cases) {
        TSlideTimeline line(c.ends, std::vector<double>(c.ends.size(), 2000), c.repeat);
        const int32_t count = line.Count();
        SCOPED_TRACE(count);
        EXPECT_TRUE(line.IsStill());
        EXPECT_FALSE(line.Repeats());
        EXPECT_DOUBLE_EQ(line.Duration(), 0);
        // Past the slides the records lie far ahead, so walking forward by visible end stops.
        int32_t index = 0;
        while (line.Timing(index).visible_end < 5000) ++index;
        EXPECT_EQ(index, count);
        ExpectTiming(line.Timing(count + 7), kFarFuture, kFarFuture, 0, 0, kFarFuture);
        EXPECT_EQ(line.SlideAt(0), -1);
        EXPECT_EQ(line.SlideAt(5000), count - 1);
        for (int32_t i = 0; i < count; ++i) ExpectTiming(line.Timing(i), 0, 0, 0, 0, 0);
    }
}

}  // namespace
}  // namespace kv
