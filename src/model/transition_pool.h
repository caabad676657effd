#pragma once
// The show's pool of transitions for slides that leave the choice to the show: the
// prototypes are drawn in a shuffled order that is made afresh after every full round, and
// the variant of each draw alternates between even and odd so that directions change from
// one slide to the next.
//
// Thread-safe: the loader draws while the engine may ask for other things of the source.

#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "foundation/ref_ptr.h"
#include "model/transition_catalog.h"

namespace kv {

class TTransitionPool {
public:
    // deterministic: the generator starts from seed and is never reseeded from the clock,
    // so the same order of draws gives the same transitions on every run.
    TTransitionPool(std::vector<TRef<TKvlTransition>> prototypes, bool deterministic, uint32_t seed);

    int32_t Count() const { return int32_t(prototypes_.size()); }
    // The next transition with one variant chosen; null when the pool is empty.
    TRef<TKvlTransition> Draw();
    // A 24-bit seed for random patterns.
    int32_t RandomSeed();

private:
    // Uniform in 0 .. n - 1 (n > 0).
    int32_t Random(int32_t n);
    void Shuffle();

    std::mutex lock_;
    std::vector<TRef<TKvlTransition>> prototypes_;
    std::vector<int32_t> order_;
    uint32_t counter_ = 0;
    bool odd_ = false;  // the parity the next variant should have
    bool deterministic_;
    std::mt19937 random_;
};

}  // namespace kv
