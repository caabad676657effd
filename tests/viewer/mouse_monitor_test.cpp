// The pointer over the main window: entering, leaving, hiding after a rest or for good,
// and coming back when the mouse moves.
#include "viewer/mouse_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kv {
namespace {

const TRect kClient{0, 0, 640, 480};

// One call on the monitor and what it must report.
struct Step {
    enum Op { Track, Activity, Tick, HideNow, ShowNow } op;
    int32_t x, y;
    uint64_t now;
    const char* events;  // the callbacks it fires, in order, comma-separated
    bool hidden;         // Hidden() afterwards
    int32_t interval = 0;  // for HideNow
};

class Recorder {
public:
    explicit Recorder(TMouseMonitor& m) {
        m.OnEnter = [this] { Add("enter"); };
        m.OnLeave = [this] { Add("leave"); };
        m.OnHiddenChanged = [this](bool hidden) { Add(hidden ? "hide" : "show"); };
        m.OnTick = [this] { Add("tick"); };
    }
    std::string Take() { return std::exchange(events_, std::string()); }
    void Add(const char* e) { events_ += (events_.empty() ? "" : ",") + std::string(e); }

private:
    std::string events_;
};

void RunSteps(const std::vector<Step>& steps) {
    TMouseMonitor m;
    Recorder rec(m);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const TPoint p{s.x, s.y};
        switch (s.op) {
            case Step::Track: m.Track(p, kClient, s.now); break;
            case Step::Activity: m.Activity(p, s.now); break;
            case Step::Tick: m.Tick(p, kClient, s.now); break;
            case Step::HideNow: m.HideNow(s.interval, s.now, p); break;
            case Step::ShowNow: m.ShowNow(s.now, p); break;
        }
        EXPECT_EQ(rec.Take(), s.events) << "step " << i;
        EXPECT_EQ(m.Hidden(), s.hidden) << "step " << i;
    }
}

TEST(MouseMonitor, HideAfterRestComesBackOnAMoveOfFivePixels) {
    RunSteps({
        {Step::Track, 10, 10, 0, "enter", false},
        {Step::HideNow, 10, 10, 0, "hide", true, 3000},
        {Step::Activity, 14, 6, 100, "", true},      // 4 px in x and in y: not enough
        {Step::Tick, 14, 6, 120, "", true},          // no shape refresh while hidden
        {Step::Activity, 15, 10, 150, "show", false},  // 5 px from where it was hidden
        {Step::Tick, 15, 10, 170, "tick", false},
        {Step::Tick, 15, 10, 3150, "tick", false},   // exactly the interval: not more
        {Step::Tick, 15, 10, 3151, "hide", true},
        {Step::Activity, 15, 5, 3200, "show", false},  // 5 px upwards
        {Step::Activity, 16, 6, 4000, "", false},    // any activity restarts the rest
        {Step::Tick, 16, 6, 7000, "tick", false},
        {Step::Tick, 16, 6, 7001, "hide", true},
        {Step::Activity, 11, 6, 7100, "show", false},  // 5 px to the left
    });
}

TEST(MouseMonitor, HideForGoodNeverComesBack) {
    RunSteps({
        {Step::Track, 10, 10, 0, "enter", false},
        {Step::HideNow, 10, 10, 0, "hide", true, 0},
        {Step::Activity, 300, 300, 100, "", true},
        {Step::Activity, 10, 10, 200, "", true},
        {Step::Tick, 10, 10, 100000, "", true},
        // A visible pointer (shown by the window, e.g. over the navigation bar) is never
        // hidden again by rest.
        {Step::ShowNow, 10, 10, 100020, "show", false},
        {Step::Tick, 10, 10, 900000, "tick", false},
    });
}

TEST(MouseMonitor, NeverHideShowsAHiddenPointerAndIgnoresRest) {
    RunSteps({
        {Step::Track, 10, 10, 0, "enter", false},
        {Step::HideNow, 10, 10, 0, "hide", true, 500},
        {Step::HideNow, 10, 10, 20, "show", false, -1},
        {Step::Tick, 10, 10, 100000, "tick", false},
        {Step::HideNow, 10, 10, 100020, "", false, -1},  // no change, no report
    });
}

TEST(MouseMonitor, EnterAndLeaveFollowTheClientRectangle) {
    RunSteps({
        {Step::Track, -1, 10, 0, "", false},         // starts outside: nothing to report
        {Step::Track, 0, 0, 10, "enter", false},     // left and top edges are inside
        {Step::Track, 639, 479, 20, "", false},      // last pixel still inside
        {Step::Track, 640, 479, 30, "leave", false},  // right edge is outside
        {Step::Tick, 640, 479, 40, "", false},       // no tick outside
        {Step::Tick, 639, 480, 50, "", false},       // bottom edge is outside
        {Step::Tick, 5, 5, 60, "enter,tick", false},  // a tick notices entering too
        {Step::Tick, -5, 5, 80, "leave", false},
    });
}

TEST(MouseMonitor, ComingBackAfterALongAbsenceIsNotHiddenAtOnce) {
    RunSteps({
        {Step::Track, 10, 10, 0, "enter", false},
        {Step::HideNow, 10, 10, 0, "hide", true, 1000},
        {Step::Activity, 100, 100, 10, "show", false},
        {Step::Track, 700, 100, 20, "leave", false},
        // Outside for ten seconds: the rest counts from the moment it came back.
        {Step::Tick, 100, 100, 10020, "enter,tick", false},
        {Step::Tick, 100, 100, 11020, "tick", false},
        {Step::Tick, 100, 100, 11021, "hide", true},
    });
}

// Hidden at the start, before the window is under the pointer: the window that appears
// beneath it reports the pointer's place, which is no move.
TEST(MouseMonitor, APointerHiddenBeforeItCameInStaysHiddenWhereItEnters) {
    RunSteps({
        {Step::HideNow, -1, -1, 0, "hide", true, 3000},
        {Step::Track, 300, 200, 50, "enter", true},
        {Step::Activity, 300, 200, 50, "", true},
        {Step::Activity, 304, 204, 60, "", true},
        {Step::Activity, 305, 200, 70, "show", false},  // a real move of 5 px shows it
    });
}

TEST(MouseMonitor, ATickSourceThatGoesBackwardsHidesNothing) {
    RunSteps({
        {Step::Track, 10, 10, 5000, "enter", false},
        {Step::HideNow, 10, 10, 5000, "hide", true, 100},
        {Step::Activity, 30, 30, 5000, "show", false},
        {Step::Tick, 30, 30, 10, "tick", false},
    });
}

TEST(MouseMonitor, FarApartCoordinatesDoNotOverflow) {
    RunSteps({
        {Step::Track, 10, 10, 0, "enter", false},
        {Step::HideNow, 2147483647, 2147483647, 0, "hide", true, 100},
        {Step::Activity, -2147483647 - 1, 2147483647, 10, "show", false},
    });
}

TEST(MouseMonitor, AHandlerMayTurnTheHidingStraightBack) {
    // Over the navigation bar the window keeps the pointer visible.
    TMouseMonitor m;
    Recorder rec(m);
    m.OnHiddenChanged = [&](bool hidden) {
        rec.Add(hidden ? "hide" : "show");
        if (hidden) m.ShowNow(0, TPoint{});
    };
    m.Track({10, 10}, kClient, 0);
    m.HideNow(100, 0, {10, 10});
    EXPECT_FALSE(m.Hidden());
    rec.Take();
    m.Tick({10, 10}, kClient, 101);
    EXPECT_EQ(rec.Take(), "hide,show,tick");
    EXPECT_FALSE(m.Hidden());
    EXPECT_EQ(m.HideInterval(), 100);
}

}  // namespace
}  // namespace kv
