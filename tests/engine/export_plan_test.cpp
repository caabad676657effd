// The clock of an exported show: holds at barriers, loops passed over, frame times exact at
// whole and fractional rates, sound frames that end with the file.

#include "engine/export_plan.h"

#include <gtest/gtest.h>

#include "table_timeline.h"

namespace {

using kv::TExportPlan;
using kv::TSlideEndKind;
using kv::test::TableTimeline;

TEST(ExportPlan, BarriersHoldAndLoopsPlayOnce) {
    // Slides end at 1000, 2000, 3000, 4000: a pause at the end of the first, a loop at the
    // end of the second, a pause at the end of the last (the end of the show: no hold).
    TableTimeline timeline({1000, 2000, 3000, 4000}, {0, 200, 0, 0}, false);
    timeline.end_actions = {
        {0, TSlideEndKind::kPause}, {1, TSlideEndKind::kLoop}, {3, TSlideEndKind::kPause}};
    const TExportPlan plan(timeline, 0, 4000, 500, 30, 1);
    ASSERT_EQ(plan.Holds().size(), 1u);
    EXPECT_EQ(plan.Holds()[0].at, 1000);
    EXPECT_EQ(plan.Duration(), 4500);
    EXPECT_EQ(plan.FrameCount(), 135);
    struct Case {
        double file, show;
    } cases[] = {{0, 0},       {999, 999},   {1000, 1000}, {1200, 1000}, {1499, 1000},
                 {1500, 1000}, {1501, 1001}, {2600, 2100}, {4500, 4000}, {9000, 4000}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(plan.ShowTimeAt(c.file), c.show) << c.file;

    // A span that starts after the barrier has no hold; no hold at all with 0 ms.
    EXPECT_TRUE(TExportPlan(timeline, 1500, 4000, 500, 30, 1).Holds().empty());
    EXPECT_TRUE(TExportPlan(timeline, 0, 4000, 0, 30, 1).Holds().empty());
    // A span that ends at the barrier does not hold there either.
    EXPECT_TRUE(TExportPlan(timeline, 0, 1000, 500, 30, 1).Holds().empty());
}

TEST(ExportPlan, FramesAtExactTimesForWholeAndFractionalRates) {
    TableTimeline timeline({2000}, {}, true);
    struct Case {
        int32_t num, den;
        double from, to;
        int64_t frames;
        int64_t probe;
        double probe_show;
    } cases[] = {
        {30, 1, 0, 2000, 60, 45, 1500},
        {25, 1, 500, 2000, 38, 37, 500 + 37 * 40},  // 1500 ms: 37.5 frames, 38 start before the end
        {30000, 1001, 0, 1000, 30, 29, 29 * 1001.0 / 30},
        {60, 1, 0, 10, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const TExportPlan plan(timeline, c.from, c.to, 3000, c.num, c.den);
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        EXPECT_EQ(plan.FrameCount(), c.frames);
        EXPECT_DOUBLE_EQ(plan.FrameShowTime(c.probe), c.probe_show);
        // The sound ends with the file, whole frames of it before.
        EXPECT_EQ(plan.SoundFramesThrough(plan.FrameCount() - 1),
                  int64_t(std::llround((c.to - c.from) * 44.1)));
        if (plan.FrameCount() > 1) {
            EXPECT_EQ(plan.SoundFramesThrough(0), int64_t(std::llround(1000.0 * c.den / c.num * 44.1)));
        }
    }
}

}  // namespace
