#include "engine/index_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "table_timeline.h"

namespace kv {
namespace {

using test::TableTimeline;

TEST(IndexRangeAt, WalksWithTheClockAndKeepsTheOutgoingSlideDuringTransitions) {
    // Slides 0..1000, 1000..2000, 2000..3000 with 200 ms transitions into 1 and 2.
    TableTimeline show({1000, 2000, 3000}, {0, 200, 200}, false);
    struct Case {
        double t;
        int32_t first, last;
    };
    const Case cases[] = {
        {0, 0, 0},    {0.4, 0, 0},    // whole ms: rounds to 0
        {1, 0, 0},    {999.5, 0, 1},  // rounds to 1000 (ties to even): slide 1 starts
        {1100, 0, 1},                 // transition into slide 1
        {1200, 0, 1}, {1201, 1, 1},  {2500, 2, 2}, {1100, 0, 1},  // back again
        {-5, -1, -1},                                             // before the start: the blank alone
    };
    TIndexCursor cursor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        TIndexRange r = cursor.IndexRangeAt(show, c.t);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
    }
}

TEST(IndexRangeAt, RepeatingShowsAreCrossedACycleAtATime) {
    TableTimeline show({1000, 2000, 3000}, {0, 200, 200}, true);
    TIndexCursor cursor;
    // Far into a show that repeats for weeks, and back.
    const double weeks = 3.0 * 7 * 24 * 3600 * 1000;  // a whole number of cycles
    TIndexRange r = cursor.IndexRangeAt(show, weeks + 1500);
    const int32_t cycles = int32_t(weeks / 3000);
    EXPECT_EQ(r.first, cycles * 3 + 1);
    EXPECT_EQ(r.last, cycles * 3 + 1);
    // At a cycle's end the next cycle's first slide comes in (its transition from the last).
    r = cursor.IndexRangeAt(show, weeks + 3000);
    EXPECT_EQ(r.first, cycles * 3 + 2);
    EXPECT_EQ(r.last, cycles * 3 + 3);
    r = cursor.IndexRangeAt(show, 1500);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.last, 1);
}

TEST(IndexRangeAt, HostileTimelinesAndTimesEndTheSearch) {
    struct Case {
        const char* name;
        std::vector<double> ends;
        bool repeat;
        double t;
    };
    const Case cases[] = {
        {"all slides of 0 ms, repeating", {0, 0, 0}, true, 500},
        {"ten thousand slides of 0 ms", std::vector<double>(10000, 0.0), true, 1e9},
        {"far past a show that ends", {1000, 2000}, false, 1e15},
        {"far before the start", {1000, 2000}, true, -1e15},
        {"not a number", {1000, 2000}, true, std::nan("")},
        {"infinity", {1000, 2000}, true, INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableTimeline show(c.ends, {}, c.repeat);
        TIndexCursor cursor;
        for (int pass = 0; pass < 3; ++pass) {
            TIndexRange r = cursor.IndexRangeAt(show, c.t);  // must return
            EXPECT_GE(r.first, -1);
            EXPECT_GE(r.last, r.first);
            EXPECT_LE(r.last, r.first + 1);
        }
    }
}

}  // namespace
}  // namespace kv
