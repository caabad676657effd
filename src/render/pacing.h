#pragma once
// Presentation pacing: at most one frame per refresh period of the display, on a fixed
// schedule. Each frame is due one display period after the previous frame was due, so
// that frames come at the display's rate whatever each one cost; a frame asked for while
// it is not yet due waits (after the commands drawn so far were flushed, so that a
// software rasteriser works meanwhile). A renderer whose swap waits for the display
// itself lets the swap do the waiting.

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

// The display period in ms as a double (1000 / refresh: 16.67 at 60 Hz); 60 Hz when the
// display reports no rate.
double DisplayPeriodMs(int refresh_rate);

// When the last frame was due (ms of the program clock); not anchored before the first.
struct TPresentSchedule {
    double due = 0;
    bool anchored = false;
};

// The slot of the frame asked to present at now.
struct TPresentSlot {
    double due = 0;    // when this frame is due (the schedule's next due time)
    double sleep = 0;  // ms to wait before presenting; 0: present now
};

// The next slot: one period after the last due time. The first frame, and a frame late
// by more than a period (after a pause, or a frame that took long), start the schedule
// again at now instead of presenting a burst of frames to catch up. A frame late by less
// than a period is presented at once and keeps the schedule.
TPresentSlot NextPresentSlot(const TPresentSchedule& schedule, double now, double period);

// Whether a swap that should wait for the display really does. A driver may accept a swap
// interval and still return at once (a virtual display has no vertical blank): after a few
// swaps in a row that came much sooner than a period apart, pacing sleeps instead.
class TSwapWaitCheck {
public:
    static constexpr int kFastSwapsToDistrust = 4;
    // A swap ended at now.
    void Swapped(double now, double period);
    bool Trusted() const { return trusted_; }

private:
    double last_ = 0;
    bool have_last_ = false;
    int fast_ = 0;
    bool trusted_ = true;
};

// The process-wide schedule (all renderers present on one): takes the next slot at now
// and moves the schedule to it.
TPresentSlot TakePresentSlot(double now, double period);
// Forgets the schedule (the next frame starts it again).
void ResetPresentSchedule();

// Pacing can be switched off for off-screen rendering and measurements (on by default).
void SetPresentPacing(bool on);
bool PresentPacing();

}  // namespace kv
