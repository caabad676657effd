#pragma once
// The memory budget of decoded pictures: bytes taken while a picture's decoded levels live
// and given back when they go. A budget can have a reclaimer (the image cache) that frees
// pictures nobody is using when a request does not fit in what is left.

#include <cstdint>
#include <mutex>

namespace kv {

class TBitmapStore;

// What a picture whose finest decoded level is width x height is charged: that level at 4
// bytes a pixel and a third more for the smaller levels.
int64_t PictureCharge(int64_t width, int64_t height);
// The most pixels a picture charged within that many bytes may have.
int64_t PixelsWithin(int64_t bytes);

// Frees decoded pictures that are not in use to make room in a budget.
class TPictureReclaimer {
public:
    virtual ~TPictureReclaimer() = default;
    // How many bytes freeing every picture not in use would give back; `keep` (and the
    // picture it belongs to) is never counted.
    virtual int64_t Reclaimable(const TBitmapStore* keep) = 0;
    // Frees pictures not in use, least recently used first, until `bytes` are left in the
    // budget; frees nothing when even all of them would not leave that much.
    virtual void Reclaim(int64_t bytes, const TBitmapStore* keep) = 0;
};

class TPictureBudget {
public:
    explicit TPictureBudget(int64_t limit) : limit_(limit) {}
    // Takes the bytes when they fit in what is left, after asking the reclaimer for room
    // when they do not; false (and nothing taken) when they still do not fit. `for_store`
    // is the store the bytes are for: it is not reclaimed to make room for itself.
    bool Take(int64_t bytes, const TBitmapStore* for_store = nullptr);
    void Give(int64_t bytes);
    int64_t Limit() const;
    void SetLimit(int64_t bytes);
    int64_t Used() const;
    int64_t Left() const;
    // What is left plus what the reclaimer could free (not counting `keep`).
    int64_t Available(const TBitmapStore* keep = nullptr);

    // The reclaimer is called without the budget's lock held; nullptr: none. It must stay
    // alive until it is taken away again.
    void SetReclaimer(TPictureReclaimer* reclaimer);

private:
    bool TryTake(int64_t bytes);

    mutable std::mutex lock_;
    int64_t limit_;
    int64_t used_ = 0;
    TPictureReclaimer* reclaimer_ = nullptr;
};

}  // namespace kv
