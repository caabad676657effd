#pragma once
// TMusicClock: what the engine asks of the player that times the show. While the show runs
// the show clock is this player's position, so slides follow the music. The soundtrack
// player implements it; until a show has one (and in tests) the silent clock does
// (audio/silent_clock.h). Called on the engine thread only.

#include "foundation/ref_object.h"

namespace kv {

class TMusicClock : public TRefObject {
public:
    // Barriers start here: far beyond any show.
    static constexpr double kNoBarrier = 2147483647.0;
    // As a position argument: leave the position as it is.
    static constexpr double kKeepPosition = -2147483647.0;

    // Starts the player's own threads, if any; the player starts halted.
    virtual void Start() = 0;
    // Run or halt the position clock (asynchronous for a threaded player).
    virtual void SetPlaying(bool playing) = 0;
    // Sets the barrier and the position, and returns once the player has taken them. A
    // negative barrier or position leaves that value as it is; a new position halts the
    // player and makes it not ready until it has prepared that position.
    virtual void SetTime(double barrier, double position) = 0;
    void SetBarrier(double barrier) { SetTime(barrier, kKeepPosition); }
    // Show time in ms; never above the barrier.
    virtual double GetPosition() = 0;
    virtual double Barrier() = 0;
    // Whether the player can play from its position now.
    virtual bool IsReady() = 0;
    virtual float GetVolume() = 0;
    virtual void SetVolume(float volume) = 0;
};

}  // namespace kv
