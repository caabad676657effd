#include "engine/show_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "audio/silent_clock.h"

namespace kv {
namespace {

// A timer channel on a clock the test moves by hand.
struct ManualTimer {
    double now = 5000;
    TRef<TSilentClock> channel = MakeRef<TSilentClock>([this] { return now; });
};

TEST(TimerChannel, PositionAdvancesOnlyWhilePlayingAndStopsAtTheBarrier) {
    ManualTimer t;
    TSilentClock& c = *t.channel;
    EXPECT_TRUE(c.IsReady());
    EXPECT_EQ(c.GetPosition(), 0);
    t.now += 100;
    EXPECT_EQ(c.GetPosition(), 0);  // halted: stands
    c.SetPlaying(true);
    c.SetPlaying(true);  // no change
    t.now += 250;
    EXPECT_EQ(c.GetPosition(), 250);
    c.SetPlaying(false);
    t.now += 1000;
    EXPECT_EQ(c.GetPosition(), 250);
    c.SetPlaying(true);
    t.now += 50;
    EXPECT_EQ(c.GetPosition(), 300);

    c.SetBarrier(320);
    EXPECT_EQ(c.Barrier(), 320);
    t.now += 100;
    EXPECT_EQ(c.GetPosition(), 320);  // never above the barrier
    EXPECT_TRUE(c.Playing());

    // A new position halts; negative values keep what was there.
    c.SetTime(-1, 1000);
    EXPECT_FALSE(c.Playing());
    EXPECT_EQ(c.Barrier(), 320);
    EXPECT_EQ(c.GetPosition(), 320);
    c.SetTime(5000, TMusicClock::kKeepPosition);
    EXPECT_EQ(c.GetPosition(), 1000);
    c.SetPlaying(true);
    t.now += 40;
    EXPECT_EQ(c.GetPosition(), 1040);

    c.SetVolume(0.25f);
    EXPECT_EQ(c.GetVolume(), 0.25f);
}

TEST(TimerChannel, RunsOnTheMonotonicClock) {
    auto c = MakeRef<TSilentClock>();
    c->SetTime(-1, 100);
    c->SetPlaying(true);
    const double first = c->GetPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double second = c->GetPosition();
    EXPECT_GE(first, 100);
    EXPECT_GE(second, first + 19);  // slept at least 20 ms; no upper bound on a busy machine
}

TEST(ShowClock, FollowsThePlayerFromWhereItStartedAndHoldsWhenHalted) {
    ManualTimer t;
    TShowClock clock;
    EXPECT_FALSE(clock.IsMusicReady(0, TMusicClock::kNoBarrier));
    clock.Hold(1500);
    EXPECT_EQ(clock.GetTime(), 1500);
    clock.Run(TMusicClock::kNoBarrier);  // no player: cannot run
    EXPECT_FALSE(clock.Running());

    clock.SetPlayer(t.channel);
    // Standing: readiness brings the player to the show time and the barrier.
    EXPECT_TRUE(clock.IsMusicReady(1500, 9000));
    EXPECT_EQ(t.channel->GetPosition(), 1500);
    EXPECT_EQ(t.channel->Barrier(), 9000);

    clock.Run(9000);
    EXPECT_TRUE(clock.Running());
    EXPECT_TRUE(t.channel->Playing());
    EXPECT_EQ(clock.GetTime(), 1500);
    for (int i = 1; i <= 100; ++i) {
        t.now += 10;
        EXPECT_DOUBLE_EQ(clock.GetTime(), 1500 + 10 * i) << i;  // steady steps stay exact
    }
    clock.Halt(2500);
    EXPECT_FALSE(clock.Running());
    EXPECT_FALSE(t.channel->Playing());
    t.now += 700;
    EXPECT_EQ(clock.GetTime(), 2500);

    // A seek while standing: the player follows on the next readiness check.
    clock.Hold(400);
    EXPECT_TRUE(clock.IsMusicReady(400, 9000));
    EXPECT_EQ(t.channel->GetPosition(), 400);
    clock.Run(8000);  // a different barrier goes to the player
    EXPECT_EQ(t.channel->Barrier(), 8000);
    t.now += 30;
    EXPECT_DOUBLE_EQ(clock.GetTime(), 430);
    // The player stops at its barrier; the smoothed clock follows it there (and may pass it:
    // the engine's barrier check holds the show at the barrier time).
    t.now += 100000;
    EXPECT_EQ(t.channel->GetPosition(), 8000);
    double last = 430;
    for (int i = 0; i < 200; ++i) last = clock.GetTime();
    EXPECT_NEAR(last, 8000, 1);
}

// Records what the show clock asks of its player.
class RecordingPlayer : public TSilentClock {
public:
    void SetTime(double barrier, double position) override {
        calls.push_back({barrier, position});
        TSilentClock::SetTime(barrier, position);
    }
    struct Call {
        double barrier, position;
    };
    std::vector<Call> calls;
};

TEST(ShowClock, ReadinessMovesThePlayerOnlyWhereItDiffers) {
    struct Case {
        const char* name;
        double time, barrier;    // what the show stands at
        size_t calls;            // requests to the player
        double sent_position;    // of the request, when there is one
    };
    // The player stands at 1000 with the barrier at 5000.
    const Case cases[] = {
        {"same", 1000, 5000, 0, 0},
        // A new barrier alone keeps the position the player has prepared.
        {"barrier", 1000, 7000, 1, TMusicClock::kKeepPosition},
        // A new position is prepared again, with the barrier.
        {"position", 2000, 5000, 1, 2000},
        {"both", 2000, 7000, 1, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = MakeRef<RecordingPlayer>();
        player->SetTime(5000, 1000);
        player->calls.clear();
        TShowClock clock;
        clock.SetPlayer(player);
        clock.Hold(c.time);
        EXPECT_TRUE(clock.IsMusicReady(c.time, c.barrier));
        ASSERT_EQ(player->calls.size(), c.calls);
        if (c.calls) {
            EXPECT_EQ(player->calls[0].barrier, c.barrier);
            EXPECT_EQ(player->calls[0].position, c.sent_position);
        }
        EXPECT_EQ(player->GetPosition(), c.time);
        EXPECT_EQ(player->Barrier(), c.barrier);
    }
}

}  // namespace
}  // namespace kv
