/*
 * Tests the custom engine's notification path. UiQueue stands in for the user-interface thread:
 * posted functions wait in it until Run. EchoEngine turns each request code it handles into
 * whatever notification the test sets in on_request. Listen records every callback into a Seen.
 * The tests check dispatch by code, dropping positions that belong to an older request id,
 * dropping notifications still queued when the engine is released, refusal when there is no
 * poster, and what TOpenParams::Clone carries over.
 */
#include "engine/custom_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_codes.h"

namespace kv {
namespace {

// Stands in for the user-interface thread: posted functions wait here until Run.
class UiQueue {
public:
    // The poster always accepts and only queues, so no callback runs until Run is called.
    TCustomKvlEngine::Poster Poster() {
        return [this](std::function<void()> f) {
            std::lock_guard<std::mutex> guard(lock_);
            functions_.push_back(std::move(f));
            return true;
        };
    }
    size_t Size() {
        std::lock_guard<std::mutex> guard(lock_);
        return functions_.size();
    }
    // Swaps the queue out under the lock and runs the functions outside it. A function that posts
    // again therefore lands in the next Run instead of blocking on lock_ or growing the vector
    // being walked.
    void Run() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> guard(lock_);
            now.swap(functions_);
        }
        for (auto& f : now) f();
    }

private:
    std::mutex lock_;
    std::vector<std::function<void()>> functions_;
};

// An engine thread that turns each request code into the notification the test asks for.
class EchoEngine : public TCustomKvlEngine {
public:
    using TCustomKvlEngine::TCustomKvlEngine;
    std::function<void(int32_t)> on_request;

protected:
    // Processes the pending messages and then sleeps 1 ms, so repeated steps do not spin.
    void Step() override {
        Messages().Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Does nothing unless on_request is set; the object argument is ignored.
    void HandleMessage(int32_t code, TRefObject*) override {
        if (on_request) on_request(code);
    }
};

struct Seen {
    int first_frames = 0;
    std::vector<std::pair<int64_t, bool>> positions;
    // Ended is stored as 0 or 1 so that each report compares as one vector.
    std::vector<std::vector<int64_t>> reports;  // time, duration, ended
    std::vector<TKvlEventData> events;
};

// The callbacks capture seen by reference, so seen must outlive every ui.Run that can deliver
// them.
void Listen(TCustomKvlEngine& engine, Seen& seen) {
    engine.SetOnFirstFrame([&] { ++seen.first_frames; });
    engine.SetOnPosition([&](int64_t time, bool ended) { seen.positions.push_back({time, ended}); });
    engine.SetOnPositionReport([&](int64_t time, int64_t duration, bool ended) {
        seen.reports.push_back({time, duration, ended ? 1 : 0});
    });
    engine.SetOnEvent([&](const TKvlEventData& e) { seen.events.push_back(e); });
}

TEST(CustomKvlEngine, DispatchesByCodeAndDropsPositionsOfOlderRequests) {
    UiQueue ui;
    auto engine = MakeRef<EchoEngine>(ui.Poster());
    Seen seen;
    Listen(*engine, seen);
    EXPECT_EQ(engine->NextRequestId(), 1);
    EXPECT_EQ(engine->NextRequestId(), 2);
    EXPECT_EQ(engine->CurrentRequestId(), 2);

    engine->Notify(kNotifyFirstFrame);
    engine->Notify(kNotifyPosition, {1, 500, 9000, 0});  // request 1: superseded
    engine->Notify(kNotifyPosition, {2, 40, 9000, 0});
    // 30 days in ms is 2,592,000,000, which is past the int32 range; it checks that 64-bit times
    // and durations pass through intact.
    const int64_t weeks = int64_t(30) * 24 * 3600 * 1000;
    engine->Notify(kNotifyPosition, {2, weeks, weeks, 1});
    TKvlEventData action;
    action.code = kNotifyAction;
    action.data = {10, 0};
    action.text = "notes.txt";
    engine->Notify(action);
    engine->Notify(kNotifyLayout, {1280, 720, kWindowWithBorder});
    EXPECT_TRUE(seen.positions.empty());  // nothing runs before the user-interface loop does
    ui.Run();

    EXPECT_EQ(seen.first_frames, 1);
    // Only request 2's positions arrive, because the current id was 2 when the queue ran.
    EXPECT_EQ(seen.positions, (std::vector<std::pair<int64_t, bool>>{{40, false}, {weeks, true}}));
    EXPECT_EQ(seen.reports, (std::vector<std::vector<int64_t>>{{40, 9000, 0}, {weeks, weeks, 1}}));
    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[0].code, kNotifyAction);
    EXPECT_EQ(seen.events[0].text, "notes.txt");
    EXPECT_EQ(seen.events[1].Data(1), 720);
    EXPECT_EQ(seen.events[1].Data(7), 0);  // absent values read as 0

    // A report sent for request 2 but arriving after request 3 began is dropped.
    engine->Notify(kNotifyPosition, {2, 60, 9000, 0});
    // The id is checked when the queued function runs, not when Notify is called.
    engine->NextRequestId();
    ui.Run();
    EXPECT_EQ(seen.positions.size(), 2u);
}

TEST(CustomKvlEngine, NotificationsFromTheEngineThreadArriveAndLateOnesAreDropped) {
    UiQueue ui;
    auto engine = MakeRef<EchoEngine>(ui.Poster());
    Seen seen;
    Listen(*engine, seen);
    // Notify is called from the engine thread here, so the results go through the UI queue.
    engine->on_request = [&](int32_t code) { engine->Notify(kNotifyAction, {code, 0}); };
    ASSERT_TRUE(engine->Start());
    // Two codes are sent and one is posted; the loop below waits until all three echoes are
    // queued.
    for (int32_t code : {kRequestGrab, kRequestHelp}) EXPECT_TRUE(engine->Messages().Send(code));
    engine->Messages().Post(kRequestCloseDialog);
    while (ui.Size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ui.Run();
    ASSERT_EQ(seen.events.size(), 3u);
    EXPECT_EQ(seen.events[0].Data(0), kRequestGrab);
    EXPECT_EQ(seen.events[2].Data(0), kRequestCloseDialog);

    // Posted, then the engine goes before the user interface gets to them.
    engine->Notify(kNotifyFirstFrame);
    engine->Notify(kNotifyAction, {1, 0});
    // This releases the last reference before the queue runs, so the two queued notifications
    // deliver nothing.
    engine.reset();
    ui.Run();
    EXPECT_EQ(seen.first_frames, 0);
    EXPECT_EQ(seen.events.size(), 3u);
}

TEST(CustomKvlEngine, WithoutAnApplicationNotificationsAreRefused) {
    // No poster is given, so Notify returns false.
    auto engine = MakeRef<EchoEngine>();
    EXPECT_FALSE(engine->Notify(kNotifyFirstFrame));
}

TEST(OpenParams, CloneTakesTheAccessorAndTheProjectAlong) {
    auto params = MakeRef<TOpenParams>();
    params->project = MakeRef<TIniFile>();
    params->request_id = 4;
    params->start_time = 1234.5;
    params->pause = true;
    TIniFile* project = params->project.get();
    TRef<TOpenParams> copy = params->Clone();
    EXPECT_EQ(copy->project.get(), project);
    // A count of 1 while copy holds the project shows that the original gave it up rather than
    // sharing it. IsOpen moves across in the same way.
    EXPECT_EQ(project->RefCount(), 1);
    EXPECT_FALSE(params->IsOpen());
    EXPECT_TRUE(copy->IsOpen());
    EXPECT_EQ(copy->request_id, 4);
    EXPECT_EQ(copy->start_time, 1234.5);
    EXPECT_TRUE(copy->pause);
}

}  // namespace
}  // namespace kv
