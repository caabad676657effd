// The engine and its loader sleep while nothing on screen can change, and still meet every
// change on time. Counts of passes, not durations, are asserted: the machine may be loaded.

#include <chrono>
#include <thread>

#include "audio/silent_clock.h"
#include "engine/show_clock.h"
#include "engine/timing.h"
#include "engine_fixture.h"

namespace kvtest {
namespace {

using kv::MakeRef;

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(EngineQuiet, AStandingShowWakesTheEngineOnlyAFewTimesASecond) {
    kv::TKvlEngine::TOptions options;
    options.paused = true;
    EngineRun run(options);
    run.engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=stop")), 0);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.first_frames == 1; }, 30));
    SleepMs(100);  // the first frame's passes are over

    const uint64_t before = run.engine->PassCount();
    SleepMs(1000);
    const uint64_t passes = run.engine->PassCount() - before;
    EXPECT_LE(passes, 5u) << "a paused show polled " << passes << " times in a second";

    // A request still wakes it: the position moves at once, not after a long sleep.
    run.engine->PostSeek(1500, run.engine->NextRequestId());
    EXPECT_TRUE(run.WaitFor(
        [&] { return !run.positions.empty() && run.positions.back().time == 1500; }, 30));
    EXPECT_FALSE(run.engine->IsRunning());
}

// Three still slides of a second each, played with a position step far longer than the
// show: the engine sleeps from change to change, yet every slide boundary is drawn when it
// comes and the end is reached.
TEST(EngineQuiet, StillSlidesSleepUntilTheNextBoundaryAndMeetIt) {
    kv::TKvlEngine::TOptions options;
    options.still_position_step_ms = 60000;
    EngineRun run(options);
    run.engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=stop")), 0);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.Ended(); }, 60));
    const uint64_t passes = run.engine->PassCount();
    run.engine->Stop();

    // Polling every few ms would be about a thousand passes in three seconds.
    EXPECT_LT(passes, 300u);
    const std::vector<kv::TFrameInfo> frames = run.Frames();
    for (int slide : {1, 2}) {
        double first = -1;
        for (const kv::TFrameInfo& f : frames)
            if (!f.slides.empty() && f.slides.back() == slide) {
                first = f.time;
                break;
            }
        ASSERT_GE(first, 0) << "slide " << slide << " was never drawn";
        // Show time, not wall time: the frame of the new slide is drawn as the slide starts.
        EXPECT_GE(first, slide * 1000.0 - 1e-9);
        EXPECT_LT(first, slide * 1000.0 + 250) << "slide " << slide;
    }
    const std::vector<Position> positions = run.Positions();
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back().time, 3000);
    EXPECT_TRUE(positions.back().ended);
}

// The player's clock moves a little between starting it and reading it, so the show time
// runs a hair behind the player's position. At the barrier the player stands: the show
// time is the barrier's, exactly, however the time was read on the way (rarely, after
// sleeps over a still picture, or often).
TEST(ShowClockBarrier, ARunningClockReachesItsBarrierExactly) {
    for (bool rare : {false, true}) {
        double device = 1000.0;
        auto player = MakeRef<kv::TSilentClock>([&] { return device += 0.001; });
        player->SetPlaying(false);
        kv::TShowClock clock;
        clock.SetPlayer(player);
        clock.Hold(0);
        player->SetTime(3000, 0);
        clock.Run(3000);
        double t = 0;
        for (int i = 0; i < 2000 && t < 3000; ++i) {
            device += rare ? 700 : 3;
            if (rare) clock.Resync();
            t = clock.GetTime();
            ASSERT_LE(t, 3000) << rare;
        }
        EXPECT_EQ(t, 3000) << (rare ? "read rarely" : "read often");
    }
}

TEST(TimingWatch, WakesOnceWhenTheTimeLeavesTheBand) {
    auto timing = MakeRef<kv::TTiming>();
    timing->SetCurrent(100);
    int wakes = 0;
    int owner = 0, other = 0;
    timing->Watch(&owner, 100, 500, [&] { ++wakes; });
    for (double t : {100.0, 250.0, 500.0}) timing->SetCurrent(t);
    EXPECT_EQ(wakes, 0) << "moves within the band";
    timing->SetCurrent(501);
    timing->SetCurrent(900);
    EXPECT_EQ(wakes, 1) << "leaving the band wakes once";

    timing->Watch(&owner, 900, 1000, [&] { ++wakes; });
    timing->SetCurrent(899);  // a step back
    EXPECT_EQ(wakes, 2);

    timing->Watch(&owner, 0, 10, [&] { ++wakes; });
    EXPECT_EQ(wakes, 3) << "a time outside the band already wakes at once";

    timing->Watch(&owner, 0, 1000, [&] { ++wakes; });
    timing->Unwatch(&other);
    timing->SetCurrent(2000);
    EXPECT_EQ(wakes, 4) << "another owner cannot end the watch";
    timing->Watch(&owner, 0, 3000, [&] { ++wakes; });
    timing->Unwatch(&owner);
    timing->SetCurrent(5000);
    EXPECT_EQ(wakes, 4);
}

}  // namespace
}  // namespace kvtest
