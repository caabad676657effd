#pragma once
// Tests on a real (virtual) display: the application on the X server the test program
// runs under, and xdotool to press keys and move the mouse as a user would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "platform/application.h"
#include "platform/form.h"
#include "platform/shell.h"

namespace kvtest {

// Everything a form reported.
struct RecordingListener : kv::TFormListener {
    std::vector<kv::TKeyEvent> keys;
    std::vector<kv::TMouseEvent> mouse;
    std::vector<kv::TWheelEvent> wheel;
    int close_queries = 0;
    int closes = 0;
    int resizes = 0;
    int enters = 0;
    bool allow_close = false;

    void OnKey(kv::TForm&, const kv::TKeyEvent& e) override { keys.push_back(e); }
    void OnMouse(kv::TForm&, const kv::TMouseEvent& e) override {
        if (e.kind != kv::TMouseEventKind::Move) mouse.push_back(e);
    }
    void OnWheel(kv::TForm&, const kv::TWheelEvent& e) override { wheel.push_back(e); }
    void OnMouseEnter(kv::TForm&) override { ++enters; }
    bool OnCloseQuery(kv::TForm&) override {
        ++close_queries;
        return allow_close;
    }
    void OnClose(kv::TForm&) override { ++closes; }
    void OnResize(kv::TForm&) override { ++resizes; }
};

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kv::DisplayAvailable()) GTEST_SKIP() << "no display (run under xvfb-run)";
        const kv::TApplicationStartResult start = kv::InitApplication();
        ASSERT_TRUE(start.ok()) << start.message;
    }
    void TearDown() override {
        if (kv::ApplicationInitialized()) kv::ShutdownApplication();
    }

    // Pumps the message loop until done() or the timeout; result: done().
    static bool PumpUntil(const std::function<bool()>& done, int32_t timeout_ms = 5000) {
        const uint64_t deadline = kv::TickCount() + static_cast<uint64_t>(timeout_ms);
        while (!done() && kv::TickCount() < deadline) kv::Application().ProcessMessages(10);
        return done();
    }
    // Pumps for a while, for events that must not come.
    static void PumpFor(int32_t ms) {
        const uint64_t end = kv::TickCount() + static_cast<uint64_t>(ms);
        while (kv::TickCount() < end) kv::Application().ProcessMessages(5);
    }

    // Runs xdotool with the arguments; result: it succeeded.
    static bool XDoTool(const std::vector<std::string>& args) {
        const char* tool = std::getenv("KV_XDOTOOL");
        std::vector<std::string> argv{tool && *tool ? tool : "xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const kv::TRunResult run = kv::RunProgram(argv, 10000);
        return run.started && run.exit_code == 0;
    }

    // Shows the form and waits until the X server maps it and gives it the keyboard.
    static void ShowAndFocus(kv::TForm& form) {
        form.Show();
        ASSERT_TRUE(PumpUntil([&] { return form.Visible(); }));
        ASSERT_TRUE(XDoTool({"windowfocus", "--sync", std::to_string(form.NativeWindowId())}));
        PumpFor(20);
    }
};

}  // namespace kvtest
