/*
 * Smooths raw times with the mean of the last 32 input steps; the ring keeps the steps and sum_
 * their total, so each sample costs one subtraction and one addition.
 */
#include "engine/frame_interpolator.h"

namespace kv {

double TFrameInterpolator::Sample(double x) {
    double output;
    if (bypass_ || warm_up_ > 0) {
        if (!bypass_) --warm_up_;
        output = x;
    } else {
        ++count_;
        if (count_ > kRing) sum_ -= ring_[std::size_t(index_)];
        const double delta = x - previous_input_;
        sum_ += delta;
        ring_[std::size_t(index_)] = delta;
        index_ = (index_ + 1) % kRing;
        if (count_ <= kRing) {
            output = x;
        } else {
            // Example: steps of 16 ms after an output of 1000 predict 1016; a raw 1022 gives 1016
            // + 6/6 = 1017.
            const double predicted = previous_output_ + sum_ * 0.03125;
            output = predicted + (x - predicted) * (1.0 / 6.0);
        }
    }
    previous_output_ = output;
    previous_input_ = x;
    if (release_after_next_) {
        release_after_next_ = false;
        // The bypassed sample still set previous_input_, so the first smoothed step is measured
        // from it.
        bypass_ = false;
    }
    return output;
}

void TFrameInterpolator::SetBypass(bool bypass) {
    if (bypass) {
        bypass_ = true;
        release_after_next_ = false;
    } else {
        release_after_next_ = true;
    }
}

}  // namespace kv
