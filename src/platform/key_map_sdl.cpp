/*
 * Translates SDL keyboard and mouse state into the framework's virtual keys and shift bits. kTable
 * holds ranges that map a run of consecutive SDL codes onto consecutive virtual keys;
 * VirtualKeyFromSdl searches every key-code row before any scan-code row, so the layout's meaning
 * wins and the physical position serves as fallback. The overload with a modifier state puts the
 * keypad's navigation meaning in front of that search when Num Lock is off.
 */
#include <SDL.h>

#include <utility>

#include "platform/key_map.h"
#include "platform/virtual_keys.h"

namespace kv {

namespace {

// Key makes a one-code key-code row (first equals last), Keys a key-code range, and Scan a range
// matched against the physical scan code instead.
constexpr TSdlKeyRange Key(SDL_Keycode key, uint16_t vk) {
    return {false, key, key, vk};
}
// A range is mapped by offset, so it is only correct where both the SDL codes and the virtual keys
// run without gaps from first to last.
constexpr TSdlKeyRange Keys(SDL_Keycode first, SDL_Keycode last, uint16_t vk_first) {
    return {false, first, last, vk_first};
}
constexpr TSdlKeyRange Scan(SDL_Scancode first, SDL_Scancode last, uint16_t vk_first) {
    return {true, first, last, vk_first};
}

// Left and right modifier keys share one code, as key bindings see them.
constexpr TSdlKeyRange kTable[] = {
    // Navigation and editing
    Key(SDLK_BACKSPACE, vk::Back),
    Key(SDLK_TAB, vk::Tab),
    Key(SDLK_CLEAR, vk::Clear),
    Key(SDLK_RETURN, vk::Return),
    Key(SDLK_RETURN2, vk::Return),
    Key(SDLK_KP_ENTER, vk::Return),
    Key(SDLK_PAUSE, vk::Pause),
    Key(SDLK_ESCAPE, vk::Escape),
    Key(SDLK_SPACE, vk::Space),
    Key(SDLK_PAGEUP, vk::PageUp),
    Key(SDLK_PAGEDOWN, vk::PageDown),
    Key(SDLK_END, vk::End),
    Key(SDLK_HOME, vk::Home),
    Key(SDLK_LEFT, vk::Left),
    Key(SDLK_UP, vk::Up),
    Key(SDLK_RIGHT, vk::Right),
    Key(SDLK_DOWN, vk::Down),
    Key(SDLK_SELECT, vk::Select),
    Key(SDLK_EXECUTE, vk::Execute),
    Key(SDLK_PRINTSCREEN, vk::PrintScreen),
    Key(SDLK_INSERT, vk::Insert),
    Key(SDLK_DELETE, vk::Delete),
    Key(SDLK_HELP, vk::Help),
    Key(SDLK_APPLICATION, vk::Apps),
    Key(SDLK_MENU, vk::Apps),
    Key(SDLK_SLEEP, vk::Sleep),
    // Modifiers and locks
    Key(SDLK_LSHIFT, vk::Shift),
    Key(SDLK_RSHIFT, vk::Shift),
    Key(SDLK_LCTRL, vk::Control),
    Key(SDLK_RCTRL, vk::Control),
    Key(SDLK_LALT, vk::Alt),
    Key(SDLK_RALT, vk::Alt),
    Key(SDLK_LGUI, vk::LeftWin),
    Key(SDLK_RGUI, vk::RightWin),
    Key(SDLK_CAPSLOCK, vk::CapsLock),
    Key(SDLK_NUMLOCKCLEAR, vk::NumLock),
    Key(SDLK_SCROLLLOCK, vk::ScrollLock),
    // Characters
    Keys(SDLK_0, SDLK_9, vk::Digit0),
    Keys(SDLK_a, SDLK_z, vk::LetterA),
    Key(SDLK_SEMICOLON, vk::OemSemicolon),
    Key(SDLK_EQUALS, vk::OemPlus),
    Key(SDLK_COMMA, vk::OemComma),
    Key(SDLK_MINUS, vk::OemMinus),
    Key(SDLK_PERIOD, vk::OemPeriod),
    Key(SDLK_SLASH, vk::OemSlash),
    Key(SDLK_BACKQUOTE, vk::OemBackquote),
    Key(SDLK_LEFTBRACKET, vk::OemOpenBracket),
    Key(SDLK_BACKSLASH, vk::OemBackslash),
    Key(SDLK_RIGHTBRACKET, vk::OemCloseBracket),
    Key(SDLK_QUOTE, vk::OemQuote),
    // Keypad
    Keys(SDLK_KP_1, SDLK_KP_9, vk::Numpad0 + 1),
    Key(SDLK_KP_0, vk::Numpad0),
    Key(SDLK_KP_MULTIPLY, vk::Multiply),
    Key(SDLK_KP_PLUS, vk::Add),
    Key(SDLK_KP_COMMA, vk::Separator),
    Key(SDLK_KP_MINUS, vk::Subtract),
    Key(SDLK_KP_PERIOD, vk::Decimal),
    Key(SDLK_KP_DECIMAL, vk::Decimal),
    Key(SDLK_KP_DIVIDE, vk::Divide),
    // Function keys
    Keys(SDLK_F1, SDLK_F12, vk::F1),
    Keys(SDLK_F13, SDLK_F24, vk::Function(13)),
    // Browser, media and volume keys
    Key(SDLK_AC_BACK, vk::BrowserBack),
    Key(SDLK_AC_FORWARD, vk::BrowserForward),
    Key(SDLK_AC_REFRESH, vk::BrowserRefresh),
    Key(SDLK_AC_STOP, vk::BrowserStop),
    Key(SDLK_AC_SEARCH, vk::BrowserSearch),
    Key(SDLK_AC_BOOKMARKS, vk::BrowserFavorites),
    Key(SDLK_AC_HOME, vk::BrowserHome),
    Key(SDLK_MUTE, vk::VolumeMute),
    Key(SDLK_AUDIOMUTE, vk::VolumeMute),
    Key(SDLK_VOLUMEDOWN, vk::VolumeDown),
    Key(SDLK_VOLUMEUP, vk::VolumeUp),
    Key(SDLK_AUDIONEXT, vk::MediaNextTrack),
    Key(SDLK_AUDIOPREV, vk::MediaPrevTrack),
    Key(SDLK_AUDIOSTOP, vk::MediaStop),
    Key(SDLK_AUDIOPLAY, vk::MediaPlayPause),
    Key(SDLK_MAIL, vk::LaunchMail),
    Key(SDLK_MEDIASELECT, vk::LaunchMediaSelect),
    Key(SDLK_APP1, vk::LaunchApp1),
    Key(SDLK_APP2, vk::LaunchApp2),
    // Physical positions, for layouts whose letters and digits have other key codes
    Scan(SDL_SCANCODE_A, SDL_SCANCODE_Z, vk::LetterA),
    Scan(SDL_SCANCODE_1, SDL_SCANCODE_9, vk::Digit(1)),
    Scan(SDL_SCANCODE_0, SDL_SCANCODE_0, vk::Digit0),
    Scan(SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_NONUSBACKSLASH, vk::Oem102),
};

}  // namespace

// The span views the static array, so it stays valid for the life of the program.
std::span<const TSdlKeyRange> SdlKeyTable() {
    return kTable;
}

uint16_t VirtualKeyFromSdl(int32_t keycode, int32_t scancode) {
    // Two passes over the whole table, so a scan-code row is consulted only when no key-code row
    // matched the key code.
    for (bool by_scancode : {false, true}) {
        const int32_t code = by_scancode ? scancode : keycode;
        for (const TSdlKeyRange& row : kTable) {
            // The first matching row wins; the result is the offset into the range added to
            // vk_first, e.g. SDLK_c is two past SDLK_a and yields vk::LetterA + 2.
            if (row.by_scancode == by_scancode && code >= row.first && code <= row.last)
                return static_cast<uint16_t>(row.vk_first + (code - row.first));
        }
    }
    // Neither the key code nor the scan code falls in any row.
    return vk::None;
}

uint16_t VirtualKeyFromSdl(int32_t keycode, int32_t scancode, uint32_t mod) {
    // The keypad's second meaning, as printed on its keys.
    static constexpr std::pair<SDL_Keycode, uint16_t> kKeypadNavigation[] = {
        {SDLK_KP_0, vk::Insert}, {SDLK_KP_1, vk::End},   {SDLK_KP_2, vk::Down},        {SDLK_KP_3, vk::PageDown},
        {SDLK_KP_4, vk::Left},   {SDLK_KP_5, vk::Clear}, {SDLK_KP_6, vk::Right},       {SDLK_KP_7, vk::Home},
        {SDLK_KP_8, vk::Up},     {SDLK_KP_9, vk::PageUp}, {SDLK_KP_PERIOD, vk::Delete}, {SDLK_KP_DECIMAL, vk::Delete},
    };
    // Only the key code is compared, and only while KMOD_NUM is clear; with Num Lock on, SDLK_KP_6
    // falls through to the row SDLK_KP_1..SDLK_KP_9 and gives vk::Numpad0 + 1 + 5, that is Numpad0
    // + 6.
    if (!(mod & KMOD_NUM)) {
        for (const auto& [key, vk_code] : kKeypadNavigation)
            if (key == keycode) return vk_code;
    }
    return VirtualKeyFromSdl(keycode, scancode);
}

// KMOD_GUI, KMOD_SHIFT, KMOD_ALT and KMOD_CTRL each cover the left and right key, so either side
// sets the bit; lock keys add nothing.
TShiftState ShiftStateFromSdlMod(uint32_t mod) {
    TShiftState s = 0;
    if (mod & KMOD_GUI) s |= shift::Win;
    if (mod & KMOD_SHIFT) s |= shift::Shift;
    if (mod & KMOD_ALT) s |= shift::Alt;
    if (mod & KMOD_CTRL) s |= shift::Ctrl;
    return s;
}

// Only the left, right and middle buttons have bits; the side buttons are left out.
TShiftState ShiftStateFromSdlButtons(uint32_t buttons) {
    TShiftState s = 0;
    if (buttons & SDL_BUTTON_LMASK) s |= shift::LeftButton;
    if (buttons & SDL_BUTTON_RMASK) s |= shift::RightButton;
    if (buttons & SDL_BUTTON_MMASK) s |= shift::MiddleButton;
    return s;
}

}  // namespace kv
