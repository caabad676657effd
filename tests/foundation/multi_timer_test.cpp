/*
 * Drives TMultiTimer by hand: a TManualSystemTimer stands in for the system timer and the clock is
 * a fixture field the test advances, so Fire() serves events at exactly chosen times. The cases
 * check that an event served late is called once and counts its missed periods, that events can be
 * removed from inside callbacks, that exceptions pass through Fire, and that the system timer's
 * interval and running state follow the soonest due event. Invalid arguments, swapping the system
 * timer, destruction with events left and the lazily created process-wide instance are covered
 * too.
 */
#include "foundation/multi_timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/assertion.h"
#include "foundation/exceptions.h"

namespace kv {
namespace {

// A multi-timer on a manual system timer and a clock the test moves by hand.
struct TimerFixture {
    // Starts at 1000 so event times read as offsets from it.
    uint64_t now = 1000;
    TRef<TManualSystemTimer> system = MakeRef<TManualSystemTimer>();
    // The clock lambda captures this, so the fixture must not move.
    TRef<TMultiTimer> timer = MakeRef<TMultiTimer>(TRef<TSystemTimer>(system), [this] { return now; });
};

TEST(MultiTimer, EventServedLateIsCalledOnceAndCountsTheMissedPeriods) {
    struct Case {
        int32_t interval;
        uint64_t served_after;
        int calls;
        int64_t missed;
        int64_t total;
        uint64_t next_due_after;
    };
    const std::vector<Case> cases = {
        {20, 90, 1, 3, 4, 100},   // due at 20, 40, 60, 80: one call, three missed
        {20, 20, 1, 0, 1, 40},    // exactly on time
        {20, 19, 0, 0, 0, 20},    // not yet due
        {20, 41, 1, 1, 2, 60},
        {1, 1000, 1, 999, 1000, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.interval) + " ms served after " + std::to_string(c.served_after));
        TimerFixture f;
        int calls = 0;
        TMultiTimerEvent* event = f.timer->AddEvent(c.interval, 7, [&](TMultiTimerEvent& e) {
            ++calls;
            EXPECT_EQ(e.UserValue(), 7);
            // During the call the event's use count is 2; it drops back to 1 afterwards.
            EXPECT_EQ(e.UseCount(), 2);
        });
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->CreationTick(), 1000u);
        f.now += c.served_after;
        EXPECT_TRUE(f.system->Fire());
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(event->MissedPeriods(), c.missed);
        EXPECT_EQ(event->TotalPeriods(), c.total);
        EXPECT_EQ(event->NextDueTick(), 1000 + c.next_due_after);
        EXPECT_EQ(event->UseCount(), 1);

        // A second tick at the same moment does not call again.
        f.system->Fire();
        EXPECT_EQ(calls, c.calls);
        f.timer->RemoveEvent(event);
    }
}

TEST(MultiTimer, EventRemovedFromItsOwnCallbackIsFreedAfterTheCall) {
    TimerFixture f;
    TMultiTimerEvent* self = nullptr;
    TMultiTimerEvent* other = nullptr;
    int self_calls = 0, other_calls = 0;
    self = f.timer->AddEvent(10, 0, [&](TMultiTimerEvent& e) {
        ++self_calls;
        // RemoveEvent clears the caller's pointer, as the next check shows, while the event itself
        // is freed only after its callback returns.
        f.timer->RemoveEvent(self);
        EXPECT_EQ(self, nullptr);
        EXPECT_EQ(e.UseCount(), 1);  // still alive for the rest of the call
        EXPECT_EQ(e.Interval(), 10);
        // other has not been served yet in this pass, so removing it here prevents its call.
        f.timer->RemoveEvent(other);  // not yet served in this pass
    });
    other = f.timer->AddEvent(10, 0, [&](TMultiTimerEvent&) { ++other_calls; });
    f.now += 10;
    EXPECT_TRUE(f.system->Fire());
    EXPECT_EQ(self_calls, 1);
    EXPECT_EQ(other_calls, 0);
    EXPECT_EQ(f.timer->EventCount(), 0u);
    // Fire on a stopped system timer returns false.
    EXPECT_FALSE(f.system->Running());  // the empty list stopped it
    EXPECT_FALSE(f.system->Fire());
}

TEST(MultiTimer, CallbackThatThrowsLeavesTheEventIntact) {
    TimerFixture f;
    TMultiTimerEvent* event = f.timer->AddEvent(10, 0, [](TMultiTimerEvent&) { throw EConvertError(); });
    f.now += 10;
    // The exception leaves Fire, the event's use count is back to 1, and the event can still be
    // removed normally.
    EXPECT_THROW(f.system->Fire(), EConvertError);
    EXPECT_EQ(event->UseCount(), 1);
    f.timer->RemoveEvent(event);
    EXPECT_EQ(f.timer->EventCount(), 0u);
}

TEST(MultiTimer, RefusesEventsWithoutIntervalOrCallback) {
    struct Case {
        int32_t interval;
        bool with_callback;
    };
    // Zero and negative intervals are refused, as is an empty callback: nothing is added and the
    // system timer is not started.
    for (const Case& c : std::vector<Case>{{0, true}, {-5, true}, {20, false}}) {
        TimerFixture f;
        TMultiTimerEvent::Callback callback;
        if (c.with_callback) callback = [](TMultiTimerEvent&) {};
        EXPECT_EQ(f.timer->AddEvent(c.interval, 0, callback), nullptr) << c.interval;
        EXPECT_EQ(f.timer->EventCount(), 0u);
        EXPECT_FALSE(f.system->Running());
    }
}

TEST(MultiTimer, SystemTimerFollowsTheSoonestEvent) {
    TimerFixture f;
    auto noop = [](TMultiTimerEvent&) {};
    TMultiTimerEvent* a = f.timer->AddEvent(100, 0, noop);
    EXPECT_TRUE(f.system->Running());
    EXPECT_EQ(f.system->Interval(), 100);
    EXPECT_EQ(f.system->Starts(), 1);

    // Due at 1200, later than a at 1100.
    TMultiTimerEvent* b = f.timer->AddEvent(200, 0, noop);  // due later: timer untouched
    EXPECT_EQ(f.system->Interval(), 100);
    EXPECT_EQ(f.system->Starts(), 1);

    // Due at 1050, sooner than a, so the system timer is restarted with 50.
    TMultiTimerEvent* c = f.timer->AddEvent(50, 0, noop);  // due sooner: restarted
    EXPECT_EQ(f.system->Interval(), 50);
    EXPECT_EQ(f.system->Starts(), 2);

    f.timer->RemoveEvent(c);
    f.timer->RemoveEvent(b);
    // a remains, so the timer keeps running; removing the last event stops it.
    EXPECT_TRUE(f.system->Running());
    f.timer->RemoveEvent(a);
    EXPECT_FALSE(f.system->Running());
}

TEST(MultiTimer, LateTickShortensTheIntervalToTheSoonestRemainingTime) {
    TimerFixture f;
    TMultiTimerEvent* event = f.timer->AddEvent(100, 0, [](TMultiTimerEvent&) {});
    // Due at 1100 and served at 1130, so the next period is due at 1200, 70 ms away.
    f.now += 130;  // served 30 ms late: next due in 70 ms
    f.system->Fire();
    EXPECT_EQ(f.system->Interval(), 70);
    f.now += 70;
    f.system->Fire();
    // Served on time at 1200, the next period at 1300 is 100 ms away, yet the interval stays at
    // 70.
    EXPECT_EQ(f.system->Interval(), 70);  // never lengthened by a tick
    EXPECT_EQ(event->TotalPeriods(), 2);
    f.timer->RemoveEvent(event);
}

TEST(MultiTimer, ReplacingTheSystemTimerKeepsItRunning) {
    TimerFixture f;
    int calls = 0;
    TMultiTimerEvent* event = f.timer->AddEvent(40, 0, [&](TMultiTimerEvent&) { ++calls; });
    TRef<TManualSystemTimer> real = MakeRef<TManualSystemTimer>();
    // The old timer is stopped and the new one started with the soonest interval, 40.
    f.timer->ReplaceSystemTimer(TRef<TSystemTimer>(real));
    EXPECT_FALSE(f.system->Running());
    EXPECT_TRUE(real->Running());
    EXPECT_EQ(real->Interval(), 40);
    f.now += 40;
    EXPECT_FALSE(f.system->Fire());
    EXPECT_TRUE(real->Fire());
    EXPECT_EQ(calls, 1);
    f.timer->RemoveEvent(event);
    EXPECT_FALSE(real->Running());
}

TEST(MultiTimer, DestroyingItWithEventsLeftIsAnAssertionFailure) {
    std::vector<std::string> out;
    SetDebugOutputSink([&](const std::string& s) { out.push_back(s); });
    auto* timer = new TMultiTimer();
    timer->AddEvent(20, 0, [](TMultiTimerEvent&) {});
    // Free raises EAbort after writing the assertion text to the debug sink.
    EXPECT_THROW(timer->Free(), EAbort);
    // Resetting the sink before the checks keeps later output out of the vector.
    SetDebugOutputSink({});
    ASSERT_FALSE(out.empty());
    EXPECT_NE(out[0].find("TMultiTimer destroyed with 1 events left"), std::string::npos) << out[0];
}

TEST(MultiTimer, ProcessWideInstanceIsCreatedOnFirstUse) {
    TMultiTimer& first = MultiTimer();
    // Each call returns the same object.
    EXPECT_EQ(&first, &MultiTimer());
    EXPECT_EQ(first.EventCount(), 0u);
    FreeMultiTimer();
    // The second call finds nothing to free and does nothing.
    FreeMultiTimer();  // nothing left to free
}

}  // namespace
}  // namespace kv
