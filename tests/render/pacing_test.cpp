// The presentation schedule as pure arithmetic on times handed in: no clock is read.

#include "render/pacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kv {
namespace {

TEST(PresentSchedule, PeriodIsTheDisplaysAsAFraction) {
    EXPECT_NEAR(DisplayPeriodMs(60), 16.6667, 1e-3);
    EXPECT_NEAR(DisplayPeriodMs(75), 13.3333, 1e-3);
    EXPECT_NEAR(DisplayPeriodMs(0), 16.6667, 1e-3) << "no rate reported: 60 Hz";
    EXPECT_NEAR(DisplayPeriodMs(-1), 16.6667, 1e-3);
}

TEST(PresentSchedule, SlotsByCase) {
    const double p = 1000.0 / 60.0;
    struct Case {
        const char* what;
        TPresentSchedule schedule;
        double now;
        double due, sleep;
    } cases[] = {
        {"the first frame presents at once", {0, false}, 500, 500, 0},
        {"early: waits for one period after the last due time", {1000, true}, 1005, 1000 + p, 1000 + p - 1005},
        {"exactly due", {1000, true}, 1000 + p, 1000 + p, 0},
        {"late by less than a period: at once, the grid kept", {1000, true}, 1000 + 1.5 * p, 1000 + p, 0},
        {"late by more than a period: the schedule starts at now", {1000, true}, 1000 + 2.5 * p, 1000 + 2.5 * p,
         0},
        {"after a long pause: no burst", {1000, true}, 60000, 60000, 0},
        {"a schedule far ahead of now starts again", {5000, true}, 1000, 1000, 0},
    };
    for (const Case& c : cases) {
        const TPresentSlot slot = NextPresentSlot(c.schedule, c.now, p);
        EXPECT_NEAR(slot.due, c.due, 1e-9) << c.what;
        EXPECT_NEAR(slot.sleep, c.sleep, 1e-9) << c.what;
    }
}

// Frames that each cost less than a period come exactly a period apart, with no drift from
// rounding to whole milliseconds; frames that cost more come as they are ready.
TEST(PresentSchedule, FixedRateWithoutDriftAndNoBurstWhenSlow) {
    const double p = DisplayPeriodMs(60);
    for (double cost : {2.0, 9.0, 16.0}) {
        TPresentSchedule schedule;
        double now = 100;
        std::vector<double> presented;
        for (int i = 0; i < 600; ++i) {
            const TPresentSlot slot = NextPresentSlot(schedule, now, p);
            now += slot.sleep;
            presented.push_back(now);
            schedule = {slot.due, true};
            now += cost;  // the next frame is drawn
        }
        // 600 frames take 599 periods: 60 a second exactly.
        EXPECT_NEAR(presented.back() - presented.front(), 599 * p, 1e-6) << cost;
    }
    TPresentSchedule schedule;
    double now = 100;
    double last = 0;
    for (int i = 0; i < 50; ++i) {
        const TPresentSlot slot = NextPresentSlot(schedule, now, p);
        now += slot.sleep;
        if (i > 0) {
            EXPECT_GE(now - last, 40 - 1e-9) << "a slow frame is never followed by a burst";
        }
        last = now;
        schedule = {slot.due, true};
        now += 40;
    }
}

TEST(PresentSchedule, SwapThatDoesNotWaitIsDistrusted) {
    const double p = DisplayPeriodMs(60);
    TSwapWaitCheck waits;
    for (int i = 0; i < 20; ++i) waits.Swapped(100 + i * p, p);
    EXPECT_TRUE(waits.Trusted()) << "swaps a period apart wait for the display";
    // One quick swap now and then (a frame after a pause) is no proof.
    waits.Swapped(100 + 20 * p + 1, p);
    waits.Swapped(100 + 22 * p, p);
    EXPECT_TRUE(waits.Trusted());

    TSwapWaitCheck never;
    for (int i = 0; i < TSwapWaitCheck::kFastSwapsToDistrust + 1; ++i) never.Swapped(100 + i * 2.0, p);
    EXPECT_FALSE(never.Trusted()) << "swaps 2 ms apart do not wait for a 60 Hz display";
}

}  // namespace
}  // namespace kv
