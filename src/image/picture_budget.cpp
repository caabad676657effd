/*
 * Keeps a byte count of decoded pictures under a limit, behind one mutex. TryTake reserves bytes
 * only when they fit, Take falls back to the registered reclaimer and tries once more, and Give
 * returns bytes. PictureCharge and PixelsWithin convert between picture sides and that charge.
 */
#include "image/picture_budget.h"

#include <algorithm>

namespace kv {

namespace {
// Three times the bytes a pixel is charged: 4 at the finest level and a third more for the
// smaller levels.
constexpr int64_t kChargePerPixelTimes3 = 4 * 4;
}  // namespace

// Negative sides count as zero; 300 x 200 is charged 60000 * 16 / 3 = 320000 bytes.
int64_t PictureCharge(int64_t width, int64_t height) {
    return std::max<int64_t>(width, 0) * std::max<int64_t>(height, 0) * kChargePerPixelTimes3 / 3;
}

int64_t PixelsWithin(int64_t bytes) {
    return std::max<int64_t>(bytes, 0) * 3 / kChargePerPixelTimes3;
}

bool TPictureBudget::TryTake(int64_t bytes) {
    std::lock_guard guard(lock_);
    if (bytes < 0 || bytes > limit_ - used_) return false;
    used_ += bytes;
    return true;
}

bool TPictureBudget::Take(int64_t bytes, const TBitmapStore* for_store) {
    if (TryTake(bytes)) return true;
    TPictureReclaimer* reclaimer = nullptr;
    {
        std::lock_guard guard(lock_);
        // A request above the whole limit cannot fit even after freeing everything, so the
        // reclaimer is not asked.
        if (bytes < 0 || bytes > limit_) return false;
        reclaimer = reclaimer_;
    }
    if (!reclaimer) return false;
    // Called with the lock released, since std::mutex is not recursive, so the reclaimer can call
    // back into the budget; another thread can still take the freed room before the retry.
    reclaimer->Reclaim(bytes, for_store);
    return TryTake(bytes);
}

void TPictureBudget::Give(int64_t bytes) {
    std::lock_guard guard(lock_);
    used_ -= bytes;
}

int64_t TPictureBudget::Limit() const {
    std::lock_guard guard(lock_);
    return limit_;
}

void TPictureBudget::SetLimit(int64_t bytes) {
    std::lock_guard guard(lock_);
    limit_ = std::max<int64_t>(bytes, 0);
}

int64_t TPictureBudget::Used() const {
    std::lock_guard guard(lock_);
    return used_;
}

int64_t TPictureBudget::Left() const {
    std::lock_guard guard(lock_);
    return std::max<int64_t>(limit_ - used_, 0);
}

int64_t TPictureBudget::Available(const TBitmapStore* keep) {
    TPictureReclaimer* reclaimer = nullptr;
    {
        std::lock_guard guard(lock_);
        reclaimer = reclaimer_;
    }
    const int64_t reclaimable = reclaimer ? reclaimer->Reclaimable(keep) : 0;
    return std::min(Left() + reclaimable, Limit());
}

void TPictureBudget::SetReclaimer(TPictureReclaimer* reclaimer) {
    std::lock_guard guard(lock_);
    reclaimer_ = reclaimer;
}

}  // namespace kv
