#pragma once
// TShowClock: the engine's show time. Standing, the time is held in the clock offset;
// running, it is the player's position minus the offset taken at the start, smoothed by
// the frame interpolator. The player (TMusicClock) is the soundtrack player, or the silent
// clock (audio/silent_clock.h). Engine thread only.

#include "audio/music_clock.h"
#include "engine/frame_interpolator.h"
#include "foundation/ref_ptr.h"

namespace kv {

class TShowClock {
public:
    TShowClock();

    // The player that times the show (may be null: the clock then cannot run).
    void SetPlayer(TRef<TMusicClock> player);
    TMusicClock* Player() const { return player_.get(); }

    bool Running() const { return running_; }
    // The current show time (ms).
    double GetTime();

    // Stops the clock at show_time: the player halts, smoothing is bypassed.
    void Halt(double show_time);
    // Runs the clock from the time it holds; the player gets the barrier if it differs.
    // Does nothing without a player.
    void Run(double barrier_time);
    // Running, after the time was not read for a while (the engine slept over a picture
    // that stood): the next time passes through unsmoothed, so that the gap does not enter
    // the smoothing of the steps that follow.
    void Resync();
    // While standing: the show time to hold (a seek, a barrier).
    void Hold(double show_time) { offset_ = show_time; }

    // Standing: brings the player to the current time and barrier when it differs, and
    // tells whether it can play from there. False without a player.
    bool IsMusicReady(double current_time, double barrier_time);

private:
    TRef<TMusicClock> player_;
    TFrameInterpolator interpolator_;
    bool running_ = false;
    // Standing: the show time. Running: player position minus show time at the start.
    double offset_ = 0;
};

}  // namespace kv
