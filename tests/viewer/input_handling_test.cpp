// What the main window does with keys, mouse events and the wheel, against a recording
// window.
#include "viewer/input_handling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ini.h"
#include "model/source_fixtures.h"
#include "platform/virtual_keys.h"
#include "viewer/recording_host.h"

namespace kv {
namespace {

using Strings = std::vector<std::string>;

// The fixture wires a recording host and system into the real dispatcher and input handler. Member
// order matters because dispatcher and input are built from references to the members declared
// above them.
class Input : public ::testing::Test {
protected:
    void SetUp() override { Use(""); }
    // Use rebuilds the show source and installs a fresh mapping built from its project. The
    // screen-saver test passes a program path ending in .scr to get that mode.
    void Use(const std::string& main_keys, const std::string& program = "/opt/kvplayer/kvplayer") {
        host.source = kvtest::FourSlides(main_keys, "", program);
        input.SetMapping(BuildInputMapping(host.source->Project()));
    }
    // Key, Mouse and Wheel each clear host.calls first, so each returns only what this one event
    // produced.
    Strings Key(uint16_t key, TShiftState shift = 0, TKeyEventKind kind = TKeyEventKind::Pressed) {
        host.calls.clear();
        input.Key({key, shift, kind, false});
        return host.calls;
    }
    Strings Mouse(TMouseEventKind kind, TMouseButton button, int32_t x = 10, int32_t y = 10) {
        host.calls.clear();
        TMouseEvent e;
        e.kind = kind;
        e.button = button;
        e.x = x;
        e.y = y;
        input.Mouse(e);
        return host.calls;
    }
    Strings Wheel(int32_t notches, TShiftState shift = 0) {
        host.calls.clear();
        input.Wheel({notches, shift, 0, 0});
        return host.calls;
    }

    kvtest::RecordingHost host;
    kvtest::RecordingSystem system;
    TActionDispatcher dispatcher{host, system};
    TInputHandler input{host, dispatcher};
};

TEST_F(Input, KeysReachTheDispatcher) {
    // Position 7000 lies inside slide 2, which starts at 5001. Right goes to the next slide's
    // start at 10001, and Left to 5000, one before the current slide's start.
    host.position = 7000;
    EXPECT_EQ(Key(vk::Right), (Strings{"SetPositionAndPause 10001 false"}));
    EXPECT_EQ(Key(vk::Left), (Strings{"SetPositionAndPause 5000 false"}));
    EXPECT_EQ(Key(vk::Home), (Strings{"SetPosition 1"}));
    EXPECT_EQ(Key(vk::End), (Strings{"SetPosition 15001"}));
    EXPECT_EQ(Key(vk::Space), (Strings{"SetPaused true"}));
    EXPECT_EQ(Key(vk::Space, 0, TKeyEventKind::Released), Strings{});
    EXPECT_EQ(Key(vk::F1), (Strings{"ShowHelp"}));
    EXPECT_EQ(Key(vk::Escape), (Strings{"RequestExit 0"}));
    EXPECT_EQ(Key(vk::Letter('Q')), Strings{});
    // Help is offered only while the host reports an engine.
    host.has_engine = false;
    EXPECT_EQ(Key(vk::F1), Strings{});  // no engine, no help
}

// With a dialog open, Escape closes the dialog instead of exiting, navigation keys are swallowed,
// and F1 still reaches help. A released Escape does nothing.
TEST_F(Input, AnOpenDialogTakesEscAndKeepsOtherKeysButF1) {
    host.has_dialog = true;
    EXPECT_EQ(Key(vk::Escape), (Strings{"CloseDialog"}));
    EXPECT_EQ(Key(vk::Right), Strings{});
    EXPECT_EQ(Key(vk::F1), (Strings{"ShowHelp"}));
    EXPECT_EQ(Key(vk::Escape, 0, TKeyEventKind::Released), Strings{});
}

// Enter is bound only in startup mode, where it exits with result 1.
TEST_F(Input, StartupEnterClosesWithResult) {
    host.startup_mode = true;
    EXPECT_EQ(Key(vk::Return), (Strings{"RequestExit 1"}));
    host.startup_mode = false;
    EXPECT_EQ(Key(vk::Return), Strings{});
}

// With opt_synchpermitcontrol=0 these keys have no binding, yet a press at a barrier still clears
// the barrier stop. The first press clears the barrier state in the recording host, so the
// repeated press gives nothing.
TEST_F(Input, WithoutControlKeysGoOnFromABarrierOnly) {
    Use("opt_synchpermitcontrol=0\r\n");
    for (uint16_t key : {vk::Pause, vk::Space, vk::PageDown, vk::Right, vk::BrowserForward, vk::MediaNextTrack,
                         vk::MediaPlayPause}) {
        host.at_barrier = true;
        EXPECT_EQ(Key(key), (Strings{"ClearStoppedAtBarrier"})) << key;
        EXPECT_EQ(Key(key), Strings{}) << key;  // not at a barrier: nothing
    }
    host.at_barrier = true;
    EXPECT_EQ(Key(vk::Left), Strings{});
    EXPECT_EQ(Key(vk::Right, 0, TKeyEventKind::Released), Strings{});
    // Neither Left nor a released Right touches the barrier, so it is still set.
    EXPECT_TRUE(host.at_barrier);
}

// Moves reach the viewer as plain mouse events until one exceeds 5 pixels city-block from the
// first position. Here 100,100 to 103,102 is 5, which is not enough. Then 104,102 is 4 + 2 = 6, so
// the exit action travels with the event.
TEST_F(Input, ScreenSaverEndsOnAKeyAButtonOrAMove) {
    Use("", "/opt/kvplayer/Holiday.scr");
    EXPECT_EQ(Key(vk::Letter('A')), (Strings{"RequestExit 0"}));
    EXPECT_EQ(Mouse(TMouseEventKind::Move, TMouseButton::None, 100, 100), (Strings{"MouseEvent 100,100"}));
    EXPECT_EQ(Mouse(TMouseEventKind::Move, TMouseButton::None, 103, 102), (Strings{"MouseEvent 103,102"}));
    EXPECT_EQ(Mouse(TMouseEventKind::Move, TMouseButton::None, 104, 102),
              (Strings{"MouseEventWithAction " + std::to_string(kActionExit)}));
    // The pointer is hidden in a screen saver: the action goes straight to the dispatcher.
    host.cursor_hidden = true;
    // Measured from the new reference 104,102, the move to 200,102 is 96 pixels, which is again a
    // move; with the pointer hidden it goes directly to RequestExit.
    EXPECT_EQ(Mouse(TMouseEventKind::Move, TMouseButton::None, 200, 102), (Strings{"RequestExit 0"}));
}

TEST_F(Input, MouseButtonsGoThroughTheViewerUnlessThePointerIsHidden) {
    Use("opt_leftmouse=Next slide\r\nopt_rightmouse=Help\r\n");
    // A release at 999 after creation is dropped while a move still passes, and at 1000 the
    // release is taken. This places the cut-off at 1000.
    host.since_created = 999;  // the click that started the player
    EXPECT_EQ(Mouse(TMouseEventKind::Released, TMouseButton::Left), Strings{});
    EXPECT_EQ(Mouse(TMouseEventKind::Move, TMouseButton::None), (Strings{"MouseEvent 10,10"}));
    host.since_created = 1000;
    EXPECT_EQ(Mouse(TMouseEventKind::Released, TMouseButton::Left),
              (Strings{"MouseEventWithAction " + std::to_string(kActionNextSlide)}));
    EXPECT_EQ(Mouse(TMouseEventKind::Pressed, TMouseButton::Left), (Strings{"MouseEvent 10,10"}));
    host.cursor_hidden = true;
    // With the pointer hidden, the left button's Next slide goes directly to the dispatcher, from
    // position 0 to 5001. The right button's Help still goes through the viewer, and an unbound
    // press is dropped.
    EXPECT_EQ(Mouse(TMouseEventKind::Released, TMouseButton::Left), (Strings{"SetPositionAndPause 5001 false"}));
    EXPECT_EQ(Mouse(TMouseEventKind::Released, TMouseButton::Right),
              (Strings{"MouseEventWithAction " + std::to_string(kActionHelp)}));
    EXPECT_EQ(Mouse(TMouseEventKind::Pressed, TMouseButton::Left), Strings{});
}

// The expected values show each notch seeking 700 in time, with a notch up going back. The host
// keeps the new position, so 6300 plus two notches down gives 7700, and 300 clamps to 0. With
// Ctrl, each notch gives its own slide step, paused; Ctrl+Shift falls back to the time seek.
TEST_F(Input, TheWheelSeeksByTimeOrBySlide) {
    host.position = 7000;
    host.paused = true;
    EXPECT_EQ(Wheel(1), (Strings{"SetPosition 6300"}));
    EXPECT_EQ(Wheel(-2), (Strings{"SetPosition 7700"}));
    host.position = 300;
    EXPECT_EQ(Wheel(1), (Strings{"SetPosition 0"}));
    host.position = 7000;
    EXPECT_EQ(Wheel(-1, shift::Ctrl), (Strings{"SetPositionAndPause 10001 true"}));
    EXPECT_EQ(Wheel(-2, shift::Ctrl), (Strings{"SetPositionAndPause 15001 true", "SetPositionAndPause 20000 true"}));
    host.position = 12000;
    EXPECT_EQ(Wheel(1, shift::Ctrl), (Strings{"SetPositionAndPause 5000 true"}));
    EXPECT_EQ(Wheel(1, shift::Ctrl | shift::Shift), (Strings{"SetPosition 4300"}));
    Use("opt_lockwheel=1\r\n");
    // opt_lockwheel=1 makes the wheel do nothing at all.
    EXPECT_EQ(Wheel(1), Strings{});
}

}  // namespace
}  // namespace kv
