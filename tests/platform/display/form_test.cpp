/*
 * Drives real windows on an X display through the display fixture, with xdotool standing in for
 * the user's keyboard and mouse and SDL_PushEvent for the window manager. The tests check how keys
 * become virtual keys with shift bits, how mouse buttons, double clicks, the wheel and side
 * buttons are reported, how the cursor position is tracked, how close requests go through the
 * listener's close query and end the loop for the main form, window geometry and full screen, the
 * OpenGL context, adopting a foreign window, loop wake-ups, and message boxes on screen and on
 * standard error. Each test waits for the asynchronous X server with PumpUntil rather than
 * assuming events have arrived.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "display_fixture.h"
#include "foundation/message_box.h"
#include "foundation/multi_timer.h"
#include "platform/cursor.h"
#include "platform/monitors.h"
#include "platform/virtual_keys.h"

namespace kvtest {
namespace {

using kv::TKeyEventKind;
using kv::TMouseButton;
using kv::TMouseEventKind;

// Pushes a window event for the form into SDL's queue, as the window manager's close
// button would.
void PushWindowEvent(kv::TForm& form, SDL_WindowEventID id) {
    // The event is zeroed first so fields not set here carry no stale values; the ID is taken from
    // the form's SDL window so the application sends it to this form.
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(form.SdlWindow());
    event.window.event = static_cast<Uint8>(id);
    SDL_PushEvent(&event);
}

// Each xdotool chord must arrive as one Pressed event of the expected virtual key, carrying
// exactly the expected modifier bits and not marked as a repeat.
TEST_F(DisplayTest, KeysArriveAsVirtualKeysWithShiftBits) {
    RecordingListener listener;
    kv::TForm form(
        {.caption = "kv keys", .client_width = 320, .client_height = 240, .position = kv::TPoint{50, 50}},
        &listener);
    ShowAndFocus(form);
    struct Case {
        const char* keys;
        uint16_t vk;
        kv::TShiftState shift;
    };
    const std::vector<Case> cases = {
        {"Right", kv::vk::Right, 0},
        {"ctrl+Left", kv::vk::Left, kv::shift::Ctrl},
        {"shift+a", 'A', kv::shift::Shift},
        {"alt+F1", kv::vk::F1, kv::shift::Alt},
        {"ctrl+shift+p", 'P', kv::shift::Ctrl | kv::shift::Shift},
        {"super+Home", kv::vk::Home, kv::shift::Win},
        {"Escape", kv::vk::Escape, 0},
        {"space", kv::vk::Space, 0},
        {"Return", kv::vk::Return, 0},
        {"Prior", kv::vk::PageUp, 0},
        {"Next", kv::vk::PageDown, 0},
        {"End", kv::vk::End, 0},
        {"Pause", kv::vk::Pause, 0},
        {"F12", kv::vk::F12, 0},
        {"5", '5', 0},
        {"XF86AudioPlay", kv::vk::MediaPlayPause, 0},
        {"XF86AudioNext", kv::vk::MediaNextTrack, 0},
        {"XF86Back", kv::vk::BrowserBack, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Cleared for each case, so the events of a previous chord can neither satisfy the wait
        // nor be picked as the press.
        listener.keys.clear();
        ASSERT_TRUE(XDoTool({"key", c.keys}));
        // The key itself comes after its modifiers, pressed then released.
        ASSERT_TRUE(PumpUntil([&] {
            return !listener.keys.empty() && listener.keys.back().key == c.vk &&
                   listener.keys.back().kind == TKeyEventKind::Released;
        }));
        // The last Pressed event of the expected key is taken, skipping the events of the modifier
        // keys themselves; its shift state is the one checked.
        const kv::TKeyEvent* pressed = nullptr;
        for (const auto& e : listener.keys)
            if (e.key == c.vk && e.kind == TKeyEventKind::Pressed) pressed = &e;
        ASSERT_NE(pressed, nullptr);
        EXPECT_EQ(pressed->shift, c.shift);
        EXPECT_FALSE(pressed->repeat);
    }
}

TEST_F(DisplayTest, MouseButtonsDoubleClickWheelAndSideButtons) {
    // A short double-click time keeps the pauses between cases short.
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, "300");
    RecordingListener listener;
    kv::TForm form(
        {.caption = "kv mouse", .client_width = 320, .client_height = 240, .position = kv::TPoint{60, 60}},
        &listener);
    ShowAndFocus(form);
    // All mouse actions go to this window's X id; the pointer is first moved to 100,80 inside it,
    // and the test waits until the form reports that place so every later click lands there.
    const std::string id = std::to_string(form.NativeWindowId());
    ASSERT_TRUE(XDoTool({"mousemove", "--sync", "--window", id, "100", "80"}));
    ASSERT_TRUE(PumpUntil([&] { return form.CursorPosition() == kv::TPoint{100, 80}; }));

    struct Case {
        std::vector<std::string> args;
        std::vector<kv::TMouseEvent> expected;
    };
    // Every expected event is at 100,80, since the pointer does not move again in this part.
    const auto at = [](TMouseEventKind kind, TMouseButton button, kv::TShiftState shift) {
        return kv::TMouseEvent{kind, button, shift, 100, 80};
    };
    const std::vector<Case> cases = {
        {{"click", "1"},
         {at(TMouseEventKind::Pressed, TMouseButton::Left, 16),
          at(TMouseEventKind::Released, TMouseButton::Left, 0)}},
        {{"click", "3"},
         {at(TMouseEventKind::Pressed, TMouseButton::Right, 32),
          at(TMouseEventKind::Released, TMouseButton::Right, 0)}},
        {{"click", "2"},
         {at(TMouseEventKind::Pressed, TMouseButton::Middle, 64),
          at(TMouseEventKind::Released, TMouseButton::Middle, 0)}},
        {{"keydown", "ctrl", "click", "1", "keyup", "ctrl"},
         {at(TMouseEventKind::Pressed, TMouseButton::Left, 16 | 8),
          at(TMouseEventKind::Released, TMouseButton::Left, 8)}},
        // The second click of a quick pair is the double click.
        {{"click", "--repeat", "2", "--delay", "60", "1"},
         {at(TMouseEventKind::Pressed, TMouseButton::Left, 16),
          at(TMouseEventKind::Released, TMouseButton::Left, 0),
          at(TMouseEventKind::DoubleClick, TMouseButton::Left, 16),
          at(TMouseEventKind::Released, TMouseButton::Left, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        listener.mouse.clear();
        PumpFor(350);  // longer than the double-click time, so clicks do not pair across cases
        ASSERT_TRUE(XDoTool(c.args));
        // Waits for the expected number of events, then pumps 20 ms more so an extra event would
        // arrive and fail the size check rather than go unnoticed.
        ASSERT_TRUE(PumpUntil([&] { return listener.mouse.size() >= c.expected.size(); }));
        PumpFor(20);
        ASSERT_EQ(listener.mouse.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE("event " + std::to_string(i));
            EXPECT_EQ(listener.mouse[i].kind, c.expected[i].kind);
            EXPECT_EQ(listener.mouse[i].button, c.expected[i].button);
            EXPECT_EQ(listener.mouse[i].shift, c.expected[i].shift);
            EXPECT_EQ(listener.mouse[i].x, 100);
            EXPECT_EQ(listener.mouse[i].y, 80);
        }
    }

    // Wheel: up is positive, one notch per turn; Ctrl shows in the shift state.
    ASSERT_TRUE(XDoTool(
        {"click", "4", "click", "5", "click", "5", "keydown", "ctrl", "click", "4", "keyup", "ctrl"}));
    // Buttons 4 and 5 are the X wheel's up and down; four notches are expected, one per click,
    // with Ctrl set only on the last.
    ASSERT_TRUE(PumpUntil([&] { return listener.wheel.size() >= 4; }));
    ASSERT_EQ(listener.wheel.size(), 4u);
    const int expected_notches[] = {1, -1, -1, 1};
    const kv::TShiftState expected_shift[] = {0, 0, 0, kv::shift::Ctrl};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(listener.wheel[i].notches, expected_notches[i]) << i;
        EXPECT_EQ(listener.wheel[i].shift, expected_shift[i]) << i;
        EXPECT_EQ(listener.wheel[i].x, 100) << i;
    }

    // The side buttons are the browser's back and forward keys.
    listener.keys.clear();
    listener.mouse.clear();
    // Buttons 8 and 9 must come as two key presses and releases, BrowserBack then BrowserForward,
    // and give no mouse event at all.
    ASSERT_TRUE(XDoTool({"click", "8", "click", "9"}));
    ASSERT_TRUE(PumpUntil([&] { return listener.keys.size() >= 4; }));
    EXPECT_TRUE(listener.mouse.empty());
    ASSERT_EQ(listener.keys.size(), 4u);
    EXPECT_EQ(listener.keys[0].key, kv::vk::BrowserBack);
    EXPECT_EQ(listener.keys[0].kind, TKeyEventKind::Pressed);
    EXPECT_EQ(listener.keys[1].kind, TKeyEventKind::Released);
    EXPECT_EQ(listener.keys[2].key, kv::vk::BrowserForward);
}

// The pointer's place comes from the window's own mouse state, which every motion event
// keeps (also the warps and injected moves of remote desktops and xdotool); once the
// pointer has left, the window reports it outside.
TEST_F(DisplayTest, CursorPositionFollowsEveryMoveAndLeaving) {
    // The form is placed at 200,150, so screen point 5,5 is outside its client area.
    RecordingListener listener;
    kv::TForm form(
        {.caption = "kv pointer", .client_width = 320, .client_height = 240, .position = kv::TPoint{200, 150}},
        &listener);
    ShowAndFocus(form);
    const std::string id = std::to_string(form.NativeWindowId());
    const kv::TPoint inside[] = {{10, 20}, {300, 200}, {160, 5}};
    for (const kv::TPoint& p : inside) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        // Relative to the window (a warp), then the same place by screen coordinates.
        ASSERT_TRUE(XDoTool({"mousemove", "--sync", "--window", id, std::to_string(p.x), std::to_string(p.y)}));
        EXPECT_TRUE(PumpUntil([&] { return form.CursorPosition() == p; }, 2000));
        // Moving to 0,0 first makes the form's reported position change, so the second wait cannot
        // pass on the value the first move left behind.
        ASSERT_TRUE(XDoTool({"mousemove", "--sync", "0", "0"}));
        ASSERT_TRUE(XDoTool({"mousemove", "--sync", std::to_string(p.x + form.ScreenClientRect().left),
                             std::to_string(p.y + form.ScreenClientRect().top)}));
        EXPECT_TRUE(PumpUntil([&] { return form.CursorPosition() == p; }, 2000));
    }
    ASSERT_TRUE(XDoTool({"mousemove", "--sync", "5", "5"}));
    const kv::TRect client = form.ClientRect();
    EXPECT_TRUE(PumpUntil([&] {
        const kv::TPoint p = form.CursorPosition();
        // Outside means outside the half-open client rectangle: right and bottom are already
        // outside.
        return p.x < client.left || p.y < client.top || p.x >= client.right || p.y >= client.bottom;
    }, 2000));
}

// With allow_close false, both the close-button event and an SDL_QUIT go through OnCloseQuery and
// are refused; once it is allowed, the main form closes and hides and Run returns because the loop
// has ended.
TEST_F(DisplayTest, CloseRequestGoesThroughTheQueryAndClosingTheMainFormEndsTheLoop) {
    RecordingListener listener;
    kv::TForm form({.caption = "kv close"}, &listener);
    kv::Application().SetMainForm(&form);
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.Visible(); }));

    // Refused: by the close button and by a quit request (a signal, the session ending).
    PushWindowEvent(form, SDL_WINDOWEVENT_CLOSE);
    ASSERT_TRUE(PumpUntil([&] { return listener.close_queries == 1; }));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    ASSERT_TRUE(PumpUntil([&] { return listener.close_queries == 2; }));
    EXPECT_EQ(listener.closes, 0);
    EXPECT_TRUE(form.Visible());
    EXPECT_FALSE(kv::Application().Terminated());

    // Allowed: the form closes, hides, and the loop ends.
    listener.allow_close = true;
    PushWindowEvent(form, SDL_WINDOWEVENT_CLOSE);
    // Run returns only because closing the main form terminates the loop; without that it would
    // block.
    kv::Application().Run();
    EXPECT_EQ(listener.close_queries, 3);
    EXPECT_EQ(listener.closes, 1);
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(kv::Application().Terminated());

    // A form that is not the main form closes without ending anything.
    kv::ShutdownApplication();
    ASSERT_TRUE(kv::InitApplication().ok());
    RecordingListener other_listener;
    other_listener.allow_close = true;
    kv::TForm other({.caption = "kv other"}, &other_listener);
    other.Show();
    ASSERT_TRUE(PumpUntil([&] { return other.Visible(); }));
    // Close returns true once the query allows it; the form hides, but since it is not the main
    // form the loop goes on.
    EXPECT_TRUE(other.Close());
    EXPECT_FALSE(other.Visible());
    EXPECT_FALSE(kv::Application().Terminated());
}

TEST_F(DisplayTest, GeometryBordersTopmostFullScreenAndMonitors) {
    const std::vector<kv::TDisplayMonitor> monitors = kv::Monitors();
    // Expects the virtual display to have a single primary 1920 x 1080 monitor with no panels, so
    // its work area equals its bounds.
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_EQ(monitors[0].bounds, (kv::TRect{0, 0, 1920, 1080}));
    EXPECT_EQ(monitors[0].work_area, monitors[0].bounds);  // no desktop panels here

    RecordingListener listener;
    kv::TForm form({.caption = "kv geometry", .client_width = 400, .client_height = 300}, &listener);
    EXPECT_EQ(form.Caption(), "kv geometry");
    form.SetCaption("Schöne Grüße");
    EXPECT_EQ(form.Caption(), "Schöne Grüße");
    EXPECT_EQ(form.ClientRect(), (kv::TRect{0, 0, 400, 300}));
    EXPECT_FALSE(form.Visible());
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.Visible(); }));

    // A 512 x 384 client rectangle; the wait also needs an OnResize from the listener, not only
    // the new geometry.
    const kv::TRect placed{200, 150, 712, 534};
    form.SetScreenClientRect(placed);
    ASSERT_TRUE(PumpUntil([&] { return form.ScreenClientRect() == placed && listener.resizes >= 1; }));
    int32_t w = 0, h = 0;
    // Drawable pixels equal the client size here, 512 x 384.
    form.DrawableSize(w, h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 384);

    EXPECT_TRUE(form.Bordered());
    form.SetBordered(false);
    EXPECT_FALSE(form.Bordered());
    EXPECT_TRUE(form.Resizable());
    form.SetResizable(false);
    EXPECT_FALSE(form.Resizable());
    form.SetTopmost(true);
    EXPECT_TRUE(form.Topmost());

    // Full screen on monitor 0 fills its bounds exactly; leaving full screen must restore the
    // rectangle set before.
    form.SetFullScreen(true, 0);
    EXPECT_TRUE(form.FullScreen());
    ASSERT_TRUE(PumpUntil([&] { return form.ScreenClientRect() == monitors[0].bounds; }))
        << form.ScreenClientRect().Width() << " x " << form.ScreenClientRect().Height();
    EXPECT_EQ(form.MonitorIndex(), 0);
    form.SetFullScreen(false);
    EXPECT_FALSE(form.FullScreen());
    ASSERT_TRUE(PumpUntil([&] { return form.ScreenClientRect() == placed; }))
        << form.ScreenClientRect().left << "," << form.ScreenClientRect().top << " "
        << form.ScreenClientRect().Width() << " x " << form.ScreenClientRect().Height();

    // Ends on Arrow so the cursor is visible again for later tests; None is the only shape that
    // hides SDL's cursor.
    for (kv::TCursorShape shape : {kv::TCursorShape::Hand, kv::TCursorShape::None, kv::TCursorShape::Arrow}) {
        kv::SetCursorShape(shape);
        EXPECT_EQ(kv::CursorShape(), shape);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE, shape != kv::TCursorShape::None);
    }
}

// A context created on the form's window must be at least version 3.3 with the core profile bit
// set; the GL functions are looked up through SDL, so the test links against no GL library.
TEST_F(DisplayTest, WindowCarriesAnOpenGl33CoreContext) {
    kv::TForm form({.caption = "kv gl", .client_width = 64, .client_height = 48});
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.Visible(); }));
    SDL_GLContext context = SDL_GL_CreateContext(form.SdlWindow());
    ASSERT_NE(context, nullptr) << SDL_GetError();
    using GetString = const unsigned char* (*)(unsigned);
    using GetInteger = void (*)(unsigned, int*);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    auto get_integer = reinterpret_cast<GetInteger>(SDL_GL_GetProcAddress("glGetIntegerv"));
    ASSERT_NE(get_string, nullptr);
    ASSERT_NE(get_integer, nullptr);
    constexpr unsigned kMajor = 0x821B, kMinor = 0x821C, kProfileMask = 0x9126, kCoreBit = 1;
    int major = 0, minor = 0, profile = 0;
    get_integer(kMajor, &major);
    get_integer(kMinor, &minor);
    get_integer(kProfileMask, &profile);
    // major*10 + minor turns 3.3 into 33 and 4.6 into 46, so one comparison covers both parts
    // while minor stays below 10.
    EXPECT_GE(major * 10 + minor, 33) << get_string(0x1F02 /* version */);
    EXPECT_TRUE(profile & kCoreBit);
    SDL_GL_DeleteContext(context);
}

// The guest form wraps the host's existing native window in a second SDL window and reads its size
// and caption from it; destroying the guest must leave the host's window shown and in existence.
TEST_F(DisplayTest, FormCanAdoptAWindowMadeElsewhereAndLeavesItAlive) {
    // A screen saver draws into a window its host made; here another form's window
    // plays the host's.
    kv::TForm host({.caption = "kv host", .client_width = 300, .client_height = 200});
    host.Show();
    ASSERT_TRUE(PumpUntil([&] { return host.Visible(); }));
    const uint64_t id = host.NativeWindowId();
    ASSERT_NE(id, 0u);
    {
        // The guest is scoped so it is destroyed before the checks that follow.
        kv::TForm guest({.foreign_window = id});
        EXPECT_NE(guest.SdlWindow(), host.SdlWindow());
        EXPECT_EQ(guest.NativeWindowId(), id);
        EXPECT_EQ(guest.ClientRect(), (kv::TRect{0, 0, 300, 200}));
        EXPECT_EQ(guest.Caption(), "kv host");
        SDL_GLContext context = SDL_GL_CreateContext(guest.SdlWindow());
        EXPECT_NE(context, nullptr) << SDL_GetError();
        if (context) SDL_GL_DeleteContext(context);
    }
    PumpFor(20);
    EXPECT_TRUE(host.Visible());
    // xdotool fails on a window id that no longer exists, so its success shows the window
    // survived.
    EXPECT_TRUE(XDoTool({"getwindowgeometry", std::to_string(id)}));  // the window still exists
}

// ProcessMessages(-1) blocks until something happens, yet it must wake within 1 s for a post made
// from another thread and for timer ticks while a window is shown.
TEST_F(DisplayTest, LoopWakesForPostsAndTimersWhileAWindowIsShown) {
    kv::TForm form({.caption = "kv wake", .client_width = 64, .client_height = 48});
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.Visible(); }));
    PumpFor(50);

    bool ran = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kv::PostToUiThread([&] { ran = true; });
    });
    const uint64_t start = kv::TickCount();
    while (!ran && kv::TickCount() - start < 5000) kv::Application().ProcessMessages(-1);
    poster.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(kv::TickCount() - start, 1000u);

    int ticks = 0;
    const uint64_t timer_start = kv::TickCount();
    kv::TMultiTimerEvent* event = kv::MultiTimer().AddEvent(20, 0, [&](kv::TMultiTimerEvent&) { ++ticks; });
    while (ticks < 5 && kv::TickCount() - timer_start < 5000) kv::Application().ProcessMessages(-1);
    kv::MultiTimer().RemoveEvent(event);
    EXPECT_EQ(ticks, 5);
    // Five ticks 20 ms apart need at least 100 ms; under 1 s shows the loop woke for the timer
    // rather than at some much later event.
    EXPECT_GE(kv::TickCount() - timer_start, 100u);
    EXPECT_LT(kv::TickCount() - timer_start, 1000u);
}

TEST_F(DisplayTest, MessageBoxShowsOnScreenAndOnStandardError) {
    kv::TForm form({.caption = "kv owner", .client_width = 64, .client_height = 48});
    kv::Application().SetMainForm(&form);
    // The box text also goes to standard error with its "\r" written as a line break; capturing
    // standard error lets the test check that.
    testing::internal::CaptureStderr();
    // The box waits for its OK button. It stands centred, a third down the screen: Return
    // with the pointer over it presses OK.
    std::atomic<bool> closed{false};
    // ShowMessageBox blocks until OK is pressed, so it runs on its own thread while this thread
    // acts as the user.
    std::thread box([&] {
        kv::ShowMessageBox("kv box", "Line one\rLine two", kv::TMessageIcon::Exclamation);
        closed = true;
    });
    // Window id 1 is X's "pointer root": the keyboard goes wherever the pointer is, even
    // after earlier tests gave it to windows that are gone.
    ASSERT_TRUE(XDoTool({"windowfocus", "1"}));
    const uint64_t deadline = kv::TickCount() + 10000;
    // Repeats the move and Return until the box has closed, since the box may not have been mapped
    // yet when the first key is sent; 960,360 is the middle of the 1920-wide screen, a third of
    // the way down its 1080 lines.
    while (!closed && kv::TickCount() < deadline) {
        XDoTool({"mousemove", "960", "360", "key", "Return"});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const bool found = closed;
    // A box still blocking cannot be joined without hanging the test, so its thread is detached.
    if (!found)
        box.detach();  // still blocked: nothing can be done for it
    else
        box.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(found);
    EXPECT_NE(err.find("kv box: Line one\nLine two\n"), std::string::npos) << err;
}

// True while a top-level window of that name exists.
bool TopLevelExists(const std::string& name) {
    const std::string command = "xwininfo -root -children 2>/dev/null | grep -qF '\"" + name + "\"'";
    return kv::RunProgram({"/bin/sh", "-c", command}, 10000).exit_code == 0;
}

// A box shown from a worker thread blocks that thread; EndWorkerThreadBoxes must close it, let the
// thread return, and from then on send boxes only to standard error.
TEST_F(DisplayTest, WorkerThreadBoxesEndWithTheProgram) {
    kv::TForm form({.caption = "kv owner", .client_width = 64, .client_height = 48});
    kv::Application().SetMainForm(&form);
    testing::internal::CaptureStderr();
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        kv::ShowMessageBox("kv worker box", "nobody answers", kv::TMessageIcon::Error);
        returned = true;
    });
    const uint64_t deadline = kv::TickCount() + 10000;
    // Polls for up to 10 s until the box's window appears, since it is created asynchronously on
    // the worker.
    while (!TopLevelExists("kv worker box") && kv::TickCount() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(TopLevelExists("kv worker box"));
    EXPECT_FALSE(returned);

    // The program goes: the box goes with it, and its thread is free to end.
    kv::EndWorkerThreadBoxes();
    const uint64_t end_deadline = kv::TickCount() + 3000;
    while (!returned && kv::TickCount() < end_deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool ended = returned;
    // As above, a thread that never returned is detached rather than joined, to avoid hanging.
    ended ? worker.join() : worker.detach();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(TopLevelExists("kv worker box"));

    // Boxes asked for from then on only go to standard error.
    std::thread late([] { kv::ShowMessageBox("kv late box", "too late", kv::TMessageIcon::Error); });
    late.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kv worker box: nobody answers\n"), std::string::npos) << err;
    EXPECT_NE(err.find("kv late box: too late\n"), std::string::npos) << err;
}

TEST(DisplayStart, MessageBoxesCanBeKeptOffTheScreen) {
    if (!kv::DisplayAvailable()) GTEST_SKIP() << "no display (run under xvfb-run)";
    // The variable is read during InitApplication: it is removed again right after, and boxes
    // still stay off the screen.
    setenv("KV_NO_MESSAGE_BOXES", "1", 1);
    ASSERT_TRUE(kv::InitApplication().ok());
    unsetenv("KV_NO_MESSAGE_BOXES");
    testing::internal::CaptureStderr();
    // Nothing waits for a user, so ShowMessageBox returns at once and standard error holds exactly
    // the caption, a colon and the text.
    kv::ShowMessageBox("kv quiet", "nobody waits", kv::TMessageIcon::Error);  // returns at once
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kv quiet: nobody waits\n");
    kv::ShutdownApplication();
}

}  // namespace
}  // namespace kvtest
