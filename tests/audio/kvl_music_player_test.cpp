// The soundtrack player driven by hand on a virtual clock, without threads or a sound
// device: the position clock and its barrier, halts, seeks, readiness, the sequences made
// for the passes of a show in sync mode, free mode, and a show of length 0.
#include "audio/kvl_music_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "audio/silent_clock.h"
#include "foundation/exceptions.h"
#include "model/source_fixtures.h"

namespace kv {
namespace {

const std::string kMusic =
    "object Music\r\nobject TMusicItem\r\nFileName=a.wav\r\nDuration=3000\r\nend\r\nend\r\n";

std::string Show(const std::string& main, int32_t slides, double length) {
    std::string text = "[Main]\r\n" + main + "[Times]\r\nopt_slidescount=" + std::to_string(slides) + "\r\n";
    for (int32_t i = 1; i <= slides; ++i)
        text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(int64_t(length * i / slides)) + "\r\n";
    for (int32_t i = 1; i <= slides; ++i) text += "[Slide" + std::to_string(i) + "]\r\n";
    return text;
}

struct Driven {
    explicit Driven(const std::string& project) {
        player = MakeRef<TKvlMusicPlayer>(kvtest::Source(project),
                                          TKvlMusicPlayer::TSettings{nullptr, [this] { return now; }, false});
        player->Start();
        player->SetPlaying(false);
    }
    // Runs the player for ms of the virtual clock, a cycle every 5 ms.
    void Run(double ms) {
        for (double t = 0; t < ms; t += 5) {
            player->Cycle();
            now += 5;
        }
        player->Cycle();
    }
    double now = 1000;
    TRef<TKvlMusicPlayer> player;
};

TEST(KvlMusicPlayer, PositionFollowsTheDeviceClockNeverPassesTheBarrierAndHalts) {
    Driven d(Show("", 2, 10000));
    d.player->SetTime(4000, 500);
    EXPECT_DOUBLE_EQ(d.player->GetPosition(), 500);
    d.Run(20);
    EXPECT_TRUE(d.player->IsReady());  // nothing to open
    d.player->SetPlaying(true);
    d.Run(1000);
    EXPECT_NEAR(d.player->GetPosition(), 1500, 5);
    d.Run(5000);
    EXPECT_DOUBLE_EQ(d.player->GetPosition(), 4000);  // held at the barrier
    d.player->SetBarrier(TMusicClock::kNoBarrier);
    EXPECT_GT(d.player->GetPosition(), 6000);  // the clock ran on beneath it
    d.player->SetPlaying(false);
    d.Run(10);
    const double held = d.player->GetPosition();
    d.Run(1000);
    EXPECT_DOUBLE_EQ(d.player->GetPosition(), held);
    // A seek halts the player at the new position; running again counts on from there.
    d.player->SetTime(-1, 200);
    EXPECT_DOUBLE_EQ(d.player->GetPosition(), 200);
    d.player->SetPlaying(true);
    d.Run(100);
    EXPECT_NEAR(d.player->GetPosition(), 300, 5);
}

// What the player has prepared stays ready when only the barrier moves; a new position
// is not ready until the player has prepared it.
TEST(KvlMusicPlayer, ANewBarrierKeepsItReadyANewPositionDoesNot) {
    Driven d(Show("opt_syncmode=1\r\nopt_repeat=stop\r\n" + kMusic, 2, 10000));
    d.player->SetTime(-1, 0);
    d.Run(10);
    ASSERT_TRUE(d.player->IsReady());
    d.player->SetBarrier(6000);
    EXPECT_TRUE(d.player->IsReady());
    EXPECT_DOUBLE_EQ(d.player->Barrier(), 6000);
    EXPECT_DOUBLE_EQ(d.player->GetPosition(), 0);
    d.player->SetTime(-1, 2500);
    EXPECT_FALSE(d.player->IsReady());
    d.Run(10);
    EXPECT_TRUE(d.player->IsReady());
    EXPECT_DOUBLE_EQ(d.player->Barrier(), 6000);
}

TEST(KvlMusicPlayer, SyncModeMakesASequencePerPassAndSeeksRebuildThem) {
    struct Case {
        const char* name;
        std::string main;
        double length;
        size_t items_after_10s;  // play items alive after 10 s of running
    };
    const Case cases[] = {
        // A repeating show of 2000 ms with 3000 ms of music: a new sequence each pass, the
        // one before it disposed when it takes over; the window 5000 ms ahead holds passes.
        {"repeating", "opt_syncmode=1\r\nopt_repeat=repeat\r\n" + kMusic, 2000, 3},
        // A show that stops: one pass, whose sequence ends with its playlist.
        {"stopping", "opt_syncmode=1\r\nopt_repeat=stop\r\n" + kMusic, 2000, 0},
        // Free mode: one sequence from the start, whatever the passes.
        {"free", "opt_repeat=repeat\r\nobject Music\r\nobject TMusicOptions\r\nIsRepeat=1\r\nend\r\n"
                 "object TMusicItem\r\nFileName=a.wav\r\nDuration=3000\r\nend\r\nend\r\n",
         2000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driven d(Show(c.main, 2, c.length));
        d.player->SetTime(-1, 0);
        d.Run(10);
        EXPECT_TRUE(d.player->IsReady());
        d.player->SetPlaying(true);
        d.Run(10000);
        EXPECT_EQ(d.player->ItemCount(), c.items_after_10s);
        // A seek throws the sync sequences away and builds them again there; the free one stays.
        d.player->SetTime(-1, 1000);
        d.Run(10);
        EXPECT_LE(d.player->ItemCount(), 4u);
    }
}

TEST(KvlMusicPlayer, SlideSoundsFollowShowTimeAcrossPassesAndFarSeeks) {
    // Two slides of 2000 ms, repeating; slide 2 has a sound of 1000 ms.
    Driven d("[Main]\r\nopt_repeat=repeat\r\n[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=2000\r\n"
             "opt_synchpos2=4000\r\n[Slide1]\r\n[Slide2]\r\nobject Music\r\nobject TSoundComment\r\n"
             "FileName=s.wav\r\nDuration=1000\r\nend\r\nend\r\n");
    struct Case {
        double position;
        size_t comments;
    };
    const Case cases[] = {
        {0, 1},                        // the sound at 2000 (the one at 6000 lies beyond 5000 ms)
        {2900, 2},                     // late into one, the next at 6000
        {3000, 1},                     // the first is over: only the next pass's
        {4000.0 * 100000 + 2100, 2},  // far into the show: found at once
    };
    for (const Case& c : cases) {
        d.player->SetTime(-1, c.position);
        d.Run(0);
        EXPECT_EQ(d.player->ItemCount(), c.comments) << c.position;
    }
    // Running on schedules the passes that come into the window.
    d.player->SetPlaying(true);
    d.Run(8000);
    EXPECT_GE(d.player->ItemCount(), 1u);
    EXPECT_LE(d.player->ItemCount(), 2u);
}

TEST(KvlMusicPlayer, AShowOfLengthZeroPlaysOnePass) {
    // Every slide ends at 0: a still show. Counting its passes must not divide by its length.
    Driven d(Show("opt_syncmode=1\r\nopt_repeat=repeat\r\n" + kMusic, 1, 0));
    d.player->SetTime(-1, 0);
    d.player->SetPlaying(true);
    d.Run(8000);
    EXPECT_LE(d.player->ItemCount(), 1u);
    EXPECT_GT(d.player->GetPosition(), 7000);
}

TEST(KvlMusicPlayer, ThreadsAnswerSetTimeAndBecomeReady) {
    auto player = MakeRef<TKvlMusicPlayer>(kvtest::Source(Show("opt_syncmode=1\r\n" + kMusic, 2, 4000)),
                                           TKvlMusicPlayer::TSettings{});
    player->Start();
    player->SetPlaying(false);
    player->SetTime(2000, 100);  // returns once the player thread has taken it
    EXPECT_DOUBLE_EQ(player->GetPosition(), 100);
    for (int i = 0; i < 400 && !player->IsReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(player->IsReady());
    player->SetPlaying(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(player->GetPosition(), 100);
    player->Stop();
}

TEST(KvlMusicPlayer, ShowsWithoutSoundRunOnTheSilentClock) {
    TRef<TMusicClock> silent = MakeShowClock(kvtest::Source(Show("", 2, 4000)));
    EXPECT_NE(dynamic_cast<TSilentClock*>(silent.get()), nullptr);
    // A soundtrack that cannot be built (slide sections missing) leaves the pictures playing.
    TRef<TMusicClock> broken = MakeShowClock(
        kvtest::Source("[Main]\r\n" + kMusic + "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=10\r\nopt_synchpos2=20\r\n"));
    EXPECT_NE(dynamic_cast<TSilentClock*>(broken.get()), nullptr);
    EXPECT_THROW(MakeRef<TKvlMusicPlayer>(nullptr, TKvlMusicPlayer::TSettings{}), TCommonException);
}

}  // namespace
}  // namespace kv
