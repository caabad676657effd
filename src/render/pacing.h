#pragma once
// Presentation pacing: at most one frame per refresh period of the display.

#include <cstdint>

namespace kv {

// The refresh rate used when the display reports none (0 or nonsense).
constexpr int kDefaultRefreshRate = 60;

// Milliseconds per frame (integer division). A display that reports a refresh rate of 0
// would divide by zero here: it is paced at 60 Hz instead.
int PresentPeriod(int refresh_rate);

// How long to sleep before presenting at now, the last presentation having been at
// last_present (milliseconds of the program clock): the rest of the period, at least 1
// and at most the period, minus 3 ms of slack, but at least 1.
int PresentSleep(uint64_t now, uint64_t last_present, int refresh_rate);

// Process-wide time of the last presentation, shared by all renderers.
uint64_t LastPresentTime();
void SetLastPresentTime(uint64_t ms);

// Pacing can be switched off for off-screen rendering and measurements (on by default).
void SetPresentPacing(bool on);
bool PresentPacing();

}  // namespace kv
