#pragma once
// What a form reports of the keyboard and the mouse. The numbers of the kinds, buttons
// and shift bits are the ones the viewer's input mapping is written against.

#include <cstdint>

namespace kv {

// Shift state bits of key and mouse notifications.
using TShiftState = uint8_t;
namespace shift {
constexpr TShiftState Win = 1;
constexpr TShiftState Shift = 2;
constexpr TShiftState Alt = 4;
constexpr TShiftState Ctrl = 8;
// Mouse notifications add the buttons held.
constexpr TShiftState LeftButton = 16;
constexpr TShiftState RightButton = 32;
constexpr TShiftState MiddleButton = 64;
constexpr TShiftState Keys = Win | Shift | Alt | Ctrl;
}  // namespace shift

enum class TKeyEventKind : uint8_t { Released = 0, Pressed = 1, Character = 2 };

struct TKeyEvent {
    uint16_t key = 0;  // virtual-key code (virtual_keys.h)
    TShiftState shift = 0;
    TKeyEventKind kind = TKeyEventKind::Pressed;
    bool repeat = false;  // auto-repeat of a held key
};

enum class TMouseEventKind : uint8_t { Move = 0, Pressed = 1, Released = 2, DoubleClick = 3 };
enum class TMouseButton : uint8_t { None = 0, Left = 1, Right = 4, Middle = 5 };

// Positions are client pixels of the form.
struct TMouseEvent {
    TMouseEventKind kind = TMouseEventKind::Move;
    TMouseButton button = TMouseButton::None;
    TShiftState shift = 0;  // keys plus the buttons held after the event
    int32_t x = 0;
    int32_t y = 0;
};

// Whole notches, positive when the wheel turns away from the user (up).
struct TWheelEvent {
    int32_t notches = 0;
    TShiftState shift = 0;
    int32_t x = 0;
    int32_t y = 0;
};

}  // namespace kv
