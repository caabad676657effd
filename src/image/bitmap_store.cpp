/*
 * Keeps a picture as a chain of mipmap levels, each holding one or more bitmaps of one size in
 * different formats or classes. GetMipLevel is the entry point: it returns a stored match, or
 * charges the memory budget, asks ProduceLevel for the level and, if the format still differs,
 * adds a converted copy. The base ProduceLevel halves the level above, so one request can fill the
 * finer levels before it. TSysBitmapStore supplies level 0 from a given bitmap, and
 * TWrapperBitmapStore reads shifted, turned levels from another store. Budget charges go back when
 * levels are dropped or the store is disposed.
 */
#include "image/bitmap_store.h"

#include <algorithm>

namespace kv {

int MipLevelSize(int size, int level) {
    // Halves rounding up and stops at 1: size 5 at level 2 gives 3, then 2.
    for (int i = 0; i < level && size > 1; ++i) size = (size + 1) / 2;
    return size;
}

int ChooseMipLevel(int width, int height, int draw_width, int draw_height) {
    draw_width = std::max(draw_width, 1);
    draw_height = std::max(draw_height, 1);
    int count = 0;
    // Counts halvings while both sides still exceed the draw size, then steps back one, giving the
    // last level whose sides were both larger. Example: 1000 x 800 drawn at 300 x 300 halves to
    // 500 x 400 and then 250 x 200, so count is 2 and the level is 1.
    while (width > draw_width && height > draw_height && count <= kMaxMipLevel) {
        width = (width + 1) / 2;
        height = (height + 1) / 2;
        ++count;
    }
    return std::clamp(count - 1, 0, kMaxMipLevel);
}

namespace {
// Process-wide use stamp: each Touch takes the next value, so a larger last_use_ means a more
// recent use.
std::atomic<uint64_t> g_use_clock{0};
}  // namespace

void TBitmapStore::Dispose() {
    // Charges go back while budget_ is still set; resetting it first would lose them.
    GiveBackCharges();
    budget_.reset();
    levels_.clear();
    TRefObject::Dispose();
}

void TBitmapStore::SetBudget(std::shared_ptr<TPictureBudget> budget, int64_t opening_charge) {
    std::lock_guard guard(lock_);
    // Charges held under the old budget return to it before the switch.
    GiveBackCharges();
    budget_ = std::move(budget);
    opening_charge_ = budget_ ? opening_charge : 0;
    // The opening charge counts as held at once, without a Take. After it has been given back,
    // only ChargeLevel takes it again.
    opening_held_ = budget_ != nullptr;
}

int64_t TBitmapStore::Charged() {
    std::lock_guard guard(lock_);
    return (opening_held_ ? opening_charge_ : 0) + finer_charge_;
}

void TBitmapStore::Touch() { last_use_.store(++g_use_clock, std::memory_order_relaxed); }

bool TBitmapStore::TryLockForEviction() {
    // On success lock_ stays locked until UnlockAfterEviction. A store inside GetMipLevel (busy_
    // above 0) is refused.
    if (!lock_.try_lock()) return false;
    if (busy_.load() > 0) {
        lock_.unlock();
        return false;
    }
    return true;
}

void TBitmapStore::UnlockAfterEviction() { lock_.unlock(); }

void TBitmapStore::CollectBitmaps(std::vector<const TBitmap*>& out) {
    std::lock_guard guard(lock_);
    // Appends without clearing out, then adds the bitmaps the subclass keeps outside the levels.
    for (const TLevel& lv : levels_)
        for (const auto& b : lv.bitmaps) out.push_back(b.get());
    KeptBitmaps(out);
}

int64_t TBitmapStore::DropLevels() {
    std::lock_guard guard(lock_);
    // A store that cannot make its levels again keeps them.
    if (!Reproducible()) return 0;
    levels_.clear();
    DropKept();
    return GiveBackCharges();
}

int64_t TBitmapStore::GiveBackCharges() {
    // Called from Dispose, SetBudget and DropLevels. Returns the bytes given back, which
    // DropLevels passes on to its caller.
    const int64_t bytes = (opening_held_ ? opening_charge_ : 0) + finer_charge_;
    if (budget_ && bytes) budget_->Give(bytes);
    opening_held_ = false;
    finer_charge_ = 0;
    return bytes;
}

int64_t TBitmapStore::ChargeLevel(int level) {
    if (!budget_) return 0;
    auto refuse = [&] {
        return EImageTooLarge("Picture too large for the memory left: " + std::to_string(LevelWidth(level)) + " x " +
                              std::to_string(LevelHeight(level)));
    };
    // Levels at or coarser than the opened one share the single opening charge, which is taken
    // again only after it was given back. Each finer level takes its own PictureCharge, and that
    // amount is returned so the caller can give it back if production fails.
    if (level >= OpenedLevel()) {
        if (!opening_held_) {
            if (!budget_->Take(opening_charge_, this)) throw refuse();
            opening_held_ = true;
        }
        return 0;
    }
    const int64_t charge = PictureCharge(LevelWidth(level), LevelHeight(level));
    if (!budget_->Take(charge, this)) throw refuse();
    finer_charge_ += charge;
    return charge;
}

void TBitmapStore::SetProgress(TProgressCallback progress) {
    std::lock_guard guard(lock_);
    progress_ = std::move(progress);
}

TBitmapStore::TLevel& TBitmapStore::Level(int level) {
    // Grows the vector so any level index is valid; new entries start empty.
    if (size_t(level) >= levels_.size()) levels_.resize(size_t(level) + 1);
    return levels_[size_t(level)];
}

bool TBitmapStore::HasLevel(int level) {
    std::lock_guard guard(lock_);
    return level >= 0 && size_t(level) < levels_.size() && !levels_[size_t(level)].bitmaps.empty();
}

bool TBitmapStore::LevelExact(int level) {
    std::lock_guard guard(lock_);
    return HasLevel(level) && levels_[size_t(level)].exact;
}

TBitmap* TBitmapStore::MatchBitmap(TBitmap* bitmap, const std::type_info* bitmap_class,
                                   const TCommonPixelFormat* format) {
    if (!bitmap) return nullptr;
    if (format && &bitmap->Format() != format) return nullptr;
    // A null filter accepts any format or class. The class must match exactly; a derived class
    // does not count.
    if (bitmap_class && typeid(*bitmap) != *bitmap_class) return nullptr;
    return bitmap;
}

TRef<TBitmap> TBitmapStore::GetLevelInfo(int level) {
    std::lock_guard guard(lock_);
    if (!HasLevel(level)) return nullptr;
    return levels_[size_t(level)].bitmaps.front();
}

TBitmapStore::TProduced TBitmapStore::ProduceLevel(int level, const TCommonPixelFormat*) {
    TProduced out;
    // Level 0 has no level above it, and the null bitmap makes GetMipLevel raise Not Assigned.
    if (level <= 0) return out;
    // Recurses through GetMipLevel, so asking an empty store for level 3 makes and stores levels
    // 0, 1 and 2 first, each charged on its own.
    TRef<TBitmap> above = GetMipLevel(level - 1);
    out.bitmap = HalveBitmap(*above);
    out.level = level;
    out.exact = false;
    return out;
}

TRef<TBitmap> TBitmapStore::GetMipLevel(int level, const TCommonPixelFormat* format,
                                        const std::type_info* bitmap_class) {
    if (level < 0 || level > kMaxMipLevel) throw EBitmapError("Incorrect MipLevelIndex");
    std::lock_guard guard(lock_);
    // While a level is made or read the store is in use: never evicted.
    struct TBusy {
        std::atomic<int>& n;
        explicit TBusy(std::atomic<int>& count) : n(count) { ++n; }
        ~TBusy() { --n; }
    } busy(busy_);
    Touch();
    // First choice is a bitmap already stored at this level that passes the filters.
    for (auto& b : Level(level).bitmaps)
        if (TBitmap* m = MatchBitmap(b.get(), bitmap_class, format)) return TRef<TBitmap>::Share(m);

    // Only an empty level is produced; a level whose bitmaps all fail the filters goes straight to
    // conversion.
    if (Level(level).bitmaps.empty()) {
        const int64_t finer = ChargeLevel(level);
        TProduced made;
        try {
            made = ProduceLevel(level, format);
        } catch (...) {
            // Only the finer charge taken for this call is returned; the opening charge stays
            // held.
            if (finer) {
                finer_charge_ -= finer;
                budget_->Give(finer);
            }
            throw;
        }
        if (!made.bitmap)
            throw EBitmapError("\"" + ClassName() + ".GetMipLevel(" + std::to_string(level) + ")\" Not Assigned");
        if (made.level != level) throw EBitmapError("Incorrect MipLevelIndex");
        // A producer that ignores its size would hand textures a wrong picture.
        if (made.bitmap->Width() != LevelWidth(level) || made.bitmap->Height() != LevelHeight(level))
            throw EBitmapError("Incorrect MipLevel size");
        TLevel& lv = Level(level);
        lv.bitmaps.push_back(made.bitmap);
        lv.exact = made.exact;
        if (TBitmap* m = MatchBitmap(made.bitmap.get(), bitmap_class, format)) return TRef<TBitmap>::Share(m);
    }

    // Conversion starts from the level's first bitmap and can only make a TDirectBitmap, so a
    // request for any other class fails.
    TRef<TBitmap> first = Level(level).bitmaps.front();
    const TCommonPixelFormat& target = format ? *format : first->Format();
    if (bitmap_class && *bitmap_class != typeid(TDirectBitmap))
        throw EBitmapError("Invalid Combination Of Bitmap Parameters");
    TRef<TDirectBitmap> converted = ConvertBitmap(*first, target, progress_);
    if (!converted) throw EBitmapError("Invalid Combination Of Bitmap Parameters");
    // The converted copy stays beside the original, so the next request in that format finds it.
    Level(level).bitmaps.push_back(converted);
    return converted;
}

// ---------------------------------------------------------------------------------------

TSysBitmapStore::TSysBitmapStore(TRef<TBitmap> level0)
    : TBitmapStore(level0 ? level0->Width() : 0, level0 ? level0->Height() : 0), level0_(std::move(level0)) {}

TBitmapStore::TProduced TSysBitmapStore::ProduceLevel(int level, const TCommonPixelFormat* format) {
    // Level 0 is the given bitmap itself, marked exact; other levels halve down from it.
    if (level == 0) return {level0_, 0, true};
    return TBitmapStore::ProduceLevel(level, format);
}

void TSysBitmapStore::Dispose() {
    level0_.reset();
    TBitmapStore::Dispose();
}

void TSysBitmapStore::KeptBitmaps(std::vector<const TBitmap*>& out) {
    // Adds the given level-0 bitmap, which level0_ holds apart from the levels.
    if (level0_) out.push_back(level0_.get());
}

// ---------------------------------------------------------------------------------------

namespace {
bool Turns(int orientation) { return orientation == 3 || orientation == 6 || orientation == 8; }
bool Swaps(int orientation) { return orientation == 6 || orientation == 8; }
// Maps an own level to a source level: a negative offset counts as 0, and the result is capped at
// kMaxMipLevel.
int SourceLevel(int level, int offset) { return std::min(level + std::max(offset, 0), kMaxMipLevel); }
}  // namespace

// Level 0 of the wrapper has the size of the source level at the offset, with the sides exchanged
// for codes 6 and 8. Any code other than 3, 6 and 8 is stored as 1, meaning no turn.
TWrapperBitmapStore::TWrapperBitmapStore(TRef<TBitmapStore> source, int level_offset, int orientation)
    : TBitmapStore(Swaps(orientation) ? source->LevelHeight(SourceLevel(0, level_offset))
                                      : source->LevelWidth(SourceLevel(0, level_offset)),
                   Swaps(orientation) ? source->LevelWidth(SourceLevel(0, level_offset))
                                      : source->LevelHeight(SourceLevel(0, level_offset))),
      source_(std::move(source)),
      offset_(std::max(level_offset, 0)),
      orientation_(Turns(orientation) ? orientation : 1) {
    SetSourceName(source_->SourceName());
    SetColorProfile(source_->ColorProfile());
}

TBitmapStore::TProduced TWrapperBitmapStore::ProduceLevel(int level, const TCommonPixelFormat* format) {
    const int at = SourceLevel(level, offset_);
    // Past the source's last useful level the sizes no longer halve together; halve here.
    if (MipLevelSize(Width(), level) != (Swaps(orientation_) ? source_->LevelHeight(at) : source_->LevelWidth(at)) ||
        MipLevelSize(Height(), level) != (Swaps(orientation_) ? source_->LevelWidth(at) : source_->LevelHeight(at)))
        return TBitmapStore::ProduceLevel(level, format);
    // The source makes and charges its level in the requested format, and turning copies whole
    // pixels, so the format is kept.
    TRef<TBitmap> bitmap = source_->GetMipLevel(at, format);
    if (Turns(orientation_)) bitmap = RotateBitmap(*bitmap, orientation_);
    // The wrapper's level is exact only when the source's level is.
    return {bitmap, level, source_->LevelExact(at)};
}

void TWrapperBitmapStore::Dispose() {
    source_.reset();
    TBitmapStore::Dispose();
}

}  // namespace kv
