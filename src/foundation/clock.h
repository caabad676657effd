#pragma once
// Time sources. Ticks are 64-bit milliseconds of a monotonic clock, so a show that runs
// for months never wraps.

#include <cstdint>
#include <string>

namespace kv {

// Milliseconds since an arbitrary fixed point (CLOCK_MONOTONIC).
uint64_t TickCount();
// Same clock in microseconds, for frame timing.
uint64_t TickCountMicro();

// Local date and time as "DD.MM.YYYY hh:mm:ss.mmm".
std::string FormatLocalDateTimeNow();

// Start of the process, recorded once during module initialisation (or on first use).
uint64_t StartTick();
const std::string& StartDateTime();
void RecordStartTime();

}  // namespace kv
