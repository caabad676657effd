// The input mapping built from a show's options: default keys, mouse options, and the
// screen-saver and exit-on-move rules.
#include "viewer/input_mapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ini.h"
#include "platform/virtual_keys.h"

namespace kv {
namespace {

// Builds a minimal ini with a [Main] section holding the given keys and a [Times] section holding
// the slide count. The default of 7 slides is what End's expected number relies on.
TRef<TInputMappingClass> Mapping(const std::string& main_keys, int slides = 7) {
    auto doc = MakeRef<TIniFile>();
    doc->LoadFromUtf8("[Main]\r\n" + main_keys + "[Times]\r\nopt_slidescount=" + std::to_string(slides) + "\r\n");
    return BuildInputMapping(*doc);
}

// The action kind a key press gives (0 for none), and its number.
struct Mapped {
    int kind;
    int number;
};
// Returns {0, 0} when MapKey finds no binding, so "no binding" and "action kind 0" compare the
// same in the tables.
Mapped Press(const TInputMappingClass& map, uint16_t key, TShiftState shift = 0,
             TKeyEventKind kind = TKeyEventKind::Pressed) {
    const TKeyMap* b = map.MapKey(shift, key, kind);
    return b ? Mapped{b->Action.Kind, b->Action.Number} : Mapped{0, 0};
}

// Each key is checked with control on and off: only Escape and F1 keep their actions when control
// is off. The action number is compared only for GotoSlide, where Home gives 0 and End gives 7,
// the slide count.
TEST(InputMapping, DefaultKeysFollowTheControlOption) {
    struct Case {
        const char* name;
        uint16_t key;
        TShiftState shift;
        int with_control;  // action kind with opt_synchpermitcontrol on (the default)
        int without;       // and off
        int number = 0;
    };
    const std::vector<Case> cases = {
        {"Esc", vk::Escape, 0, kActionExit, kActionExit},
        {"F1", vk::F1, 0, kActionHelp, kActionHelp},
        {"Space", vk::Space, 0, kActionPause, 0},
        {"Pause", vk::Pause, 0, kActionPause, 0},
        {"Play/Pause", vk::MediaPlayPause, 0, kActionPause, 0},
        {"Ctrl+P", vk::Letter('P'), shift::Ctrl, kActionPause, 0},
        {"P alone", vk::Letter('P'), 0, 0, 0},
        {"Media Stop", vk::MediaStop, 0, kActionStop, 0},
        {"Left", vk::Left, 0, kActionPrevSlide, 0},
        {"Page Up", vk::PageUp, 0, kActionPrevSlide, 0},
        {"Up", vk::Up, 0, kActionPrevSlide, 0},
        {"Browser Back", vk::BrowserBack, 0, kActionPrevSlide, 0},
        {"Previous track", vk::MediaPrevTrack, 0, kActionPrevSlide, 0},
        {"Right", vk::Right, 0, kActionNextSlide, 0},
        {"Page Down", vk::PageDown, 0, kActionNextSlide, 0},
        {"Down", vk::Down, 0, kActionNextSlide, 0},
        {"Browser Forward", vk::BrowserForward, 0, kActionNextSlide, 0},
        {"Next track", vk::MediaNextTrack, 0, kActionNextSlide, 0},
        {"Home", vk::Home, 0, kActionGotoSlide, 0, 0},
        {"End: the last slide", vk::End, 0, kActionGotoSlide, 0, 7},
        // Shift, Alt and Ctrl must be up; the Windows key does not matter.
        {"Shift+Right", vk::Right, shift::Shift, 0, 0},
        {"Alt+Left", vk::Left, shift::Alt, 0, 0},
        {"Ctrl+Space", vk::Space, shift::Ctrl, 0, 0},
        {"Ctrl+Shift+P", vk::Letter('P'), shift::Ctrl | shift::Shift, 0, 0},
        {"Win+Right", vk::Right, shift::Win, kActionNextSlide, 0},
        {"Shift+Esc", vk::Escape, shift::Shift, 0, 0},
        {"Enter", vk::Return, 0, 0, 0},
    };
    const auto with = Mapping("");
    const auto without = Mapping("opt_synchpermitcontrol=0\r\n");
    // SynchPermitControl defaults to true when the option is absent.
    EXPECT_TRUE(with->SynchPermitControl);
    EXPECT_FALSE(without->SynchPermitControl);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mapped a = Press(*with, c.key, c.shift);
        EXPECT_EQ(a.kind, c.with_control);
        if (a.kind == kActionGotoSlide) {
            EXPECT_EQ(a.number, c.number);
        }
        EXPECT_EQ(Press(*without, c.key, c.shift).kind, c.without);
    }
}

// opt_lockf1 removes F1, and released or character events never match. Key codes 256 and 0xFFFF
// give nullptr rather than a binding.
TEST(InputMapping, OnlyPressesMatchAndLockedF1HasNoBinding) {
    const auto map = Mapping("opt_lockf1=1\r\n");
    EXPECT_EQ(Press(*map, vk::F1).kind, 0);
    EXPECT_EQ(Press(*map, vk::Right, 0, TKeyEventKind::Released).kind, 0);
    EXPECT_EQ(Press(*map, vk::Right, 0, TKeyEventKind::Character).kind, 0);
    EXPECT_EQ(map->MapKey(0, 256, TKeyEventKind::Pressed), nullptr);
    EXPECT_EQ(map->MapKey(0, 0xFFFF, TKeyEventKind::Pressed), nullptr);
}

// Both bindings match a plain Q, and the later one wins. Held Ctrl breaks both, since each
// requires Ctrl up within its mask, so the result is kind 0.
TEST(InputMapping, LaterBindingsOfAKeyWin) {
    auto map = MakeRef<TInputMappingClass>();
    TKvlActionInfo first, second;
    first.Kind = kActionExit;
    second.Kind = kActionPause;
    map->AddKey(vk::Letter('Q'), shift::Keys, 0, TKeyEventKind::Pressed, first);
    map->AddKey(vk::Letter('Q'), shift::Ctrl, 0, TKeyEventKind::Pressed, second);
    EXPECT_EQ(Press(*map, vk::Letter('Q')).kind, kActionPause);
    // Shift is outside the later binding's mask but inside the earlier one's.
    EXPECT_EQ(Press(*map, vk::Letter('Q'), shift::Shift).kind, kActionPause);
    EXPECT_EQ(Press(*map, vk::Letter('Q'), shift::Ctrl).kind, 0);
    // Key 300 is outside the table and is only checked not to crash.
    map->AddKey(300, 0, 0, TKeyEventKind::Pressed, first);  // ignored, no crash
}

// Only the exact option texts map to an action, with Go to first giving GotoSlide with number 0.
// Other casing, a leading space, None or empty text all give the default action.
TEST(InputMapping, MouseOptionsAreComparedExactly) {
    const std::vector<std::pair<std::string, TKvlActionInfo>> cases = {
        {"Exit", {kActionExit, 0, ""}},       {"Next slide", {kActionNextSlide, 0, ""}},
        {"Prev. slide", {kActionPrevSlide, 0, ""}}, {"Help", {kActionHelp, 0, ""}},
        {"Pause", {kActionPause, 0, ""}},     {"Go to first", {kActionGotoSlide, 0, ""}},
        {"None", {}},  {"exit", {}},  {"Next Slide", {}},  {" Exit", {}},  {"", {}},
    };
    for (const auto& [text, action] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MouseOptionAction(text), action);
    }
}

// Releases of the left and right buttons give their options, and a left double click gives
// opt_dblclick. Presses, the middle button and moves give nothing. Without exit-on-move or screen
// saver there is no move detector, so x=400 is not a move.
TEST(InputMapping, MouseButtonsGiveTheirOptions) {
    const auto map = Mapping("opt_leftmouse=Next slide\r\nopt_rightmouse=Prev. slide\r\nopt_dblclick=Exit\r\n");
    EXPECT_FALSE(map->MoveDetector);
    struct Case {
        TMouseEventKind kind;
        TMouseButton button;
        int action;
    };
    const std::vector<Case> cases = {
        {TMouseEventKind::Released, TMouseButton::Left, kActionNextSlide},
        {TMouseEventKind::Released, TMouseButton::Right, kActionPrevSlide},
        {TMouseEventKind::Released, TMouseButton::Middle, 0},
        {TMouseEventKind::Pressed, TMouseButton::Left, 0},
        {TMouseEventKind::DoubleClick, TMouseButton::Left, kActionExit},
        {TMouseEventKind::DoubleClick, TMouseButton::Right, 0},
        {TMouseEventKind::Move, TMouseButton::None, 0},
    };
    for (const Case& c : cases) {
        TMouseEvent e;
        e.kind = c.kind;
        e.button = c.button;
        e.x = 400;  // far moves mean nothing without a move detector
        EXPECT_EQ(map->MapMouse(e).Kind, c.action) << int(c.kind) << " " << int(c.button);
    }
}

// Screen-saver mode: any key, any button, or a move of more than 5 pixels (city-block)
// from the first position ends the show; smaller moves do not.
TEST(InputMapping, ScreenSaverEndsOnAnyKeyButtonOrMove) {
    const auto map = Mapping("opt_ssaver=1\r\nopt_leftmouse=Next slide\r\n");
    ASSERT_TRUE(map->ScreenSaver);
    ASSERT_TRUE(map->MoveDetector);
    // In screen-saver mode every key, including modifiers and the out-of-range 300, maps to exit
    // on both press and release.
    for (uint16_t key : {vk::Letter('A'), vk::Shift, vk::Right, vk::F1, uint16_t(300)}) {
        for (TKeyEventKind kind : {TKeyEventKind::Pressed, TKeyEventKind::Released}) {
            const TKeyMap* b = map->MapKey(0, key, kind);
            ASSERT_NE(b, nullptr) << key;
            EXPECT_EQ(b->Action.Kind, kActionExit);
        }
    }

    struct Step {
        const char* what;
        TMouseEventKind kind;
        TShiftState shift;
        int32_t x, y;
        bool exits;
    };
    // The steps run in order because the detector keeps its reference between them. The INT_MAX
    // pair stands for the pointer leaving and is not a position. The move to 104,102 becomes the
    // new reference, so 106,104 is only 2 + 2. A held button or modifier exits at once. The last
    // step checks that the distance is computed without overflow.
    const std::vector<Step> steps = {
        {"first position is recorded", TMouseEventKind::Move, 0, 100, 100, false},
        {"3 + 2 pixels is not a move", TMouseEventKind::Move, 0, 103, 102, false},
        {"5 pixels exactly is not a move", TMouseEventKind::Move, 0, 100, 95, false},
        {"the pointer leaving is not a position", TMouseEventKind::Move, 0, 2147483647, 2147483647, false},
        {"4 + 2 pixels from the first position", TMouseEventKind::Move, 0, 104, 102, true},
        {"measured from the new reference now", TMouseEventKind::Move, 0, 106, 104, false},
        {"a button held", TMouseEventKind::Pressed, shift::LeftButton, 106, 104, true},
        {"a modifier held", TMouseEventKind::Move, shift::Ctrl, 106, 104, true},
        {"a far jump does not overflow", TMouseEventKind::Move, 0, -2147483647, 2147483646, true},
    };
    for (const Step& s : steps) {
        TMouseEvent e;
        e.kind = s.kind;
        e.shift = s.shift;
        e.x = s.x;
        e.y = s.y;
        EXPECT_EQ(map->MapMouse(e).Kind == kActionExit, s.exits) << s.what;
    }
}

// Exit-on-move alone keeps the default keys and does not exit on other keys. The first event
// records x=10 as the reference, and a held button does not exit. x=16 is 6 pixels away, more than
// 5, so it exits.
TEST(InputMapping, ExitOnMoveWithoutScreenSaverKeepsTheKeys) {
    const auto map = Mapping("opt_exitonmove=1\r\n");
    EXPECT_FALSE(map->ScreenSaver);
    ASSERT_TRUE(map->MoveDetector);
    EXPECT_EQ(Press(*map, vk::Right).kind, kActionNextSlide);
    EXPECT_EQ(Press(*map, vk::Letter('A')).kind, 0);
    TMouseEvent e;
    e.x = 10;
    EXPECT_TRUE(map->MapMouse(e).IsNone());
    e.shift = shift::LeftButton;  // a held button is no reason to exit here
    EXPECT_TRUE(map->MapMouse(e).IsNone());
    e.x = 16;
    EXPECT_EQ(map->MapMouse(e).Kind, kActionExit);
}

TEST(InputMapping, WheelLockAndMissingSections) {
    EXPECT_TRUE(Mapping("")->WheelEnabled);
    EXPECT_FALSE(Mapping("opt_lockwheel=1\r\n")->WheelEnabled);
    // An ini with no sections still gets the default keys. End's slide number is 0 because no
    // slide count is given.
    auto empty = MakeRef<TIniFile>();
    const auto map = BuildInputMapping(*empty);
    EXPECT_EQ(Press(*map, vk::Escape).kind, kActionExit);
    EXPECT_EQ(Press(*map, vk::End).number, 0);
}

}  // namespace
}  // namespace kv
