#include "foundation/sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "foundation/ref_ptr.h"

namespace kv {
namespace {

TEST(Mutex, OwnerEndingWhileHoldingItIsSeenAsAbandonedFromEveryThread) {
    TRef<TMutex> mutex = MakeRef<TMutex>();
    TRef<TEvent> holding = MakeRef<TEvent>();
    TRef<TEvent> may_end = MakeRef<TEvent>();
    std::thread owner([&] {
        EXPECT_TRUE(mutex->Enter(0).acquired);
        holding->Set();
        may_end->Wait(-1);
        // Ends without Leave.
    });
    ASSERT_TRUE(holding->Wait(5000));

    // Still held by a living thread: a bounded wait times out, not abandoned.
    TMutex::EnterResult r = mutex->Enter(20);
    EXPECT_FALSE(r.acquired);
    EXPECT_FALSE(r.abandoned);

    // A waiter already blocked when the owner ends learns of the abandonment.
    std::thread waiter([&] {
        TMutex::EnterResult w = mutex->Enter(-1);
        EXPECT_FALSE(w.acquired);
        EXPECT_TRUE(w.abandoned);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    may_end->Set();
    owner.join();
    waiter.join();

    // Stays marked: every later Enter, from any thread, reports it at once.
    for (int i = 0; i < 3; ++i) {
        r = mutex->Enter(-1);
        EXPECT_FALSE(r.acquired);
        EXPECT_TRUE(r.abandoned);
    }
    std::thread([&] { EXPECT_TRUE(mutex->Enter(0).abandoned); }).join();
    EXPECT_TRUE(mutex->Abandoned());
}

TEST(Mutex, IsRecursiveForItsOwnerAndPassesOnWhenLeft) {
    TRef<TMutex> mutex = MakeRef<TMutex>();
    TRef<TEvent> holding = MakeRef<TEvent>();
    TRef<TEvent> release = MakeRef<TEvent>();
    std::thread owner([&] {
        EXPECT_TRUE(mutex->Enter(0).acquired);
        EXPECT_TRUE(mutex->Enter(0).acquired);
        holding->Set();
        release->Wait(-1);
        mutex->Leave();
        mutex->Leave();
    });
    ASSERT_TRUE(holding->Wait(5000));
    const uint64_t t0 = TickCount();
    EXPECT_FALSE(mutex->Enter(30).acquired);
    EXPECT_GE(TickCount() - t0, 25u);

    release->Set();
    owner.join();  // left properly before ending: not abandoned
    TMutex::EnterResult r = mutex->Enter(1000);
    EXPECT_TRUE(r.acquired);
    EXPECT_FALSE(r.abandoned);
    mutex->Leave();
    EXPECT_FALSE(mutex->Abandoned());
}

TEST(SafeCriticalSection, TakesOverFromAnOwnerThatEndedInsideAndStaysUsable) {
    TRef<TSafeCriticalSection> section = MakeRef<TSafeCriticalSection>();
    std::thread([&] { section->Enter(); }).join();
    EXPECT_FALSE(section->Abandoned());

    section->Enter();  // would hang if the abandoned section were not taken over
    EXPECT_TRUE(section->Abandoned());
    section->Leave();

    std::thread([&] {
        section->Enter();
        section->Leave();
    }).join();
    section->Enter();
    section->Leave();
    EXPECT_TRUE(section->Abandoned());
}

// Increments a plain int from several threads under the lock: a lock that fails to
// exclude loses increments.
template <class Lock>
int CountUnderLock(Lock& lock) {
    int value = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                TEnterGuard<Lock> outer(lock);
                TEnterGuard<Lock> inner(lock);  // recursive for the owner
                ++value;
            }
        });
    }
    for (auto& t : threads) t.join();
    return value;
}

TEST(CriticalSections, ExcludeOtherThreadsAndAreRecursive) {
    TRef<TCriticalSection> plain = MakeRef<TCriticalSection>();
    TRef<TSafeCriticalSection> safe = MakeRef<TSafeCriticalSection>();
    EXPECT_EQ(CountUnderLock(*plain), 20000);
    EXPECT_EQ(CountUnderLock(*safe), 20000);
    EXPECT_FALSE(safe->Abandoned());
}

TEST(Event, IsManualResetAndWakesWaitersOfOtherThreads) {
    TRef<TEvent> event = MakeRef<TEvent>();
    EXPECT_FALSE(event->Wait(0));
    const uint64_t t0 = TickCount();
    EXPECT_FALSE(event->Wait(30));
    EXPECT_GE(TickCount() - t0, 25u);

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        event->Set();
    });
    EXPECT_TRUE(event->Wait(-1));
    setter.join();
    EXPECT_TRUE(event->Wait(0));  // stays signalled
    EXPECT_TRUE(event->Wait(-1));
    EXPECT_TRUE(event->Wait(INT64_MAX));  // a huge timeout must not overflow the deadline
    event->Reset();
    EXPECT_FALSE(event->Wait(0));
}

TEST(InterlockedCounter, IncrementReturnsTheNewValueUnderContention) {
    TRef<TInterlockedCounter> counter = MakeRef<TInterlockedCounter>(5);
    EXPECT_EQ(counter->Increment(), 6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) counter->Increment();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter->Value(), 40006);
    EXPECT_EQ(counter->Decrement(), 40005);
}

}  // namespace
}  // namespace kv
