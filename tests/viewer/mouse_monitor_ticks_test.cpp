// When the pointer's timer must tick: often just after the mouse moved, then only when
// the pointer is due to be hidden, and never while nothing can happen until it moves.
#include <gtest/gtest.h>

#include "viewer/mouse_monitor.h"

namespace kv {
namespace {

const TRect kClient{0, 0, 640, 480};

TEST(MouseMonitorTicks, NextTickByCase) {
    constexpr int32_t tick = TMouseMonitor::kTickMs;
    constexpr int32_t busy = TMouseMonitor::kBusyMs;
    {
        TMouseMonitor m;
        EXPECT_EQ(m.NextTickIn(0), -1) << "outside: no ticks";
        m.HideNow(5000, 0, {10, 10});
        m.ShowNow(0, {10, 10});
        m.Track({10, 10}, kClient, 1000);
        EXPECT_EQ(m.NextTickIn(1000), tick) << "just entered";
        EXPECT_EQ(m.NextTickIn(1000 + busy - 1), tick);
        EXPECT_EQ(m.NextTickIn(1000 + busy), 5000 - busy + 1) << "resting: the tick that hides it";
        EXPECT_EQ(m.NextTickIn(1000 + 4990), tick) << "never sooner than a tick";
        EXPECT_EQ(m.NextTickIn(1000 + 7000), tick) << "overdue";
        m.Tick({10, 10}, kClient, 1000 + 5001);
        ASSERT_TRUE(m.Hidden());
        EXPECT_EQ(m.NextTickIn(1000 + 5001), -1) << "hidden: the next move shows it";
        m.Activity({40, 40}, 7000);
        ASSERT_FALSE(m.Hidden());
        EXPECT_EQ(m.NextTickIn(7000), tick) << "moved again";
    }
    {
        TMouseMonitor m;  // never hidden
        m.Track({10, 10}, kClient, 1000);
        EXPECT_EQ(m.NextTickIn(1000 + busy), -1) << "at rest and never hidden: nothing to do";
        m.Track({-5, 10}, kClient, 3000);
        EXPECT_EQ(m.NextTickIn(3000), -1) << "left";
    }
}

}  // namespace
}  // namespace kv
