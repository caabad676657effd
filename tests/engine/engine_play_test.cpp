// The engine on its real threads (engine and loader) playing small shows in real time.
// No test depends on exact timing: the machine may be loaded.

#include <sys/resource.h>

#include <algorithm>

#include "engine/engine_codes.h"
#include "engine_fixture.h"

namespace kvtest {
namespace {

using kv::MakeRef;

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(EnginePlay, ThreeSlidesPlayFromFirstFrameToTheEnd) {
    EngineRun run;
    run.engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=stop")), 0);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.Ended(); }, 60));
    run.engine->Stop();

    EXPECT_EQ(run.first_frames, 1);
    const std::vector<Position> positions = run.Positions();
    ASSERT_GE(positions.size(), 10u);
    // Reports come whenever the time moved by more than 20 ms, up to the end, which is
    // reported once with the duration.
    for (size_t i = 1; i + 1 < positions.size(); ++i) {
        EXPECT_GE(positions[i].time - positions[i - 1].time, 20) << i;
        EXPECT_FALSE(positions[i].ended);
    }
    EXPECT_EQ(positions.back().time, 3000);
    EXPECT_TRUE(positions.back().ended);
    EXPECT_EQ(std::count_if(positions.begin(), positions.end(), [](const Position& p) { return p.ended; }), 1);

    // Every frame shows the slide of its time, with that slide's picture (a placeholder:
    // the files are missing).
    const std::vector<kv::TFrameInfo> frames = run.Frames();
    const std::vector<RecordingDrawer::Frame> drawn = run.drawer.Frames();
    ASSERT_EQ(frames.size(), drawn.size());
    std::vector<bool> seen(3, false);
    for (size_t i = 0; i < frames.size(); ++i) {
        const kv::TFrameInfo& f = frames[i];
        ASSERT_EQ(f.slides.size(), 1u);
        const int expected = std::clamp(int(f.time / 1000), 0, 2);
        if (f.time == 1000 || f.time == 2000) continue;  // a boundary belongs to either slide
        EXPECT_EQ(f.slides[0], expected) << "at " << f.time;
        ASSERT_EQ(drawn[i].pictures.size(), 1u) << "frame " << i << " at " << f.time << " slide " << f.slides[0];
        EXPECT_EQ(drawn[i].pictures[0], "slide" + std::to_string(expected + 1) + ".png");
        EXPECT_TRUE(drawn[i].all_placeholders);
        seen[size_t(expected)] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// A show whose first slide comes in by a transition begins on the blank before it. The
// first frame (the one the window appears with) is already one of the show: a show that
// plays does not show the blank first; one opened paused there shows it, so that its
// window appears at all.
TEST(EnginePlay, TheFirstFrameOfAPlayingShowIsOneOfItsSlides) {
    const std::string main = "opt_repeat=stop\nobject TheEffect: AnEffect\n time=400\n object fade: dissolve\n end\nend";
    const std::vector<std::string> lines = {"object TheEffect: AnEffect\n ref=default\nend"};
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        kv::TKvlEngine::TOptions options;
        options.paused = paused;
        EngineRun run(options);
        run.engine->OpenSource(ShowSource(ShowProject(3, 1000, main, lines)), 0);
        run.engine->Start();
        ASSERT_TRUE(run.WaitFor([&] { return run.first_frames == 1 && !run.frames.empty(); }, 30));
        run.engine->Stop();
        const kv::TFrameInfo first = run.Frames().front();
        if (paused) {
            EXPECT_EQ(first.time, 0);
            EXPECT_EQ(first.slides.front(), -1);
        } else {
            EXPECT_GT(first.time, 0);
            EXPECT_EQ(first.slides.back(), 0);
        }
    }
}

TEST(EnginePlay, PauseAtTheEndOfASlideHoldsThereUntilCleared) {
    EngineRun run;
    run.engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=stop", {"", "Pers_EndAction=pause"})), 0);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.engine->StoppedAtBarrier(); }, 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<Position> positions = run.Positions();
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back().time, 2000);
    for (const Position& p : positions) EXPECT_LE(p.time, 2000);
    EXPECT_FALSE(run.engine->IsRunning());

    // Going on from the barrier plays the rest of the show.
    run.engine->ClearStoppedAtBarrier();
    ASSERT_TRUE(run.WaitFor([&] { return run.Ended(); }, 60));
}

TEST(EnginePlay, BarriersSwitchedOffByTheUserInterfaceAreNotHeld) {
    EngineRun run;
    run.engine->SetBarriersEnabled(false);
    run.engine->OpenSource(ShowSource(ShowProject(3, 300, "opt_repeat=stop", {"", "Pers_EndAction=pause"})), 0);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.Ended(); }, 60));
    EXPECT_FALSE(run.engine->StoppedAtBarrier());
}

TEST(EnginePlay, LoopAtTheEndOfASlideRepeatsItsSpan) {
    EngineRun run;
    run.engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=stop", {"", "Pers_EndAction=loop"})), 0);
    run.engine->Start();
    // Up to the loop's end, back to its start, and up again.
    int phase = 0;
    ASSERT_TRUE(run.WaitFor(
        [&] {
            phase = 0;
            for (const Position& p : run.positions) {
                if (phase == 0 && p.time >= 1900) phase = 1;
                if (phase == 1 && p.time < 1300) phase = 2;
                if (phase == 2 && p.time >= 1900) phase = 3;
            }
            return phase == 3;
        },
        60));
    run.engine->Stop();
    for (const Position& p : run.Positions()) {
        EXPECT_LE(p.time, 2000);
        EXPECT_FALSE(p.ended);
    }
    // The frames of the loop show slide 2.
    for (const kv::TFrameInfo& f : run.Frames())
        if (f.time > 1000 && f.time < 2000) {
            EXPECT_EQ(f.slides.back(), 1) << f.time;
        }
}

TEST(EnginePlay, PauseAndSeekRequests) {
    EngineRun run;
    run.engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=stop")), 0);
    run.engine->PostPause(true);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.first_frames > 0; }, 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(run.engine->IsRunning());

    // A seek while paused shows the slide of that time and reports it.
    const int32_t id = run.engine->NextRequestId();
    run.engine->PostSeek(2500, id);
    ASSERT_TRUE(run.WaitFor([&] {
        return !run.positions.empty() && run.positions.back().time == 2500 && !run.frames.empty() &&
               run.frames.back().slides.back() == 2;
    }));
    EXPECT_FALSE(run.engine->IsRunning());
    run.engine->PostPause(false);
    ASSERT_TRUE(run.WaitFor([&] { return run.Ended(); }, 60));
}

TEST(EnginePlay, DeviceLossRedrawsAndReportsTheFirstFrameAgain) {
    EngineRun run;
    run.engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=stop")), 0);
    run.engine->PostPause(true);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.first_frames == 1; }, 60));
    const size_t before = run.Frames().size();
    run.controller->DeclareLost();
    // The first-frame report comes inside the frame, the frame's record right after it.
    ASSERT_TRUE(run.WaitFor([&] { return run.first_frames == 2 && run.frames.size() > before; }, 60));

    // Lost with another size: the show is opened again for it, without a new layout.
    auto layouts = [&] {
        return std::count_if(run.events.begin(), run.events.end(),
                             [](const kv::TKvlEventData& e) { return e.code == kv::kNotifyLayout; });
    };
    EXPECT_EQ(layouts(), 1);
    run.controller->DeclareLost(320, 180);
    ASSERT_TRUE(run.WaitFor([&] { return run.first_frames == 3; }, 60));
    EXPECT_EQ(layouts(), 1);
}

TEST(EnginePlay, TenThousandSlidesOfNoDurationDoNotSpin) {
    EngineRun run;
    run.engine->OpenSource(ShowSource(ShowProject(10000, 0, "opt_repeat=repeat")), 0);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.first_frames > 0; }, 60));
    const double cpu = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Standing at its end: the engine and the loader sleep between passes.
    EXPECT_LT(ProcessCpuSeconds() - cpu, 0.5);
    EXPECT_FALSE(run.engine->IsRunning());
}

TEST(EnginePlay, LayoutIsReportedAtOpenAndStopEndsEverything) {
    EngineRun run;
    run.engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_scr_full=0\nopt_withoutborder=0")), 0);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.first_frames > 0; }, 60));
    run.engine->Stop();
    ASSERT_FALSE(run.events.empty());
    const kv::TKvlEventData& layout = run.events.front();
    EXPECT_EQ(layout.code, kv::kNotifyLayout);
    EXPECT_EQ(layout.Data(0), 640);
    EXPECT_EQ(layout.Data(1), 360);
    EXPECT_EQ(layout.Data(2), kv::kWindowWithBorder);
    EXPECT_FALSE(run.engine->IsRunning());
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

TEST(EnginePlay, TimedActionsAndUnclaimedClicksReachTheUserInterface) {
    EngineRun run;
    run.engine->OpenSource(
        ShowSource(ShowProject(3, 1000, "opt_repeat=stop", {"", "Pers_RunApp=1\nRunAppFN=notes.txt"})), 0);
    run.engine->Start();
    auto actions = [&] {
        std::vector<kv::TKvlEventData> out;
        for (const kv::TKvlEventData& e : run.events)
            if (e.code == kv::kNotifyAction) out.push_back(e);
        return out;
    };
    // Slide 2 runs its command as it starts.
    ASSERT_TRUE(run.WaitFor([&] { return !actions().empty(); }, 60));
    EXPECT_EQ(actions()[0].Data(0), 10);
    EXPECT_EQ(actions()[0].text, "notes.txt");

    // A click that no object takes carries out the event's default action.
    auto click = kv::MakeRef<kv::TMouseData>();
    click->event = kv::kMouseUp;
    click->x = click->y = 5;
    click->default_action = kv::TKvlActionInfo{kv::kActionNextSlide, 0, {}};
    run.engine->PostMouse(click);
    ASSERT_TRUE(run.WaitFor([&] { return actions().size() == 2; }, 60));
    EXPECT_EQ(actions()[1].Data(0), 3);
}

TEST(EnginePlay, ASeekWhileAnOpenIsPendingMovesTheOpen) {
    EngineRun run;
    run.engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=stop")), 0);
    // Before the engine's first pass: an open of another show, then a seek, then a pause;
    // the pause set before the open applies after it.
    run.engine->PostPause(true);
    const int32_t open_id = run.engine->NextRequestId();
    run.engine->PostOpen(kv::TFileAccessor::ForLooseFiles("/nonexistent-show-folder/"),
                         ShowProject(4, 500, "opt_repeat=stop"), 0, open_id);
    const int32_t seek_id = run.engine->NextRequestId();
    run.engine->PostSeek(1700, seek_id);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] {
        return !run.positions.empty() && run.positions.back().time == 1700 && !run.frames.empty() &&
               run.frames.back().slides.back() == 3;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(run.engine->IsRunning());
    EXPECT_EQ(run.Positions().back().time, 1700);
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

TEST(EnginePlay, AShowThatCannotOpenLeavesThePlayingOneAlone) {
    EngineRun run;
    run.engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=stop")), 0);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.first_frames > 0; }, 60));
    // No design height: "ZeroSize of Presentation!".
    auto broken = kv::MakeRef<kv::TIniFile>();
    broken->LoadFromUtf8("[Main]\nopt_scr_width=640\n[Times]\nopt_slidescount=1\nopt_synchpos1=1000\n");
    run.engine->PostOpen(kv::TFileAccessor::ForLooseFiles("/nonexistent-show-folder/"), broken, 0,
                         run.engine->NextRequestId());
    // The first show plays on to its end, its reports answering the newest request.
    ASSERT_TRUE(run.WaitFor([&] { return !run.frames.empty() && run.frames.back().slides.back() == 2; }, 60));
    ASSERT_TRUE(run.WaitFor([&] { return run.Ended(); }, 60));
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

// The pointer comes in pixels of the window, and the slides are laid out in the window
// too: a show narrower than the window, with bars above and below it, is hit where it is
// drawn.
TEST(EnginePlay, ThePointerIsFoundOnTheSlideWhereItIsDrawn) {
    // The 640 x 360 show lies at y 60 to 420; its spot is a band around the middle. (A
    // one-slide show: the spot follows the slide's picture, above it.)
    EngineRun run({}, 640, 480);
    run.engine->OpenSource(ShowSource(ShowProject(1, 1000, "opt_repeat=stop", {},
                                                  "object Box\n GUID=spot\n Size=100,50\n FitMode=None\n"
                                                  " Action=nextslide\nend\n")),
                           0);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.first_frames > 0; }, 60));
    struct Case {
        int y;
        bool over;
    };
    for (const Case& c : std::vector<Case>{{240, true}, {180, false}, {300, false}, {230, true}}) {
        auto move = kv::MakeRef<kv::TMouseData>();
        move->event = kv::kMouseMove;
        move->x = 320;
        move->y = c.y;
        run.engine->PostMouse(move);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(run.engine->OverActionObject(), c.over) << "y " << c.y;
    }
}

}  // namespace
}  // namespace kvtest
