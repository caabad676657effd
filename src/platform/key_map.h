#pragma once
// SDL's keys onto the virtual-key codes of virtual_keys.h, and SDL's modifier and
// button states onto the shift bits of input_events.h.

#include <cstdint>
#include <span>

#include "platform/input_events.h"

namespace kv {

// One row of the key table: the SDL key codes (or scan codes) first..last map onto the
// virtual keys vk_first.. in order.
struct TSdlKeyRange {
    bool by_scancode;  // false: SDL key code (what the layout says); true: physical key
    int32_t first;
    int32_t last;
    uint16_t vk_first;
};

// The table itself, for tests and diagnostics. Key-code rows come first: a key whose key
// code is unknown (a letter of a non-Latin layout) falls back to its physical position.
std::span<const TSdlKeyRange> SdlKeyTable();

// Virtual-key code of an SDL key; vk::None when it has none.
uint16_t VirtualKeyFromSdl(int32_t keycode, int32_t scancode);
// The same with the modifier state (SDL_Keymod) of the event: with Num Lock off the
// keypad's digits and its decimal key are the navigation keys printed on them (keypad 6 is
// Right, 7 is Home, 0 is Insert ...), as the key bindings expect.
uint16_t VirtualKeyFromSdl(int32_t keycode, int32_t scancode, uint32_t mod);

// Shift bits (Win, Shift, Alt, Ctrl) of an SDL modifier state (SDL_Keymod).
TShiftState ShiftStateFromSdlMod(uint32_t mod);
// Button bits of an SDL mouse button mask (SDL_BUTTON_LMASK and the others).
TShiftState ShiftStateFromSdlButtons(uint32_t buttons);

}  // namespace kv
