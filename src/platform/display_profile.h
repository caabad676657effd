#pragma once
// The colour profile of the display, as the desktop's colour service keeps it: the X
// screen's root window property "_ICC_PROFILE" (monitor 0) or "_ICC_PROFILE_n" (monitor n).

#include <cstdint>
#include <vector>

namespace kv {

// The profile's bytes for the monitor; empty without an X display or without the property
// (or when it is not 8-bit data, or larger than 64 MiB).
std::vector<uint8_t> ReadDisplayIccProfile(int monitor = 0);

}  // namespace kv
