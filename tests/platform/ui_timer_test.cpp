#include "platform/ui_timer.h"

#include <gtest/gtest.h>

#include "foundation/ref_ptr.h"

namespace kv {
namespace {

// A UI timer on a clock the test moves by hand, counting its ticks.
struct TimerFixture {
    uint64_t now = 1000;
    int ticks = 0;
    TRef<TUiTimer> timer = MakeRef<TUiTimer>([this] { return now; });
    TimerFixture() {
        timer->SetOnTick([this] { ++ticks; });
        timer->SetInterval(100);
    }
    // Polls at a given time; result: ticked.
    bool At(uint64_t t) {
        now = t;
        return timer->Poll(now);
    }
};

TEST(UiTimer, TicksOncePerPeriodFromTheStart) {
    TimerFixture f;
    EXPECT_FALSE(f.At(1200));  // not started
    f.now = 1000;
    f.timer->Start();
    EXPECT_TRUE(f.timer->Running());
    EXPECT_EQ(UiTimersWaitTime(), 100);
    EXPECT_FALSE(f.At(1099));
    EXPECT_EQ(UiTimersWaitTime(), 1);
    EXPECT_TRUE(f.At(1100));
    EXPECT_FALSE(f.At(1100));
    EXPECT_EQ(f.timer->DueTick(), 1200u);
    EXPECT_TRUE(f.At(1210));
    // Late service keeps the grid: the next tick is still due at 1300.
    EXPECT_EQ(f.timer->DueTick(), 1300u);
    EXPECT_EQ(f.ticks, 2);
}

TEST(UiTimer, PeriodsMissedWhileBusyCollapseIntoOneTick) {
    TimerFixture f;
    f.timer->Start();
    EXPECT_TRUE(f.At(1550));
    EXPECT_EQ(f.ticks, 1);
    EXPECT_EQ(f.timer->DueTick(), 1600u);
    EXPECT_FALSE(f.At(1599));
}

TEST(UiTimer, NewIntervalOrStartOnARunningTimerRestartsThePeriod) {
    TimerFixture f;
    f.timer->Start();
    f.now = 1060;
    f.timer->SetInterval(100);
    EXPECT_FALSE(f.At(1100));  // the first period would have ended here
    EXPECT_FALSE(f.At(1159));
    EXPECT_TRUE(f.At(1160));

    f.now = 1200;
    f.timer->Start();
    EXPECT_FALSE(f.At(1260));
    EXPECT_TRUE(f.At(1300));

    f.now = 1310;
    f.timer->SetInterval(20);
    EXPECT_EQ(f.timer->Interval(), 20);
    EXPECT_TRUE(f.At(1330));
    EXPECT_EQ(f.ticks, 3);
}

TEST(UiTimer, StoppedTimerNeverTicksAndIntervalChangeDoesNotStartIt) {
    TimerFixture f;
    f.timer->Start();
    f.timer->Stop();
    EXPECT_FALSE(f.timer->Running());
    EXPECT_EQ(UiTimersWaitTime(), -1);
    EXPECT_FALSE(f.At(5000));
    f.timer->SetInterval(0);  // counts as 1 ms
    EXPECT_EQ(f.timer->Interval(), 1);
    EXPECT_FALSE(f.timer->Running());
    EXPECT_FALSE(f.At(6000));
    EXPECT_EQ(f.ticks, 0);
}

TEST(UiTimer, HandlerMayStopOrRetimeItsOwnTimer) {
    TimerFixture f;
    f.timer->SetOnTick([&] {
        ++f.ticks;
        if (f.ticks == 1) f.timer->SetInterval(300);  // from now (1100): due at 1400
        if (f.ticks == 2) f.timer->Stop();
    });
    f.timer->Start();
    EXPECT_TRUE(f.At(1100));
    EXPECT_EQ(f.timer->DueTick(), 1400u);
    EXPECT_FALSE(f.At(1399));
    EXPECT_TRUE(f.At(1400));
    EXPECT_FALSE(f.timer->Running());
    EXPECT_FALSE(f.At(2000));
}

TEST(UiTimer, LoopServesTheEarliestTimerAndForgetsFreedOnes) {
    TimerFixture a;
    TimerFixture b;
    b.now = a.now;
    b.timer->SetInterval(30);
    a.timer->Start();
    b.timer->Start();
    EXPECT_EQ(UiTimersWaitTime(), 30);
    a.now = b.now = 1030;
    ServeUiTimers();
    EXPECT_EQ(a.ticks, 0);
    EXPECT_EQ(b.ticks, 1);
    b.timer.reset();  // a running timer that goes away leaves the loop's list
    EXPECT_EQ(UiTimersWaitTime(), 70);
    a.timer->Stop();
    EXPECT_EQ(UiTimersWaitTime(), -1);
}

}  // namespace
}  // namespace kv
