#pragma once
// Load throttling: every stream that a file source hands out calls LoadThrottleCallback after
// each piece it reads. The engine switches the process-wide mode:
//   0  nothing;
//   1  yield the processor when more than 5 ms passed since the last yield;
//   2  sleep 1 ms under the same condition, and run the process at raised priority while
//      the mode is on (the earlier priority comes back when it is left);
//   3  nothing.

namespace kv {

void SetLoadThrottleMode(int mode);
int LoadThrottleMode();
void LoadThrottleCallback();

}  // namespace kv
