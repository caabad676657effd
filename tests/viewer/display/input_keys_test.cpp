// Keys pressed on a real (virtual) display, through the form, the key table, the show's
// input mapping and the dispatcher, to what the viewer is asked to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/source_fixtures.h"
#include "platform/display/display_fixture.h"
#include "viewer/input_handling.h"
#include "viewer/recording_host.h"

namespace kv {
namespace {

using Strings = std::vector<std::string>;

// The form hands every key and mouse notification to the input handling, as the main
// window does.
struct Forwarder : TFormListener {
    TInputHandler* input = nullptr;
    void OnKey(TForm&, const TKeyEvent& e) override { input->Key(e); }
    void OnMouse(TForm&, const TMouseEvent& e) override { input->Mouse(e); }
    void OnWheel(TForm&, const TWheelEvent& e) override { input->Wheel(e); }
};

using ViewerKeys = kvtest::DisplayTest;

TEST_F(ViewerKeys, KeysOfTheKeyboardMoveThroughTheShow) {
    kvtest::RecordingHost host;
    kvtest::RecordingSystem system;
    host.source = kvtest::FourSlides();
    TActionDispatcher dispatcher(host, system);
    TInputHandler input(host, dispatcher);
    input.SetMapping(BuildInputMapping(host.source->Project()));
    Forwarder forwarder;
    forwarder.input = &input;
    TForm form({.caption = "kv viewer keys", .client_width = 320, .client_height = 240, .position = TPoint{40, 40}},
               &forwarder);
    ShowAndFocus(form);

    struct Case {
        const char* keys;
        const char* call;
    };
    const std::vector<Case> cases = {
        {"Right", "SetPositionAndPause 5001 false"},
        {"Next", "SetPositionAndPause 10001 false"},
        {"Left", "SetPositionAndPause 5000 false"},
        {"End", "SetPosition 15001"},
        {"Home", "SetPosition 1"},
        {"KP_Right", "SetPositionAndPause 5001 false"},  // the keypad without Num Lock
        {"space", "SetPaused true"},
        {"XF86AudioPlay", "SetPaused false"},
        {"XF86AudioStop", "SetPaused true"},
        {"Escape", "RequestExit 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        host.calls.clear();
        ASSERT_TRUE(XDoTool({"key", c.keys}));
        ASSERT_TRUE(PumpUntil([&] { return !host.calls.empty(); }));
        EXPECT_EQ(host.calls.front(), c.call);
    }
}

}  // namespace
}  // namespace kv
