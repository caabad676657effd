/*
 * Adds each ring into a float buffer while holding the list lock, then clamps and rounds the sum
 * to 16-bit output. mixed_ is the mixer-frame timeline the rings use for their start and
 * next-frame positions.
 */
#include "audio/audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace kv {

void TAudioMixer::Add(std::shared_ptr<TAudioRing> ring) {
    std::lock_guard<std::mutex> guard(lock_);
    // A new ring's next frame is the current count, so it is first heard in the next Mix.
    ring->SetNextMixerFrame(mixed_);
    rings_.push_back(std::move(ring));
}

void TAudioMixer::Remove(const TAudioRing* ring) {
    std::lock_guard<std::mutex> guard(lock_);
    std::erase_if(rings_, [ring](const std::shared_ptr<TAudioRing>& r) { return r.get() == ring; });
}

size_t TAudioMixer::RingCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return rings_.size();
}

int64_t TAudioMixer::MixedFrames() {
    std::lock_guard<std::mutex> guard(lock_);
    return mixed_;
}

void TAudioMixer::Mix(int16_t* out, size_t frames) {
    std::lock_guard<std::mutex> guard(lock_);
    const size_t samples = frames * 2;
    if (sum_.size() < samples) sum_.resize(samples);
    // sum_ only grows, so just the first frames x 2 samples are zeroed.
    std::fill(sum_.begin(), sum_.begin() + long(samples), 0.0f);
    for (const std::shared_ptr<TAudioRing>& ring : rings_) ring->MixInto(sum_.data(), frames, mixed_);
    for (size_t i = 0; i < samples; ++i) {
        // Clamping before rounding makes loud sums saturate: two rings at 30000 give 60000, which
        // becomes 32767.
        const float v = std::clamp(sum_[i], -32768.0f, 32767.0f);
        out[i] = int16_t(std::lrint(v));
    }
    mixed_ += int64_t(frames);
}

}  // namespace kv
