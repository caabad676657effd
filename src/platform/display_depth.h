#pragma once
// The colour depth of the display the player runs on, for the check that refuses palette
// displays at start.

namespace kv {

// Bits per pixel of the X server's default screen; 0 without an X display.
int XDisplayDepth();

}  // namespace kv
