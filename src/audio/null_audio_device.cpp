/*
 * Keeps the time heard by a soundless device, in ms. While stopped it stays fixed in heard_ms_;
 * while running it is the clock minus base_. FramesHeard turns that time into frames at the common
 * rate. One mutex guards every member, so Pull, FramesHeard and the state changes may come from
 * different threads.
 */
#include "audio/null_audio_device.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/audio_format.h"
#include "foundation/clock.h"

namespace kv {

TNullAudioDevice::TNullAudioDevice(DeviceClock clock) : clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return double(TickCountMicro()) / 1000.0; };
}

bool TNullAudioDevice::Open(TAudioMixSource& source, std::string& /*error*/) {
    std::lock_guard<std::mutex> guard(lock_);
    source_ = &source;
    return true;
}

void TNullAudioDevice::SetRunning(bool running) {
    std::lock_guard<std::mutex> guard(lock_);
    if (running == running_) return;
    // Resuming sets base_ so that the time heard carries on from heard_ms_: with 500 ms heard and
    // the clock at 2000, base_ becomes 1500. Stopping keeps the larger value, so heard time never
    // goes back if the clock steps back.
    if (running)
        base_ = clock_() - heard_ms_;
    else
        heard_ms_ = std::max(heard_ms_, clock_() - base_);
    running_ = running;
}

int64_t TNullAudioDevice::FramesHeard() const {
    std::lock_guard<std::mutex> guard(lock_);
    const double ms = running_ ? std::max(heard_ms_, clock_() - base_) : heard_ms_;
    // The time is floored to whole frames: 1000.5 ms at 44100 Hz gives 44122 frames.
    return int64_t(std::floor(ms * kCommonAudioFormat.rate / 1000.0));
}

void TNullAudioDevice::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    if (running_) heard_ms_ = std::max(heard_ms_, clock_() - base_);
    running_ = false;
    source_ = nullptr;
}

void TNullAudioDevice::Pull(int16_t* out, size_t frames) {
    std::lock_guard<std::mutex> guard(lock_);
    if (source_)
        source_->Mix(out, frames);
    else
        std::fill(out, out + frames * 2, int16_t(0));
}

}  // namespace kv
