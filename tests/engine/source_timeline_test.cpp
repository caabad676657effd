/*
 * Checks that a timeline built from a show project answers the engine's questions: slide count,
 * duration, repetition, spans, the slide at a given time, and the pauses, loops and start actions
 * found by the barrier and action searches. A second test drives the show runner on a silent clock
 * over the same timeline until it halts at the pause. Both tests build their show through
 * ThreeSlides, so every expected time follows from its synch positions.
 */
#include "engine/source_timeline.h"

#include <gtest/gtest.h>

#include "audio/silent_clock.h"
#include "config/ini.h"
#include "engine/barriers.h"
#include "engine/index_range.h"
#include "engine/show_runner.h"

namespace kv {
namespace {

// Slides end at 1000, 2000 and 3000; index 1 pauses at its end, and index 2 loops and runs
// notes.txt. The argument becomes opt_repeat, so one project serves both the stopping and the
// repeating show.
TRef<TKvlSource> ThreeSlides(const char* repeat) {
    auto project = MakeRef<TIniFile>();
    project->LoadFromUtf8(std::string("[Main]\r\nopt_repeat=") + repeat +
                          "\r\n[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=1000\r\nopt_synchpos2=2000\r\n"
                          "opt_synchpos3=3000\r\n[Slide2]\r\nPers_EndAction=pause\r\n"
                          "[Slide3]\r\nPers_EndAction=loop\r\nPers_RunApp=1\r\nRunAppFN=notes.txt\r\n");
    return MakeRef<TKvlSource>(nullptr, project, nullptr, "/opt/kvplayer/kvplayer");
}

TEST(SourceTimeline, TheShowsBarriersAndActionsReachTheEngine) {
    TSourceTimeline show(ThreeSlides("stop"));
    EXPECT_EQ(show.SlideCount(), 3);
    EXPECT_EQ(show.Duration(), 3000);
    EXPECT_FALSE(show.Repeats());
    EXPECT_EQ(show.Timing(1).start, 1000);
    EXPECT_EQ(show.SlideAt(1500), 1);

    // Searching from 0 finds the pause at the end of index 1, at 2000. Searching again from that
    // barrier finds index 2, whose loop value 1000 equals its span from 2000 to 3000.
    TBarrier b = FindBarrier(&show, true, 0, TBarrier{});
    EXPECT_TRUE(b.found);
    EXPECT_EQ(b.time, 2000);
    EXPECT_EQ(b.loop, 0);
    b = FindBarrier(&show, true, b.time, b);
    EXPECT_EQ(b.index, 2);
    EXPECT_EQ(b.loop, 1000);
    TTimedAction a = FindNextTimedAction(&show, true, 0, TTimedAction{});
    // Index 2's start action comes at 2001, one past its start at 2000, and carries RunAppFN's
    // text.
    EXPECT_EQ(a.time, 2001);
    EXPECT_EQ(a.text, "notes.txt");

    TSourceTimeline repeating(ThreeSlides("repeat"));
    EXPECT_TRUE(repeating.Repeats());
    TIndexCursor cursor;
    // At 7500 the three-second show is in its third cycle at local time 1500, which is slide index
    // 1, so the index is 2 * 3 + 1 = 7.
    EXPECT_EQ(cursor.IndexRangeAt(repeating, 7500).first, 7);
}

TEST(SourceTimeline, TheRunnerStopsAtTheShowsPause) {
    TSourceTimeline show(ThreeSlides("stop"));
    double now = 0;
    TShowRunner::THooks hooks;
    hooks.set_load_mode = [](int) {};
    TShowRunner runner(MakeRef<TTiming>(), hooks);
    // The clock reads `now`, and only the loop below advances it, 9 per pass.
    runner.Clock().SetPlayer(MakeRef<TSilentClock>([&] { return now; }));
    runner.SetTimeline(&show);
    runner.Seek(0, 1);
    const TSlideSpan spans[] = {show.Timing(0), show.Timing(1), show.Timing(2)};
    TPassInputs in;
    in.draw_state = kDrawDeviceReady | kDrawWindowActive;
    in.slides = spans;
    // A thousand passes cover 9000 time units, far past the pause at 2000; the loop stops as soon
    // as the runner reports the barrier.
    for (int i = 0; i < 1000 && !runner.StoppedAtBarrier(); ++i, now += 9) runner.Pass(in);
    EXPECT_TRUE(runner.StoppedAtBarrier());
    EXPECT_EQ(runner.Current(), 2000);
}

}  // namespace
}  // namespace kv
