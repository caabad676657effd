#pragma once
// TFrameInterpolator: smooths the raw show time, which moves in the steps of the audio
// clock, into even frame times. After a warm-up it predicts each sample from the mean of
// the last 32 steps and moves a sixth of the way from the prediction to the raw value.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv {

class TFrameInterpolator {
public:
    static constexpr int32_t kWarmUp = 16;
    static constexpr int32_t kRing = 32;

    // One raw time in, one smoothed time out.
    double Sample(double x);
    // True: pass raw times through from now on. False: smooth again, starting after the
    // next sample (which still passes through, so a resumed clock starts exactly).
    void SetBypass(bool bypass);
    bool Bypassed() const { return bypass_; }

private:
    int32_t warm_up_ = kWarmUp;
    std::array<double, kRing> ring_{};
    int32_t index_ = 0;
    int64_t count_ = 0;
    double sum_ = 0;
    double previous_input_ = 0;
    double previous_output_ = 0;
    bool bypass_ = false;
    bool release_after_next_ = false;
};

}  // namespace kv
