#include "foundation/thread_event_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/message_thread.h"
#include "foundation/ref_ptr.h"

namespace kv {
namespace {

// A payload that counts its destructions.
class Tracked : public TRefObject {
public:
    Tracked(std::atomic<int>& freed, int value) : value(value), freed_(freed) {}
    const int value;

protected:
    ~Tracked() override { ++freed_; }

private:
    std::atomic<int>& freed_;
};

// Waits (without a deadline that could fail a loaded machine) until the condition holds.
template <class F>
void WaitUntil(F condition) {
    while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ThreadEventList, PostedPayloadsAreHandledInOrderAndFreedAfterDispatch) {
    std::atomic<int> freed{0};
    std::vector<int> seen;
    auto queue = MakeRef<TThreadEventList>([&](int32_t code, TRefObject* payload) {
        // Still alive while the handler runs, whoever else held it.
        EXPECT_EQ(freed.load(), static_cast<int>(seen.size()));
        seen.push_back(code * 100 + (payload ? static_cast<Tracked*>(payload)->value : 0));
    });
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(queue->Post(i, MakeRef<Tracked>(freed, i)));
    EXPECT_TRUE(queue->Post(4));
    EXPECT_EQ(queue->Count(), 4u);
    EXPECT_EQ(freed, 0);
    queue->Process();
    EXPECT_EQ(seen, (std::vector<int>{101, 202, 303, 400}));
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(queue->Count(), 0u);
}

TEST(ThreadEventList, SendWaitsForTheHandlerAndTheSenderKeepsItsPayload) {
    std::atomic<int> freed{0};
    std::atomic<bool> handled{false};
    auto queue = MakeRef<TThreadEventList>([&](int32_t code, TRefObject* payload) {
        EXPECT_EQ(code, 101);
        EXPECT_EQ(static_cast<Tracked*>(payload)->value, 7);
        handled = true;
    });
    TRef<Tracked> payload = MakeRef<Tracked>(freed, 7);
    std::atomic<bool> returned{false};
    std::thread sender([&] {
        EXPECT_TRUE(queue->Send(101, payload.get()));
        EXPECT_TRUE(handled.load());  // never returns before the handler ran
        returned = true;
    });
    WaitUntil([&] { return queue->Count() == 1; });
    EXPECT_FALSE(returned.load());
    queue->Process();
    sender.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(freed, 0);  // the sender's payload is not the queue's to free
    EXPECT_EQ(payload->RefCount(), 1);
}

TEST(ThreadEventList, CloseReleasesBlockedSendersAndDropsEverythingAfterwards) {
    std::atomic<int> freed{0};
    std::atomic<int> dispatched{0};
    auto queue = MakeRef<TThreadEventList>([&](int32_t, TRefObject*) { ++dispatched; });
    queue->Post(1, MakeRef<Tracked>(freed, 1));
    TRef<Tracked> lent = MakeRef<Tracked>(freed, 2);
    std::vector<std::thread> senders;
    std::atomic<int> refused{0};
    for (int i = 0; i < 2; ++i)
        senders.emplace_back([&] {
            if (!queue->Send(101, lent.get())) ++refused;
        });
    WaitUntil([&] { return queue->Count() == 3; });
    queue->Close();
    for (auto& t : senders) t.join();
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(freed, 1);  // the posted payload, not the lent one
    EXPECT_TRUE(queue->Closed());

    // After closing: posts are dropped (and their payload freed), sends refused at once.
    EXPECT_FALSE(queue->Post(2, MakeRef<Tracked>(freed, 3)));
    EXPECT_EQ(freed, 2);
    EXPECT_FALSE(queue->Send(3, lent.get()));
    queue->Process();
    EXPECT_EQ(dispatched, 0);
    EXPECT_EQ(lent->RefCount(), 1);
}

TEST(ThreadEventList, AFailingHandlerStillCompletesItsMessage) {
    std::atomic<int> freed{0};
    std::vector<int32_t> seen;
    auto queue = MakeRef<TThreadEventList>([&](int32_t code, TRefObject*) {
        seen.push_back(code);
        if (code == 2) throw std::runtime_error("handler failed");
    });
    queue->Post(1);
    std::atomic<bool> sent{true};
    std::thread sender([&] { sent = queue->Send(2); });
    WaitUntil([&] { return queue->Count() == 2; });
    queue->Post(3, MakeRef<Tracked>(freed, 3));
    EXPECT_THROW(queue->Process(), std::runtime_error);
    sender.join();
    EXPECT_TRUE(sent);  // released, not left hanging
    EXPECT_EQ(queue->Count(), 1u);
    queue->Process();
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(freed, 1);
}

TEST(ThreadEventList, SendsFromTheProcessingThreadAreHandledAtOnce) {
    TThreadEventList* self = nullptr;
    std::vector<int32_t> seen;
    auto queue = MakeRef<TThreadEventList>([&](int32_t code, TRefObject*) {
        seen.push_back(code);
        if (code == 1) {
            EXPECT_TRUE(self->Send(2));  // from inside a handler
            self->Post(3);               // waits for the next Process
        }
    });
    self = queue.get();
    queue->Post(1);
    queue->Process();
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2}));
    queue->SetOwnerThread(std::this_thread::get_id());
    EXPECT_TRUE(queue->Send(4));  // the owner sending to itself
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 4}));
    queue->Process();
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 4, 3}));
}

// A worker that handles its queue once per pass and records what it saw.
class Worker : public TKvlThread {
public:
    std::atomic<int> starts{0}, stops{0}, passes{0}, handled{0};
    std::atomic<bool> process{true};
    std::thread::id handled_on;

protected:
    void OnThreadStart() override { ++starts; }
    void OnThreadStop() override {
        ++stops;
        TKvlThread::OnThreadStop();
    }
    void Step() override {
        ++passes;
        if (process) Messages().Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void HandleMessage(int32_t code, TRefObject*) override {
        handled += code;
        handled_on = std::this_thread::get_id();
    }
};

TEST(KvlThread, StartsStepsHandlesItsQueueAndStops) {
    auto worker = MakeRef<Worker>();
    EXPECT_FALSE(worker->Active());
    ASSERT_TRUE(worker->Start());
    EXPECT_TRUE(worker->Active());
    EXPECT_FALSE(worker->Start());  // already running
    EXPECT_TRUE(worker->Messages().Send(5));
    EXPECT_EQ(worker->handled, 5);
    EXPECT_NE(worker->handled_on, std::this_thread::get_id());
    worker->Messages().Post(2);
    WaitUntil([&] { return worker->handled == 7; });
    worker->Stop();
    EXPECT_FALSE(worker->Active());
    EXPECT_EQ(worker->starts, 1);
    EXPECT_EQ(worker->stops, 1);
    EXPECT_GT(worker->passes, 0);

    // Runs again after a stop.
    ASSERT_TRUE(worker->Start());
    WaitUntil([&] { return worker->starts == 2; });
    worker->Stop();
    EXPECT_EQ(worker->stops, 2);
}

TEST(KvlThread, FreeingTheThreadReleasesASenderItNeverServed) {
    auto worker = MakeRef<Worker>();
    worker->process = false;
    ASSERT_TRUE(worker->Start());
    TRef<TThreadEventList> queue = worker->SharedMessages();
    std::atomic<bool> result{true};
    std::thread sender([&] { result = queue->Send(9); });
    WaitUntil([&] { return queue->Count() == 1; });
    worker.reset();  // stops the thread and closes its queue
    sender.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(queue->Closed());
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The owning thread sleeps in Wait with a long limit; a post, a send, Wake or Close ends
// the wait early (the result says it was woken, not timed out).
TEST(ThreadEventListWait, PostSendWakeAndCloseEndAWait) {
    enum What { kPost, kSend, kWake, kClose };
    for (What what : {kPost, kSend, kWake, kClose}) {
        auto queue = MakeRef<TThreadEventList>([](int32_t, TRefObject*) {});
        std::atomic<bool> woken{false};
        std::thread owner([&] {
            queue->SetOwnerThread(std::this_thread::get_id());
            woken = queue->Wait(60000);
            queue->Process();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        switch (what) {
            case kPost: queue->Post(1); break;
            case kSend: queue->Send(2); break;
            case kWake: queue->Wake(); break;
            case kClose: queue->Close(); break;
        }
        owner.join();
        EXPECT_TRUE(woken) << what;
    }
    // A message already waiting: no wait at all; nothing: the limit ends it.
    auto queue = MakeRef<TThreadEventList>([](int32_t, TRefObject*) {});
    queue->Post(1);
    EXPECT_TRUE(queue->Wait(60000));
    queue->Process();
    EXPECT_FALSE(queue->Wait(1));
    // A wake before the wait is not lost.
    queue->Wake();
    EXPECT_TRUE(queue->Wait(60000));
}

}  // namespace
}  // namespace kv
