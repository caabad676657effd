/*
 * Tests the application object on SDL's offscreen video driver, so it runs whatever display the
 * machine has. The fixture's ScopedEnv member is built before SetUp calls InitApplication and torn
 * down after TearDown calls ShutdownApplication, so the driver setting covers the application's
 * whole life in each test. The tests cover start-up without a display, work posted to the UI
 * thread from other threads, Terminate and what the loop does afterwards, exceptions thrown by
 * posted work, work still queued at shutdown, and a multi-timer driven by ProcessMessages.
 */
#include "platform/application.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "foundation/exceptions.h"
#include "foundation/message_box.h"
#include "foundation/multi_timer.h"

namespace kv {
namespace {

// The application on SDL's offscreen driver, whatever display the machine has.
class ApplicationTest : public ::testing::Test {
protected:
    // InitApplication is refused without a display unless allow_offscreen is set; the driver_
    // member has already pointed SDL at the offscreen driver by the time this runs.
    void SetUp() override {
        const TApplicationStartResult start = InitApplication({.allow_offscreen = true});
        ASSERT_TRUE(start.ok()) << start.message;
    }
    void TearDown() override { ShutdownApplication(); }

    // Pumps the loop until done() or the timeout; result: done().
    template <class Done>
    bool PumpUntil(Done done, int32_t timeout_ms = 5000) {
        // The deadline is absolute, so a done() that never turns true still ends after timeout_ms;
        // the final done() decides the result, so success on the last pump still counts.
        const uint64_t deadline = TickCount() + static_cast<uint64_t>(timeout_ms);
        while (!done() && TickCount() < deadline) Application().ProcessMessages(10);
        return done();
    }

    // A member rather than a SetUp step, so it is set before SetUp and restored only after
    // TearDown has shut the application down.
    kvtest::ScopedEnv driver_{"SDL_VIDEODRIVER", "offscreen"};
};

// All three variables are cleared, so DisplayAvailable has nothing to find and a plain
// InitApplication must report NoDisplay with a one-line message naming DISPLAY.
TEST(ApplicationStart, WithoutADisplayItSaysSoUnlessOffscreenIsAllowed) {
    kvtest::ScopedEnv display("DISPLAY", nullptr);
    kvtest::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    kvtest::ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    EXPECT_FALSE(DisplayAvailable());

    const TApplicationStartResult start = InitApplication();
    EXPECT_EQ(start.status, TApplicationStart::NoDisplay);
    EXPECT_NE(start.message.find("DISPLAY"), std::string::npos) << start.message;
    EXPECT_EQ(start.message.find('\n'), std::string::npos);
    EXPECT_FALSE(ApplicationInitialized());
    // With no application running, PostToUiThread refuses the work and returns false instead of
    // queueing it.
    EXPECT_FALSE(PostToUiThread([] {}));

    const TApplicationStartResult offscreen = InitApplication({.allow_offscreen = true});
    ASSERT_TRUE(offscreen.ok()) << offscreen.message;
    EXPECT_EQ(Application().VideoDriver(), "offscreen");
    EXPECT_FALSE(Application().HasDisplay());
    ShutdownApplication();
    EXPECT_FALSE(ApplicationInitialized());
}

// Each of 4 threads posts 200 numbered closures; all 800 must run on the UI thread, and each
// thread's numbers must arrive in the order that thread posted them.
TEST_F(ApplicationTest, FunctionsPostedFromOtherThreadsRunOnTheUiThreadInOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> off_thread{0};
    // A plain int is enough because only the posted closures change it and they all run on the UI
    // thread; off_thread is atomic because it counts calls that might not.
    int ran = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                EXPECT_TRUE(PostToUiThread([&, t, i] {
                    if (!IsUiThread()) ++off_thread;
                    seen[t].push_back(i);
                    ++ran;
                }));
            }
        });
    }
    // The main thread pumps while the posters are still running, so posting and running overlap;
    // the threads are joined only once all 800 closures have run.
    EXPECT_TRUE(PumpUntil([&] { return ran == kThreads * kPerThread; }));
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(off_thread.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

// Terminate is called from a worker 20 ms in, while Run is blocked waiting; Run must return well
// within 5 s.
TEST_F(ApplicationTest, TerminateFromAnotherThreadEndsRunAndTheLoopStaysEnded) {
    std::thread worker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // Run is waiting by then
        Application().Terminate();
    });
    const uint64_t start = TickCount();
    Application().Run();  // returns only once terminated
    worker.join();
    EXPECT_TRUE(Application().Terminated());
    EXPECT_LT(TickCount() - start, 5000u);
    // Nothing more runs: the program is on its way out.
    bool ran = false;
    // After termination, posting is still accepted (true), but neither ProcessMessages nor a
    // second Run executes the work, and ProcessMessages returns false.
    EXPECT_TRUE(PostToUiThread([&] { ran = true; }));
    EXPECT_FALSE(Application().ProcessMessages(10));
    Application().Run();
    EXPECT_FALSE(ran);
}

TEST_F(ApplicationTest, ExceptionInPostedWorkIsShownAndTheLoopGoesOn) {
    std::vector<std::string> boxes;
    // The hook replaces the on-screen box and records only the caption of each box shown.
    SetMessageBoxHook(
        [&](const std::string& caption, const std::string&, TMessageIcon) { boxes.push_back(caption); });
    bool after = false;
    PostToUiThread([] { throw EConvertError("bad number"); });
    // Of the two throwing closures, only the EConvertError gives a box; the EAbort gives none, and
    // the third closure still runs afterwards.
    PostToUiThread([] { throw EAbort(); });  // the silent one
    PostToUiThread([&] { after = true; });
    EXPECT_TRUE(PumpUntil([&] { return after; }));
    SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Application Error");
}

// The closure's captured copy of token holds the count at 2 while it is queued; the count falls to
// 1 after shutdown, which shows the queued closure was destroyed without running.
TEST_F(ApplicationTest, WorkLeftAtShutdownIsDroppedNotRun) {
    auto token = std::make_shared<int>(0);
    bool ran = false;
    PostToUiThread([token, &ran] { ran = true; });
    EXPECT_EQ(token.use_count(), 2);
    ShutdownApplication();
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(PostToUiThread([] {}));
    // Starts the application again, because TearDown calls ShutdownApplication.
    ASSERT_TRUE(InitApplication({.allow_offscreen = true}).ok());  // for TearDown
}

// The timer's callback must run on the UI thread from inside ProcessMessages; 3 ticks 20 ms apart
// take at least 60 ms.
TEST_F(ApplicationTest, MultiTimerTicksOnTheUiThreadFromTheLoop) {
    int calls = 0;
    bool off_thread = false;
    const uint64_t start = TickCount();
    TMultiTimerEvent* event = MultiTimer().AddEvent(20, 0, [&](TMultiTimerEvent&) {
        ++calls;
        off_thread |= !IsUiThread();
    });
    ASSERT_NE(event, nullptr);
    // With nothing else to do the loop sleeps until the timer is due.
    while (calls < 3 && TickCount() - start < 5000) Application().ProcessMessages(-1);
    const uint64_t elapsed = TickCount() - start;
    MultiTimer().RemoveEvent(event);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(off_thread);
    EXPECT_GE(elapsed, 60u);
    // Once the last event is removed, the shared system timer behind the multi-timer must have
    // stopped.
    EXPECT_FALSE(MultiTimer().SystemTimer().Running());
}

}  // namespace
}  // namespace kv
