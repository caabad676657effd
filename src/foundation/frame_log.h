#pragma once
// The frame log: a line for each frame the player puts on the screen, for each key it
// takes, when main() begins, when the window first shows and when a dialog shows, stamped
// with the wall clock in microseconds, so that a program outside (the benchmarks in bench/)
// can time what a user sees against its own clock. Off unless the environment variable
// KV_FRAME_LOG names a file to append to ("-": standard error); off, a call costs the test
// of a flag.

#include <cstdint>
#include <string_view>

namespace kv {

bool FrameLogOn();
// Appends "<microseconds since 1970> <text>" as one line, in one write: lines of several
// threads never mix. Does nothing while the log is off.
void FrameLogLine(std::string_view text);
// The wall clock in microseconds since 1970 (the stamp of the lines).
int64_t WallClockMicro();

}  // namespace kv
