/*
 * Fixed 16-bit key numbers, one constant per named key, plus three constexpr helpers that compute
 * codes in the contiguous ranges (digits, letters, function keys) from a position instead of
 * naming each one. The helpers only add offsets, so their results can serve in constant
 * expressions such as switch labels.
 */
#pragma once
// Key codes as the viewer's key bindings know them: the virtual-key numbering that shows
// are written against. SDL's key codes are turned into these by VirtualKeyFromSdl
// (key_map.h).

#include <cstdint>

namespace kv::vk {

constexpr uint16_t None = 0;
constexpr uint16_t Back = 8;  // Backspace
constexpr uint16_t Tab = 9;
constexpr uint16_t Clear = 12;
constexpr uint16_t Return = 13;
constexpr uint16_t Shift = 16;
constexpr uint16_t Control = 17;
constexpr uint16_t Alt = 18;
constexpr uint16_t Pause = 19;
constexpr uint16_t CapsLock = 20;
constexpr uint16_t Escape = 27;
constexpr uint16_t Space = 32;
constexpr uint16_t PageUp = 33;
constexpr uint16_t PageDown = 34;
constexpr uint16_t End = 35;
constexpr uint16_t Home = 36;
constexpr uint16_t Left = 37;
constexpr uint16_t Up = 38;
constexpr uint16_t Right = 39;
constexpr uint16_t Down = 40;
constexpr uint16_t Select = 41;
constexpr uint16_t Print = 42;
constexpr uint16_t Execute = 43;
constexpr uint16_t PrintScreen = 44;
constexpr uint16_t Insert = 45;
constexpr uint16_t Delete = 46;
constexpr uint16_t Help = 47;
constexpr uint16_t Digit0 = 48;   // '0'..'9' are 48..57
constexpr uint16_t LetterA = 65;  // 'A'..'Z' are 65..90
constexpr uint16_t LeftWin = 91;
constexpr uint16_t RightWin = 92;
constexpr uint16_t Apps = 93;  // the context-menu key
constexpr uint16_t Sleep = 95;
constexpr uint16_t Numpad0 = 96;  // keypad digits are 96..105
constexpr uint16_t Multiply = 106;
constexpr uint16_t Add = 107;
constexpr uint16_t Separator = 108;
constexpr uint16_t Subtract = 109;
constexpr uint16_t Decimal = 110;
constexpr uint16_t Divide = 111;
// Only the first, twelfth and last function keys are named; the rest come from Function().
constexpr uint16_t F1 = 112;  // F1..F24 are 112..135
constexpr uint16_t F12 = 123;
constexpr uint16_t F24 = 135;
constexpr uint16_t NumLock = 144;
constexpr uint16_t ScrollLock = 145;
constexpr uint16_t BrowserBack = 166;
constexpr uint16_t BrowserForward = 167;
constexpr uint16_t BrowserRefresh = 168;
constexpr uint16_t BrowserStop = 169;
constexpr uint16_t BrowserSearch = 170;
constexpr uint16_t BrowserFavorites = 171;
constexpr uint16_t BrowserHome = 172;
constexpr uint16_t VolumeMute = 173;
constexpr uint16_t VolumeDown = 174;
constexpr uint16_t VolumeUp = 175;
constexpr uint16_t MediaNextTrack = 176;
constexpr uint16_t MediaPrevTrack = 177;
constexpr uint16_t MediaStop = 178;
constexpr uint16_t MediaPlayPause = 179;
constexpr uint16_t LaunchMail = 180;
constexpr uint16_t LaunchMediaSelect = 181;
constexpr uint16_t LaunchApp1 = 182;
constexpr uint16_t LaunchApp2 = 183;
constexpr uint16_t OemSemicolon = 186;  // ;:
constexpr uint16_t OemPlus = 187;       // =+
constexpr uint16_t OemComma = 188;
constexpr uint16_t OemMinus = 189;
constexpr uint16_t OemPeriod = 190;
constexpr uint16_t OemSlash = 191;      // /?
constexpr uint16_t OemBackquote = 192;  // `~
constexpr uint16_t OemOpenBracket = 219;
constexpr uint16_t OemBackslash = 220;
constexpr uint16_t OemCloseBracket = 221;
constexpr uint16_t OemQuote = 222;
constexpr uint16_t Oem102 = 226;  // the extra key left of Z on some keyboards

// Adds n to 48 with no range check: Digit(7) is 55, the '7' key; n is meant to be 0..9, since
// Digit(10) gives 58, which no constant here names.
constexpr uint16_t Digit(int n) {
    return static_cast<uint16_t>(Digit0 + n);
}
// A letter key's code is its uppercase ASCII value, so the character passes through unchanged:
// Letter('Q') is 81. Lowercase is not folded: Letter('a') gives 97, which is Numpad0 + 1.
constexpr uint16_t Letter(char upper) {
    return static_cast<uint16_t>(upper);
}
// F1..F24 are contiguous from 112, so key n is 112 + n - 1: Function(12) is 123, equal to F12, and
// Function(24) is 135, equal to F24; n is meant to be 1..24.
constexpr uint16_t Function(int n) {
    return static_cast<uint16_t>(F1 + n - 1);
}  // F(1) is F1

}  // namespace kv::vk
