/*
 * Implements the show's transition pool: one mutex-guarded Mersenne Twister serves both Draw and
 * RandomSeed; Draw walks a shuffled order of prototype indices that is reshuffled whenever a new
 * round begins, and flips a parity flag after every draw to steer the chosen variant.
 */
#include "model/transition_pool.h"

#include <numeric>
#include <utility>

#include "foundation/clock.h"

namespace kv {

TTransitionPool::TTransitionPool(std::vector<TRef<TKvlTransition>> prototypes, bool deterministic,
                                 uint32_t seed)
    : prototypes_(std::move(prototypes)), deterministic_(deterministic), random_(seed) {
    order_.resize(prototypes_.size());
    std::iota(order_.begin(), order_.end(), 0);
}

int32_t TTransitionPool::Random(int32_t n) {
    return std::uniform_int_distribution<int32_t>(0, n - 1)(random_);
}

void TTransitionPool::Shuffle() {
    // Outside deterministic mode every round reseeds from the microsecond clock, so rounds differ
    // between runs.
    if (!deterministic_) random_.seed(uint32_t(TickCountMicro()));
    const int32_t n = Count();
    // Position i swaps with one of the first n - i positions.
    for (int32_t i = 0; i + 1 < n; ++i) std::swap(order_[size_t(i)], order_[size_t(Random(n - i))]);
}

TRef<TKvlTransition> TTransitionPool::Draw() {
    std::lock_guard<std::mutex> guard(lock_);
    const int32_t n = Count();
    if (n == 0) return nullptr;
    // k is the position in the current round; k == 0 starts a round and reshuffles first. E.g. n =
    // 3: draws 0, 1, 2 use k 0, 1, 2, and draw 3 reshuffles.
    const int32_t k = int32_t(counter_ % uint32_t(n));
    ++counter_;
    if (k == 0) Shuffle();
    const TKvlTransition& prototype = *prototypes_[size_t(order_[size_t(k)])];
    const int32_t variants = prototype.VariantCount();
    int32_t v = variants > 1 ? Random(variants) : 0;
    // A variant of the wrong parity steps to the next one, wrapping to 0; with one variant v stays
    // 0 whatever parity is wanted.
    if (((v & 1) != 0) != odd_) {
        ++v;
        if (v >= variants) v = 0;
    }
    odd_ = !odd_;
    return prototype.WithVariant(v);
}

int32_t TTransitionPool::RandomSeed() {
    std::lock_guard<std::mutex> guard(lock_);
    // Two values of 0..4095 combine into 0..16777215, the 24-bit range.
    return Random(4096) * 4096 + Random(4096);
}

}  // namespace kv
