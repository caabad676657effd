#pragma once
// A picture a window shows the moment it appears. An X window that is mapped shows its
// background until its owner draws; for a window drawn with OpenGL that owner can draw
// only once the window is on the screen, so a blank (under a display without a compositor,
// a black) frame would stand between the window appearing and its first picture. With the
// first picture as the window's background, the X server puts it on the screen together
// with the window.

#include <cstdint>

namespace kv {

// Makes the picture (BGRA32, rows top first, stride bytes per row) the background of the
// X window, through a connection of its own. False (nothing changed) without X, for a
// window of another size, or for a visual without red, green and blue
// masks (true or direct colour).
bool SetWindowBackgroundPicture(uint64_t window, const uint8_t* bgra, int32_t width, int32_t height,
                                int32_t stride);
// The window has no background again: exposed parts keep what they showed until drawn.
void ClearWindowBackground(uint64_t window);

}  // namespace kv
