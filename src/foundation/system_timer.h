#pragma once
// The periodic timer beneath TMultiTimer. The window framework supplies the real one,
// which ticks on the user-interface thread; until then a manual timer stands in, which
// ticks only when told to (and so does nothing in a running program).

#include <cstdint>
#include <functional>

#include "foundation/ref_object.h"

namespace kv {

class TSystemTimer : public TRefObject {
public:
    using TickHandler = std::function<void()>;

    // Called on each tick, on the user-interface thread. Set by the owner of the timer.
    void SetOnTick(TickHandler handler) { on_tick_ = std::move(handler); }

    // Period in ms (at least 1). On a running timer the new period starts at once.
    virtual void SetInterval(int32_t interval_ms) = 0;
    virtual int32_t Interval() const = 0;
    // Starts ticking (restarts the period when already running).
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Running() const = 0;

protected:
    // Back ends call this for every elapsed period.
    void Tick() {
        if (on_tick_) on_tick_();
    }

private:
    TickHandler on_tick_;
};

// Ticks only when Fire is called: the stand-in until the window framework installs its
// timer, and the timer of tests.
class TManualSystemTimer : public TSystemTimer {
public:
    void SetInterval(int32_t interval_ms) override { interval_ = interval_ms; }
    int32_t Interval() const override { return interval_; }
    void Start() override {
        running_ = true;
        ++starts_;
    }
    void Stop() override { running_ = false; }
    bool Running() const override { return running_; }

    // One tick, when running; result: ticked.
    bool Fire() {
        if (!running_) return false;
        Tick();
        return true;
    }
    // How often Start was called (each call restarts the period).
    int Starts() const { return starts_; }

private:
    int32_t interval_ = 0;
    bool running_ = false;
    int starts_ = 0;
};

}  // namespace kv
