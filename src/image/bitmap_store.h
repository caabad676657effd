#pragma once
// TBitmapStore: one decoded picture at several mip levels (each half the size of the one
// before, rounding up) and in several pixel formats, produced on demand and kept until the
// store is freed. Stores are shared by reference count: by the image cache, by TImage
// objects and by textures.
//
// A caller asks GetMipLevel(level, format) from any thread; the store's lock serialises
// production. Subclasses supply level 0 (and any level they can make directly, such as a
// JPEG decoded at 1/4 scale); the others come from halving the level before.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "image/bitmap.h"
#include "image/picture_budget.h"

namespace kv {

constexpr int kMaxMipLevel = 30;

// The level whose size still covers a drawing size (w, h) on a picture of size (W, H):
// the number of times both can be halved (rounding up) while W > w and H > h, minus one,
// and at least 0. Sizes below 1 count as 1.
int ChooseMipLevel(int width, int height, int draw_width, int draw_height);
// A side at a level: halved, rounding up, level times.
int MipLevelSize(int size, int level);

class TBitmapStore : public TRefObject {
public:
    // Size of level 0.
    int Width() const { return width_; }
    int Height() const { return height_; }
    int LevelWidth(int level) const { return MipLevelSize(width_, level); }
    int LevelHeight(int level) const { return MipLevelSize(height_, level); }

    // The bitmap of a level, in the given format (nullptr: whatever the level holds first)
    // and of the given class (nullptr: any), producing and converting as needed.
    // Raises EBitmapError: "Incorrect MipLevelIndex" for a level outside 0..30 or a
    // producer that answers another level; "\"<class>.GetMipLevel(<level>)\" Not Assigned"
    // when nothing can be produced; "Invalid Combination Of Bitmap Parameters" when no
    // conversion exists. Decoding errors of lazy stores (EInvalidImage, EJPEG) pass through.
    TRef<TBitmap> GetMipLevel(int level, const TCommonPixelFormat* format = nullptr,
                              const std::type_info* bitmap_class = nullptr);

    // Whether a level holds a bitmap yet, and whether it was produced exactly (by the
    // decoder) rather than by halving.
    bool HasLevel(int level);
    bool LevelExact(int level);

    // The finest level the store decoded when it was made; finer ones are made only when
    // asked for. What the image cache charges a picture is this level and the ones below.
    virtual int OpenedLevel() const { return 0; }

    // Memory accounting, armed by the image cache on the pictures it holds. The store holds
    // `opening_charge` bytes of the budget (already taken) for its levels from OpenedLevel()
    // on, and takes PictureCharge of each finer level it makes; it gives everything back
    // when its levels are dropped or it is freed. A level that cannot be charged raises
    // EImageTooLarge. Without a budget nothing is charged.
    void SetBudget(std::shared_ptr<TPictureBudget> budget, int64_t opening_charge);
    // Bytes of the budget the store holds now.
    int64_t Charged();

    // Whether the store can make every level again after DropLevels (it keeps its file).
    virtual bool Reproducible() const { return false; }
    // When a level of the store was last asked for: a count that grows over all stores.
    uint64_t LastUse() const { return last_use_.load(std::memory_order_relaxed); }
    void Touch();

    // Eviction, for the image cache. TryLockForEviction takes the store's lock unless a
    // level is being made or read right now (by any thread); the others need that lock.
    bool TryLockForEviction();
    void UnlockAfterEviction();
    // Adds every bitmap the store keeps, once for each reference it holds to it.
    void CollectBitmaps(std::vector<const TBitmap*>& out);
    // Drops every level and gives back what the store holds of its budget (the result).
    int64_t DropLevels();

    const std::string& SourceName() const { return source_name_; }
    void SetSourceName(std::string name) { source_name_ = std::move(name); }
    // Called while levels are produced or converted.
    void SetProgress(TProgressCallback progress);
    // The ICC profile the decoder found in the file (empty when none).
    const std::vector<uint8_t>& ColorProfile() const { return color_profile_; }
    void SetColorProfile(std::vector<uint8_t> profile) { color_profile_ = std::move(profile); }

protected:
    TBitmapStore(int width, int height) : width_(width), height_(height) {}

    struct TProduced {
        TRef<TBitmap> bitmap;
        int level = 0;
        bool exact = false;
    };
    // Makes the bitmap of a level, preferably in the given format (nullptr: any). The
    // default makes level n > 0 by halving level n - 1 and gives nothing for level 0.
    // Called under the store's lock.
    virtual TProduced ProduceLevel(int level, const TCommonPixelFormat* format);
    // The bitmap when it is of the asked format and class (each when given), else nullptr.
    virtual TBitmap* MatchBitmap(TBitmap* bitmap, const std::type_info* bitmap_class,
                                 const TCommonPixelFormat* format);
    // The first bitmap a level holds, or nullptr.
    virtual TRef<TBitmap> GetLevelInfo(int level);

    void Dispose() override;
    const TProgressCallback& Progress() const { return progress_; }
    std::recursive_mutex& Lock() { return lock_; }
    // Bitmaps a subclass keeps besides the levels (for CollectBitmaps).
    virtual void KeptBitmaps(std::vector<const TBitmap*>& /*out*/) {}
    // Drops what a subclass keeps besides the levels, when the levels are dropped.
    virtual void DropKept() {}

private:
    struct TLevel {
        std::vector<TRef<TBitmap>> bitmaps;
        bool exact = false;
    };
    TLevel& Level(int level);

    // Charges a level about to be made; the result is what it took for a finer level.
    int64_t ChargeLevel(int level);
    int64_t GiveBackCharges();

    std::recursive_mutex lock_;
    std::atomic<int> busy_{0};
    std::atomic<uint64_t> last_use_{0};
    std::shared_ptr<TPictureBudget> budget_;
    int64_t opening_charge_ = 0;
    bool opening_held_ = false;
    int64_t finer_charge_ = 0;
    int width_;
    int height_;
    std::vector<TLevel> levels_;
    std::string source_name_;
    TProgressCallback progress_;
    std::vector<uint8_t> color_profile_;
};

// A store over a ready level-0 bitmap (BMP, GIF, placeholders, generated pictures).
class TSysBitmapStore : public TBitmapStore {
public:
    explicit TSysBitmapStore(TRef<TBitmap> level0);

protected:
    TProduced ProduceLevel(int level, const TCommonPixelFormat* format) override;
    void Dispose() override;
    void KeptBitmaps(std::vector<const TBitmap*>& out) override;

private:
    TRef<TBitmap> level0_;
};

// A view of another store: its level n is the source's level n + offset (a reduced copy),
// optionally turned by an orientation code (3, 6 or 8; see RotateBitmap). Decoded data
// stays in the source and is shared.
class TWrapperBitmapStore : public TBitmapStore {
public:
    TWrapperBitmapStore(TRef<TBitmapStore> source, int level_offset, int orientation = 1);
    TBitmapStore* Source() const { return source_.get(); }
    int LevelOffset() const { return offset_; }
    int Orientation() const { return orientation_; }
    int OpenedLevel() const override { return source_->OpenedLevel() > offset_ ? source_->OpenedLevel() - offset_ : 0; }
    bool Reproducible() const override { return source_->Reproducible(); }

protected:
    TProduced ProduceLevel(int level, const TCommonPixelFormat* format) override;
    void Dispose() override;

private:
    TRef<TBitmapStore> source_;
    int offset_;
    int orientation_;
};

}  // namespace kv
