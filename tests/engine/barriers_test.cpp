#include "engine/barriers.h"

#include <gtest/gtest.h>

#include "table_timeline.h"

namespace kv {
namespace {

using test::TableTimeline;

// Four slides of 1 s each with a 200 ms transition into each one after the first.
TableTimeline FourSlides(bool repeat) {
    return TableTimeline({1000, 2000, 3000, 4000}, {0, 200, 200, 200}, repeat);
}

TEST(FindBarrier, FindsTheNextPauseOrLoopAndNeverTheSameTwice) {
    TableTimeline show = FourSlides(false);
    show.end_actions[1] = TSlideEndKind::kPause;
    show.end_actions[2] = TSlideEndKind::kLoop;
    struct Case {
        double from;
        TBarrier previous;
        bool found;
        int32_t index;
        double time, loop;
    };
    const TBarrier none;
    const Case cases[] = {
        {0, none, true, 1, 2000, 0},
        {1999, none, true, 1, 2000, 0},
        // Standing at the pause: the search starts at its slide and passes over it.
        {2000, TBarrier{true, 1, 2000, 0}, true, 2, 3000, 800},
        // The loop repeats the slide after its transition: 1000 - 200.
        {2500, none, true, 2, 3000, 800},
        // Past the last barrier of a show that ends: the end, at the show's duration.
        {3000, TBarrier{true, 2, 3000, 800}, false, 3, 4000, 0},
        {3500, none, false, 3, 4000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        TBarrier b = FindBarrier(&show, true, c.from, c.previous);
        EXPECT_EQ(b.found, c.found);
        EXPECT_EQ(b.index, c.index);
        EXPECT_EQ(b.time, c.time);
        EXPECT_EQ(b.loop, c.loop);
    }
}

TEST(FindBarrier, RepeatingShowsFindBarriersInLaterCyclesOrNever) {
    TableTimeline show = FourSlides(true);
    show.end_actions[0] = TSlideEndKind::kPause;
    TBarrier b = FindBarrier(&show, true, 1000, TBarrier{true, 0, 1000, 0});
    EXPECT_TRUE(b.found);
    EXPECT_EQ(b.index, 4);
    EXPECT_EQ(b.time, 5000);

    TableTimeline plain = FourSlides(true);
    b = FindBarrier(&plain, true, 123456, TBarrier{});
    EXPECT_FALSE(b.found);
    EXPECT_EQ(b.index, kLastSearchIndex);
    EXPECT_EQ(b.time, kNeverTime);

    // Disabled barriers, or no show: nothing stops it.
    EXPECT_FALSE(FindBarrier(&show, false, 0, TBarrier{}).found);
    EXPECT_EQ(FindBarrier(nullptr, true, 0, TBarrier{}).time, kNeverTime);
}

TEST(FindBarrier, SlidesOfNoLengthDoNotHoldTheSearch) {
    // Every slide lasts 0 ms and the show claims to repeat: no cycle ever moves on.
    TableTimeline show({0, 0, 0}, {}, true);
    show.end_actions[1] = TSlideEndKind::kPause;
    TBarrier b = FindBarrier(&show, true, 0, TBarrier{});
    EXPECT_FALSE(b.found);
    // Ten thousand slides of 0 ms: bounded by the slide count, not the index range.
    TableTimeline many(std::vector<double>(10000, 0.0), {}, true);
    EXPECT_FALSE(FindBarrier(&many, true, 0, TBarrier{}).found);
}

TEST(FindNextTimedAction, FindsStartsAfterTheTimeAndMovesPastTheLastOne) {
    TableTimeline show = FourSlides(true);
    show.start_actions[2] = "calc";
    TTimedAction a = FindNextTimedAction(&show, true, 0, TTimedAction{});
    EXPECT_EQ(a.index, 2);
    EXPECT_EQ(a.time, 2001);
    EXPECT_EQ(a.text, "calc");
    // From that action's time: the next cycle's.
    a = FindNextTimedAction(&show, true, a.time, a);
    EXPECT_EQ(a.index, 6);
    EXPECT_EQ(a.time, 6001);
    // Just after a start, within the same slide: the next cycle too.
    a = FindNextTimedAction(&show, true, 2500, TTimedAction{});
    EXPECT_EQ(a.index, 6);

    TableTimeline none = FourSlides(false);
    a = FindNextTimedAction(&none, true, 0, TTimedAction{});
    EXPECT_EQ(a.index, kLastSearchIndex);
    EXPECT_EQ(a.time, kNeverTime);
    EXPECT_TRUE(a.text.empty());
    EXPECT_EQ(FindNextTimedAction(&show, false, 0, TTimedAction{}).time, kNeverTime);
}

TEST(ApplyBarrier, PausesStopAtTheBarrierAndLoopsJumpBackByWholeLoops) {
    const TBarrier pause{true, 1, 2000, 0};
    const TBarrier loop{true, 2, 3000, 800};
    struct Case {
        const char* name;
        bool running;
        TBarrier barrier;
        double new_time;
        bool hit, stopped;
        double current;
    };
    const Case cases[] = {
        {"before the pause", true, pause, 1999.5, false, false, 1999.5},
        {"at the pause", true, pause, 2000, true, true, 2000},
        {"past the pause", true, pause, 2016, true, true, 2000},
        {"standing", false, pause, 2016, false, false, 2016},
        {"not found", true, TBarrier{}, 1e12, false, false, 1e12},
        {"at the loop", true, loop, 3000, true, false, 2200},
        {"just past the loop", true, loop, 3010, true, false, 2210},
        {"three loops past", true, loop, 3000 + 3 * 800 + 5, true, false, 2205},
        {"far past the loop", true, loop, 3000 + 1e9, true, false, 2200},
        // A loop of no length cannot jump back: it stands like a pause.
        {"empty loop", true, TBarrier{true, 2, 3000, -5}, 3100, true, true, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBarrierStep s = ApplyBarrier(c.running, c.barrier, c.new_time);
        EXPECT_EQ(s.hit, c.hit);
        EXPECT_EQ(s.stopped, c.stopped);
        EXPECT_DOUBLE_EQ(s.current, c.current);
        if (s.hit && !s.stopped) {
            EXPECT_LT(s.current, c.barrier.time);
        }
    }
}

}  // namespace
}  // namespace kv
