/*
 * Checks how SDL keyboard events become numeric virtual-key codes, and how SDL modifier and
 * mouse-button masks become shift-state bits. Most tests run a table of cases through
 * VirtualKeyFromSdl, ShiftStateFromSdlMod or ShiftStateFromSdlButtons and compare each result with
 * the expected value. One test checks the rows of SdlKeyTable directly. The cases show three
 * rules: the key code decides when it is known, the scan code is a fall-back for codes the table
 * lacks, and the Num Lock state picks between digit and navigation codes on the keypad.
 */
#include "platform/key_map.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/virtual_keys.h"

namespace kv {
namespace {

// The two-argument call leaves the modifier state at its default, and under that default the
// keypad digits still give their digit codes (96, 101, 105).
TEST(KeyMap, SdlKeysGiveTheirVirtualKeys) {
    struct Case {
        const char* name;
        SDL_Keycode key;
        SDL_Scancode scan;
        // The expected virtual key; 0 is what a key with neither a known code nor a known scan
        // code gives.
        uint16_t vk;
    };
    // Some runs here are contiguous: F1 to F24 give 112 to 135, and keypad 0 to 9 give 96 to 105.
    // Letters and digits give their uppercase character codes, and Return and keypad Enter both
    // give 13.
    const std::vector<Case> cases = {
        {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39},
        {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
        {"Up", SDLK_UP, SDL_SCANCODE_UP, 38},
        {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
        {"Space", SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
        {"Return", SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
        {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
        {"Page Up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 33},
        {"Page Down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 34},
        {"Home", SDLK_HOME, SDL_SCANCODE_HOME, 36},
        {"End", SDLK_END, SDL_SCANCODE_END, 35},
        {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
        {"Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, 19},
        {"F1", SDLK_F1, SDL_SCANCODE_F1, 112},
        {"F12", SDLK_F12, SDL_SCANCODE_F12, 123},
        {"F13", SDLK_F13, SDL_SCANCODE_F13, 124},
        {"F24", SDLK_F24, SDL_SCANCODE_F24, 135},
        {"A", SDLK_a, SDL_SCANCODE_A, 'A'},
        {"P", SDLK_p, SDL_SCANCODE_P, 'P'},
        {"Z", SDLK_z, SDL_SCANCODE_Z, 'Z'},
        {"0", SDLK_0, SDL_SCANCODE_0, '0'},
        {"9", SDLK_9, SDL_SCANCODE_9, '9'},
        {"keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
        {"keypad 5", SDLK_KP_5, SDL_SCANCODE_KP_5, 101},
        {"keypad 9", SDLK_KP_9, SDL_SCANCODE_KP_9, 105},
        {"Play/Pause", SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 179},
        {"Stop", SDLK_AUDIOSTOP, SDL_SCANCODE_AUDIOSTOP, 178},
        {"Previous track", SDLK_AUDIOPREV, SDL_SCANCODE_AUDIOPREV, 177},
        {"Next track", SDLK_AUDIONEXT, SDL_SCANCODE_AUDIONEXT, 176},
        {"Browser back", SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, 166},
        {"Browser forward", SDLK_AC_FORWARD, SDL_SCANCODE_AC_FORWARD, 167},
        {"Browser home", SDLK_AC_HOME, SDL_SCANCODE_AC_HOME, 172},
        {"Mute", SDLK_AUDIOMUTE, SDL_SCANCODE_AUDIOMUTE, 173},
        {"Volume down", SDLK_VOLUMEDOWN, SDL_SCANCODE_VOLUMEDOWN, 174},
        {"Volume up", SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, 175},
        {"left Shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16},
        {"right Ctrl", SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17},
        {"right Alt", SDLK_RALT, SDL_SCANCODE_RALT, 18},
        {"left Win", SDLK_LGUI, SDL_SCANCODE_LGUI, 91},
        // A Cyrillic layout: the letter's code is unknown, its key is where A is.
        {"Cyrillic ef", 0x444, SDL_SCANCODE_A, 'A'},
        // A German layout: the key where Y is on others says Z.
        {"German Z", SDLK_z, SDL_SCANCODE_Y, 'Z'},
        {"unknown", 0x12345, SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        // All cases fail on the same line, so the trace labels each failure with the case's name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VirtualKeyFromSdl(c.key, c.scan), c.vk);
    }
}

// Without Num Lock, the keypad digits give the same codes that the first test expects from the
// arrow, Home, End and page keys: keypad 8 gives 38 (Up) and keypad 1 gives 35 (End).
TEST(KeyMap, KeypadWithoutNumLockNavigates) {
    struct Case {
        SDL_Keycode key;
        uint16_t with_num_lock;
        uint16_t without;
    };
    const std::vector<Case> cases = {
        {SDLK_KP_0, 96, 45},  {SDLK_KP_1, 97, 35},  {SDLK_KP_2, 98, 40},      {SDLK_KP_3, 99, 34},
        {SDLK_KP_4, 100, 37}, {SDLK_KP_5, 101, 12}, {SDLK_KP_6, 102, 39},     {SDLK_KP_7, 103, 36},
        {SDLK_KP_8, 104, 38}, {SDLK_KP_9, 105, 33}, {SDLK_KP_PERIOD, 110, 46},
        // Keys without a second meaning stay what they are.
        {SDLK_KP_ENTER, 13, 13}, {SDLK_KP_PLUS, 107, 107}, {SDLK_RIGHT, 39, 39}, {SDLK_6, '6', '6'},
    };
    for (const Case& c : cases) {
        // Taking the scan code from SDL for each key code spares the table a second column and
        // keeps each pair consistent.
        const auto scan = SDL_GetScancodeFromKey(c.key);
        EXPECT_EQ(VirtualKeyFromSdl(c.key, scan, KMOD_NUM), c.with_num_lock) << c.key;
        // Shift held together with Num Lock still gives the digit codes.
        EXPECT_EQ(VirtualKeyFromSdl(c.key, scan, KMOD_NUM | KMOD_LSHIFT), c.with_num_lock) << c.key;
        EXPECT_EQ(VirtualKeyFromSdl(c.key, scan, KMOD_NONE), c.without) << c.key;
    }
}

TEST(KeyMap, TableRowsAreWellFormedAndNeverOverlap) {
    const auto table = SdlKeyTable();
    ASSERT_FALSE(table.empty());
    for (size_t i = 0; i < table.size(); ++i) {
        const TSdlKeyRange& row = table[i];
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_LE(row.first, row.last);
        EXPECT_GE(row.vk_first, 1);
        // A row maps a contiguous run of codes, so its last virtual key is vk_first plus the run's
        // length minus one. For example, a run of 12 codes starting at 112 ends at 123. That last
        // value must stay at or below 254.
        EXPECT_LE(row.vk_first + (row.last - row.first), 254);
        // A code in two rows would make the second row dead.
        for (size_t j = 0; j < i; ++j) {
            const TSdlKeyRange& earlier = table[j];
            // Key-code rows and scan-code rows are looked up separately, so only rows of the same
            // kind can collide.
            if (earlier.by_scancode != row.by_scancode) continue;
            // Two ranges are disjoint when one of them ends before the other begins.
            EXPECT_TRUE(row.last < earlier.first || row.first > earlier.last) << "overlaps row " << j;
        }
        // Key-code rows come before the fall-back rows by position.
        if (i > 0 && !row.by_scancode) {
            EXPECT_FALSE(table[i - 1].by_scancode);
        }
    }
}

// Windows keys give 1, Shift 2, Alt 4 and Ctrl 8, with left and right alike. The left, right and
// middle buttons give 16, 32 and 64. The all-modifiers case sums to 15, and left plus middle gives
// 16 + 64 = 80.
TEST(KeyMap, ModifiersAndButtonsGiveTheShiftBits) {
    struct Case {
        uint32_t mod;
        TShiftState shift;
    };
    const std::vector<Case> mods = {
        {KMOD_NONE, 0},
        {KMOD_LGUI, 1},
        {KMOD_RGUI, 1},
        {KMOD_LSHIFT, 2},
        {KMOD_RSHIFT, 2},
        {KMOD_LALT, 4},
        {KMOD_RALT, 4},
        {KMOD_LCTRL, 8},
        {KMOD_RCTRL, 8},
        {KMOD_LCTRL | KMOD_RSHIFT | KMOD_LALT | KMOD_RGUI, 15},
        {KMOD_NUM | KMOD_CAPS | KMOD_SCROLL, 0},  // locks are no shift state
    };
    for (const Case& c : mods) EXPECT_EQ(ShiftStateFromSdlMod(c.mod), c.shift) << "mod " << c.mod;

    const std::vector<Case> buttons = {
        {0, 0},
        {SDL_BUTTON_LMASK, 16},
        {SDL_BUTTON_RMASK, 32},
        {SDL_BUTTON_MMASK, 64},
        {SDL_BUTTON_LMASK | SDL_BUTTON_MMASK, 80},
        {SDL_BUTTON_X1MASK | SDL_BUTTON_X2MASK, 0},
    };
    // The same Case type is reused here, with mod holding an SDL button mask rather than a key
    // modifier mask.
    for (const Case& c : buttons) EXPECT_EQ(ShiftStateFromSdlButtons(c.mod), c.shift) << "buttons " << c.mod;
}

}  // namespace
}  // namespace kv
