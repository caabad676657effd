/*
 * Exercises the thread base class through FnThread, which runs a test-supplied body from Execute
 * and counts runs. The tests cover refusal to start twice, restart after an end, WaitFor across
 * several waiters and the termination done by Free for a cooperative body, an ignoring body and a
 * self-freeing one. They also cover reporting of escaped exceptions through debug output, a
 * message box hook or a replaceable handler, and priorities read back as nice values. Lines guards
 * its vector with a mutex because sinks are called from worker threads. CaptureDebugOutput and
 * CaptureLog install such a sink for their lifetime and remove it in their destructors.
 */
#include "foundation/thread_base.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/assertion.h"
#include "foundation/clock.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "foundation/ref_ptr.h"

namespace kv {
namespace {

// A thread whose body is given by the test.
class FnThread : public TThread {
public:
    // Execute increments runs before calling the body, so polling runs tells a test the body has
    // begun.
    explicit FnThread(std::function<void(FnThread&)> body) : body_(std::move(body)) {}
    std::atomic<int> runs{0};

protected:
    void Execute() override {
        ++runs;
        body_(*this);
    }

private:
    std::function<void(FnThread&)> body_;
};

// Lines are written from other threads too.
class Lines {
public:
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(line);
    }
    // Returns a copy taken under the lock, so the caller can inspect it while other threads keep
    // adding.
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

struct CaptureDebugOutput {
    Lines lines;
    CaptureDebugOutput() {
        SetDebugOutputSink([this](const std::string& s) { lines.Add(s); });
    }
    ~CaptureDebugOutput() { SetDebugOutputSink({}); }
};

struct CaptureLog {
    Lines lines;
    CaptureLog() {
        // The new log writes into lines through its output callback; the destructor detaches it
        // with SetCurrentLog(nullptr).
        auto* log = new TLog();
        log->SetOutput([this](const std::string& s) { lines.Add(s); });
        SetCurrentLog(log);
    }
    ~CaptureLog() { SetCurrentLog(nullptr); }
};

TEST(Thread, StartWhileRunningIsRefusedAndWaitForSeesTheEnd) {
    TRef<TEvent> gate = MakeRef<TEvent>();
    TRef<FnThread> thread = MakeRef<FnThread>([&](FnThread&) { gate->Wait(-1); });

    ASSERT_TRUE(thread->Start());
    EXPECT_TRUE(thread->IsRunning());
    // With the body blocked on the gate, a second Start is refused and a 20 ms WaitFor times out.
    EXPECT_FALSE(thread->Start());
    EXPECT_FALSE(thread->WaitFor(20));
    EXPECT_TRUE(thread->IsRunning());
    EXPECT_NE(thread->ThreadId(), 0);

    gate->Set();
    EXPECT_TRUE(thread->WaitFor(-1));
    EXPECT_FALSE(thread->IsRunning());
    // The end is a lasting state: WaitFor(0) keeps returning true after the thread has ended.
    EXPECT_TRUE(thread->WaitFor(0));  // the end stays visible
    EXPECT_EQ(thread->runs, 1);

    // An ended thread starts again.
    ASSERT_TRUE(thread->Start());
    EXPECT_TRUE(thread->WaitFor(5000));
    EXPECT_EQ(thread->runs, 2);
}

TEST(Thread, EndIsSeenByEveryWaitingThread) {
    TRef<TEvent> gate = MakeRef<TEvent>();
    TRef<FnThread> thread = MakeRef<FnThread>([&](FnThread&) { gate->Wait(-1); });
    ASSERT_TRUE(thread->Start());
    std::atomic<int> ended{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            // Each waiter has its own 10 s limit; all three must count, so the end wakes every
            // waiter, not just one.
            if (thread->WaitFor(10000)) ++ended;
        });
    // Gives the waiters time to block before the gate opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate->Set();
    for (auto& w : waiters) w.join();
    EXPECT_EQ(ended, 3);
}

TEST(Thread, NeverStartedThreadCountsAsEnded) {
    TRef<FnThread> thread = MakeRef<FnThread>([](FnThread&) {});
    EXPECT_FALSE(thread->IsRunning());
    // Never started: WaitFor(-1) returns true at once and ThreadId is 0.
    EXPECT_TRUE(thread->WaitFor(-1));
    EXPECT_EQ(thread->ThreadId(), 0);
}

TEST(Thread, DisposeTerminatesACooperativeThreadAtOnce) {
    CaptureLog log;
    auto* thread = new FnThread([](FnThread& self) {
        while (!self.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(thread->Start());
    const uint64_t t0 = TickCount();
    // Free sets the terminated flag and waits; a polling body ends well within a second and
    // nothing is logged.
    thread->Free();
    EXPECT_LT(TickCount() - t0, 1000u);
    EXPECT_TRUE(log.lines.Get().empty());
}

// Ignores its terminated flag; stops by itself once released (or after 8 s), so the test
// leaves nothing running behind.
std::atomic<bool> g_release_runaway{false};

// The body ignores Terminated and spins until g_release_runaway is set or 8000 ms pass, so it
// cannot outlive the test run.
class Runaway : public TThread {
public:
    explicit Runaway(TEvent* destroyed) : destroyed_(destroyed) {}
    std::atomic<int> spins{0};

protected:
    // Sets the event only when the object is finally destroyed, which lets the test see that
    // destruction waits for the body.
    ~Runaway() override { destroyed_->Set(); }
    void Execute() override {
        const uint64_t give_up = TickCount() + 8000;
        while (!g_release_runaway && TickCount() < give_up) {
            ++spins;  // touches the object: must stay valid after Dispose
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    TEvent* destroyed_;
};

TEST(Thread, DisposingAThreadThatIgnoresTerminateGivesUpAfterThreeSecondsAndDetaches) {
    CaptureLog log;
    TRef<TEvent> destroyed = MakeRef<TEvent>();
    auto* thread = new Runaway(destroyed.get());
    ASSERT_TRUE(thread->Start());
    while (thread->spins == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const uint64_t t0 = TickCount();
    thread->Free();
    const uint64_t waited = TickCount() - t0;
    // Free gives up after about three seconds (2990 allows for tick rounding); under 5000 shows it
    // did not wait out the 8 s body.
    EXPECT_GE(waited, 2990u);
    EXPECT_LT(waited, 5000u);

    std::vector<std::string> lines = log.lines.Get();
    ASSERT_EQ(lines.size(), 1u);
    // The single log line must name the kill, the class and the fact that the thread was detached.
    EXPECT_NE(lines[0].find("TThread.Kill: Runaway"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("detached"), std::string::npos) << lines[0];

    // The body still runs on a live object; the ending thread destroys it.
    EXPECT_FALSE(destroyed->IsSet());
    // Releasing the body lets it return; only then does the ending thread destroy the object and
    // set the event.
    g_release_runaway = true;
    EXPECT_TRUE(destroyed->Wait(5000));
}

TEST(Thread, FreeingItselfFromItsBodyNeitherWaitsNorFreesTheRunningObject) {
    TRef<TEvent> destroyed = MakeRef<TEvent>();
    class SelfFreeing : public TThread {
    public:
        explicit SelfFreeing(TEvent* destroyed) : destroyed_(destroyed) {}
        std::atomic<int> after_free{0};

    protected:
        ~SelfFreeing() override {
            // after_free reaches 1 only after Free returned inside the body, so the event proves
            // the object lived until the body ended.
            if (after_free == 1) destroyed_->Set();
        }
        void Execute() override {
            Free();  // the last reference
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++after_free;
        }

    private:
        TEvent* destroyed_;
    };
    CaptureLog log;
    const uint64_t t0 = TickCount();
    auto* thread = new SelfFreeing(destroyed.get());
    ASSERT_TRUE(thread->Start());
    EXPECT_TRUE(destroyed->Wait(5000));
    // Under 2000 ms shows that Free from inside its own body skipped the three-second termination
    // wait.
    EXPECT_LT(TickCount() - t0, 2000u);
    EXPECT_TRUE(log.lines.Get().empty());
}

std::vector<std::string> g_handled;
// Rethrows to classify: a kv Exception is recorded as "ClassName: Message", anything else as "?".
void RecordingHandler(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        g_handled.push_back(std::string(e.ClassName()) + ": " + e.Message());
    } catch (...) {
        g_handled.push_back("?");
    }
}

TEST(Thread, ExceptionEscapingExecuteIsReportedAndEndsTheThread) {
    // First debug line: a 4 or 8 hex digit field, the fixed text, then an 8 hex digit field.
    const std::regex first_line("^([0-9A-F]{4}|[0-9A-F]{8}) Thread Exception at: [0-9A-F]{8}$");
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string display;  // start of the error display text; empty: nothing shown
    };
    const std::vector<Case> cases = {
        {"own exception", [] { throw EStreamReadError(); }, "Exception EStreamReadError  in module "},
        {"silent EAbort", [] { throw EAbort("quiet"); }, ""},
        {"foreign exception", [] { throw std::runtime_error("boom"); }, "Exception runtime_error  in module "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureDebugOutput out;
        Lines boxes;
        SetMessageBoxHook([&](const std::string& caption, const std::string& text, TMessageIcon) {
            boxes.Add(caption + "|" + text);
        });
        TRef<FnThread> thread = MakeRef<FnThread>([&](FnThread&) { c.raise(); });
        ASSERT_TRUE(thread->Start());
        ASSERT_TRUE(thread->WaitFor(5000));
        EXPECT_FALSE(thread->IsRunning());
        SetMessageBoxHook({});

        std::vector<std::string> lines = out.lines.Get();
        // EAbort yields only the first line and no box; the other cases add a second line starting
        // with display, shown once in an "Application Error" box with the same text.
        ASSERT_EQ(lines.size(), c.display.empty() ? 1u : 2u);
        EXPECT_TRUE(std::regex_match(lines[0], first_line)) << lines[0];
        std::vector<std::string> shown = boxes.Get();
        if (c.display.empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            EXPECT_EQ(lines[1].rfind(c.display, 0), 0u) << lines[1];
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], "Application Error|" + lines[1]);
        }
    }

    // Another handler can take over.
    CaptureDebugOutput out;
    g_handled.clear();
    // With a handler installed, only the first debug line is written and the handler receives the
    // exception, here recorded as "EFileOpenError: show.kvshow".
    SetThreadExceptionHandler(&RecordingHandler);
    TRef<FnThread> thread = MakeRef<FnThread>([](FnThread&) { throw EFileOpenError("show.kvshow", 2); });
    ASSERT_TRUE(thread->Start());
    ASSERT_TRUE(thread->WaitFor(5000));
    // Passing nullptr restores the default reporting for later tests.
    SetThreadExceptionHandler(nullptr);
    EXPECT_EQ(out.lines.Get().size(), 1u);
    EXPECT_EQ(g_handled, std::vector<std::string>{"EFileOpenError: show.kvshow"});
}

TEST(Thread, PriorityIsAppliedAtStartAndWhileRunning) {
    TRef<TEvent> gate = MakeRef<TEvent>();
    TRef<FnThread> thread = MakeRef<FnThread>([&](FnThread&) { gate->Wait(-1); });
    // Set before Start, the priority is applied when the thread begins.
    EXPECT_TRUE(thread->SetPriority(TThreadPriority::kLower));
    ASSERT_TRUE(thread->Start());
    while (thread->runs == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // getpriority with PRIO_PROCESS and the thread id reads that one thread's nice value on Linux:
    // kLower gives 5 and kLowest gives 10.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(thread->ThreadId())), 5);

    // Lowering further never needs privileges.
    EXPECT_TRUE(thread->SetPriority(TThreadPriority::kLowest));
    EXPECT_EQ(thread->Priority(), TThreadPriority::kLowest);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(thread->ThreadId())), 10);
    gate->Set();
    EXPECT_TRUE(thread->WaitFor(5000));
}

}  // namespace
}  // namespace kv
