#include "engine/show_runner.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/silent_clock.h"
#include "engine/engine_codes.h"
#include "table_timeline.h"

namespace kv {
namespace {

using test::TableTimeline;

// A runner on a timer channel whose clock moves 7 ms per pass, over a show whose three
// slides (0..1000, 1000..2000 with 200 ms in, 2000..3000 with 200 ms in) are all cached.
struct Harness {
    explicit Harness(bool repeat) : show({1000, 2000, 3000}, {0, 200, 200}, repeat) {
        TShowRunner::THooks hooks;
        hooks.before_run = [this] { ++runs; };
        hooks.after_halt = [this] { ++halts; };
        hooks.set_load_mode = [this](int mode) { load_modes.push_back(mode); };
        runner = std::make_unique<TShowRunner>(MakeRef<TTiming>(), hooks);
        runner->Clock().SetPlayer(channel);
        runner->SetTimeline(&show);
        for (int i = 0; i < 3; ++i) spans.push_back(show.Timing(i));
        runner->Seek(0, 1);
    }

    TPassResult Pass() {
        TPassInputs in;
        in.paused = paused;
        in.draw_state = kDrawDeviceReady | kDrawWindowActive;
        in.slides = spans;
        TPassResult r = runner->Pass(in);
        now += 7;
        for (const TKvlEventData& e : r.notifications) {
            EXPECT_EQ(e.code, kNotifyPosition);
            if (e.Data(3)) {
                ++ends;
                end_time = e.Data(1);
            } else {
                reports.push_back(e.Data(1));
            }
        }
        if (r.timed_action) actions.push_back(*r.timed_action);
        return r;
    }
    // Passes until the condition holds (at most limit passes); result: it held.
    template <class F>
    bool PassUntil(F condition, int limit = 5000) {
        for (int i = 0; i < limit; ++i) {
            Pass();
            if (condition()) return true;
        }
        return false;
    }

    TableTimeline show;
    double now = 1000;
    TRef<TSilentClock> channel = MakeRef<TSilentClock>([this] { return now; });
    std::unique_ptr<TShowRunner> runner;
    std::vector<TSlideSpan> spans;
    bool paused = false;
    int runs = 0, halts = 0, ends = 0;
    int64_t end_time = -1;
    std::vector<int> load_modes;
    std::vector<int64_t> reports;
    std::vector<std::string> actions;
};

TEST(ShowRunner, PlaysToTheEndReportingAbout20MsOfShowTimeAndStandsThere) {
    Harness h(false);
    ASSERT_TRUE(h.PassUntil([&] { return h.ends > 0; }));
    EXPECT_EQ(h.end_time, 3000);
    EXPECT_TRUE(h.Pass().draw.forced);  // the pass after the end stops the clock and redraws
    EXPECT_FALSE(h.runner->Running());
    EXPECT_EQ(h.runner->Current(), 3000);
    ASSERT_GT(h.reports.size(), 100u);
    EXPECT_EQ(h.reports.front(), 0);
    for (size_t i = 1; i < h.reports.size(); ++i) {
        EXPECT_GT(h.reports[i] - h.reports[i - 1], 20);
        EXPECT_LE(h.reports[i] - h.reports[i - 1], 28);  // the clock moves 7 ms a pass
    }
    EXPECT_LE(h.reports.back(), 3000);
    EXPECT_EQ(h.runs, 1);
    EXPECT_EQ(h.load_modes, (std::vector<int>{2, 0}));  // loaders yield only while it runs

    // Standing at the end: it does not start again, report again or redraw.
    const size_t reports = h.reports.size();
    for (int i = 0; i < 100; ++i) {
        TPassResult r = h.Pass();
        EXPECT_FALSE(r.draw.forced);
    }
    EXPECT_FALSE(h.runner->Running());
    EXPECT_EQ(h.runs, 1);
    EXPECT_EQ(h.ends, 1);
    EXPECT_EQ(h.reports.size(), reports);

    // A seek back plays on; the end of the same open is not reported twice.
    h.runner->Seek(2500, 2);
    ASSERT_TRUE(h.PassUntil([&] { return !h.runner->Running() && h.runner->Current() == 3000; }));
    EXPECT_EQ(h.ends, 1);
    EXPECT_EQ(h.runs, 2);
    h.runner->BeginOpen();
    h.runner->Seek(2900, 3);
    ASSERT_TRUE(h.PassUntil([&] { return h.ends == 2; }));
}

TEST(ShowRunner, APauseBarrierStopsExactlyAtTheSlidesEndOnce) {
    Harness h(false);
    h.show.end_actions[1] = TSlideEndKind::kPause;
    h.runner->Seek(0, 1);
    ASSERT_TRUE(h.PassUntil([&] { return h.runner->StoppedAtBarrier(); }));
    EXPECT_EQ(h.runner->Current(), 2000);
    EXPECT_FALSE(h.runner->Running());
    EXPECT_EQ(h.channel->GetPosition(), 2000);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(h.Pass().time, 2000);  // holds
    EXPECT_GE(h.reports.back(), 1980);                            // within 20 ms of the barrier
    EXPECT_FALSE(h.runner->Barrier().found);                      // the next search passed over it

    h.runner->ClearStoppedAtBarrier();  // the user goes on
    ASSERT_TRUE(h.PassUntil([&] { return h.ends > 0; }));
    EXPECT_EQ(h.end_time, 3000);
}

TEST(ShowRunner, ALoopBarrierRepeatsTheSlidesSpanAfterItsTransition) {
    Harness h(true);
    h.show.end_actions[2] = TSlideEndKind::kLoop;
    h.runner->Seek(0, 1);
    int loops = 0;
    double highest = 0;
    for (int i = 0; i < 3000; ++i) {
        TPassResult r = h.Pass();
        if (r.barrier_hit) {
            ++loops;
            EXPECT_GE(r.time, 2200);
            EXPECT_LT(r.time, 3000);
            EXPECT_EQ(h.channel->GetPosition(), r.time);  // the player restarts there
        }
        highest = std::max(highest, r.time);
    }
    EXPECT_GE(loops, 10);
    EXPECT_LT(highest, 3000);
    EXPECT_FALSE(h.runner->StoppedAtBarrier());
    EXPECT_EQ(h.ends, 0);
}

TEST(ShowRunner, TimedActionsFireOnceAsTheirSlideStarts) {
    Harness h(true);
    h.show.start_actions[1] = "notes.txt";
    h.runner->Seek(0, 1);
    ASSERT_TRUE(h.PassUntil([&] { return h.runner->Current() > 3500; }));
    EXPECT_EQ(h.actions, (std::vector<std::string>{"notes.txt"}));
    ASSERT_TRUE(h.PassUntil([&] { return h.runner->Current() > 4500; }));
    EXPECT_EQ(h.actions.size(), 2u);  // the next cycle's
}

TEST(ShowRunner, StandsWhilePausedOrWaitingForSlidesAndReportsAfterASeek) {
    Harness h(false);
    h.paused = true;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(h.Pass().time, 0);
    EXPECT_EQ(h.runs, 0);
    EXPECT_EQ(h.reports, (std::vector<int64_t>{0}));  // once, after the seek
    h.paused = false;
    h.spans.pop_back();  // the loader has not built the third slide yet
    for (int i = 0; i < 20; ++i) h.Pass();
    EXPECT_EQ(h.runs, 0);
    h.spans.push_back(h.show.Timing(2));
    h.Pass();
    EXPECT_TRUE(h.runner->Running());

    // Pausing stops the clock where it is and asks for a redraw.
    h.PassUntil([&] { return h.runner->Current() > 500; });
    h.paused = true;
    TPassResult r = h.Pass();
    EXPECT_FALSE(h.runner->Running());
    EXPECT_TRUE(r.draw.forced);
    const double held = r.time;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(h.Pass().time, held);

    // A seek reports its new time under the new request id at the next pass.
    h.runner->Seek(1500, 7);
    EXPECT_EQ(h.runner->RequestId(), 7);
    h.reports.clear();
    h.Pass();
    EXPECT_EQ(h.reports, (std::vector<int64_t>{1500}));
}

TEST(ShowRunner, WithoutAShowNothingRuns) {
    Harness h(false);
    h.runner->SetTimeline(nullptr);
    h.runner->Seek(0, 1);
    for (int i = 0; i < 20; ++i) {
        TPassResult r = h.Pass();
        EXPECT_EQ(r.time, 0);
    }
    EXPECT_EQ(h.runs, 0);
    EXPECT_EQ(h.reports, (std::vector<int64_t>{0}));
}

}  // namespace
}  // namespace kv
