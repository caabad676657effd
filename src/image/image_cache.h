#pragma once
// The image cache shared by every source of a show's pictures.
//
// A picture is decoded once per (name, source): the cache keeps one TImageHandle per
// lower-cased name and source key, and every caller gets its own TCachedImage on that
// handle's store. Two threads that ask for the same picture wait for one decode (each
// handle has its own lock; the name table has one lock for all). Freeing the last
// TCachedImage of a handle removes the handle, so a picture nobody shows is not kept.
//
// Where pictures come from is the TImageSource interface below; the show's file
// accessor implements it over its file source. A missing file gives the "Image not found"
// placeholder and a file no decoder takes gives "Image load error:" (see placeholder.h), so
// opening a picture through the cache always yields an image.
//
// All decoded pictures of a cache live within its memory budget (by default a quarter of
// the machine's memory, at most 2 GiB). A picture is charged the level it is opened at
// (level 0, or a reduced level for a very large picture) in 32 bits per pixel plus a third
// for its smaller levels, while those levels live; a finer level read later is charged the
// same way. When a picture does not fit in what is left, the pictures not in use go, least
// recently used first: their decoded levels are dropped (and read from their file again
// when next asked for). A picture is in use while a level of it is being made or read, or
// while anyone holds one of its bitmaps; pictures that cannot be read again (decoded whole
// from a BMP or GIF, placeholders, generated pictures) are never dropped. A picture that
// does not fit even then is refused before it is decoded and gets the "Image load error:"
// placeholder; a level that does not fit raises EImageTooLarge (the texture stays empty).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/stream.h"
#include "image/image.h"
#include "image/image_loader.h"

namespace kv {

// A place a show's pictures are opened from. Called on the loader threads, possibly from
// several at once; a source must stay alive while OpenImage runs on it.
class TImageSource {
public:
    virtual ~TImageSource() = default;

    // The number that tells sources apart in the cache (the file source's unique number):
    // the same name through two sources is decoded once per source.
    virtual int32_t ImageSourceKey() const = 0;

    // Image providers: pictures made without a file (generated images). Asked first;
    // nullptr when no provider knows the name.
    virtual TRef<TBitmapStore> ProvideImage(const std::string& /*name*/) { return nullptr; }

    // The stream of the named file from its start, or nullptr when there is no such file.
    // The caller owns the stream. Errors while opening count as a missing file.
    virtual TRef<TStream> OpenImageStream(const std::string& name) = 0;

    // The orientation code (1, 3, 6 or 8) the show gives the picture; 1 leaves it as it is.
    virtual int ImageOrientation(const std::string& /*name*/) { return 1; }

    // Size limits for decoding this source's pictures (at most the hard limits).
    virtual TImageLimits ImageLimits() const { return {}; }
};

class TImageCache;

// One cached picture: shared by all TCachedImage objects on it.
class TImageHandle {
public:
    const std::string& Name() const { return name_; }
    int32_t Key() const { return key_; }
    TBitmapStore* Store() const { return store_.get(); }
    // True when the picture is a placeholder; LoadError() then says why.
    bool IsPlaceholder() const { return placeholder_; }
    const std::string& LoadError() const { return error_; }

private:
    friend class TImageCache;
    friend class TCachedImage;
    TImageHandle(TImageCache& cache, std::string name, int32_t key) : cache_(cache), name_(std::move(name)), key_(key) {}

    TImageCache& cache_;
    std::string name_;
    int32_t key_;
    std::mutex lock_;
    bool loaded_ = false;
    bool placeholder_ = false;
    std::string error_;
    TRef<TBitmapStore> store_;  // set under both locks
    // Reduced copies by level, shared by the images that ask for the same one; guarded by
    // the table lock.
    std::map<int, TRef<TBitmapStore>> views_;
    int users_ = 0;  // guarded by the cache's table lock
};

// The image handed to callers: a TImage on the handle's store (or on a reduced copy of it)
// that keeps the handle in the cache while it lives.
class TCachedImage : public TImage {
public:
    TImageHandle* Handle() const { return handle_; }
    bool IsPlaceholder() const { return handle_->IsPlaceholder(); }

protected:
    void Dispose() override;

private:
    friend class TImageCache;
    TCachedImage(TRef<TBitmapStore> store, std::string name, TImageHandle* handle)
        : TImage(std::move(store), std::move(name)), handle_(handle) {}

    TImageHandle* handle_;
};

class TImageCache : private TPictureReclaimer {
public:
    TImageCache();
    TImageCache(const TImageCache&) = delete;
    TImageCache& operator=(const TImageCache&) = delete;
    ~TImageCache();

    // The process-wide cache.
    static TImageCache& Global();

    struct TOpenOptions {
        // Above 0: the image is a reduced copy whose level 0 is that level of the picture.
        int reduction_level = 0;
        // Told about decoding progress while this call decodes the picture.
        TProgressCallback progress;
    };

    // The picture of that name from that source, decoding it when no handle holds it yet;
    // a placeholder when it is missing or cannot be decoded.
    TRef<TCachedImage> OpenImage(TImageSource& source, const std::string& name, const TOpenOptions& options);
    TRef<TCachedImage> OpenImage(TImageSource& source, const std::string& name) {
        return OpenImage(source, name, TOpenOptions{});
    }

    // Handles alive in this cache.
    int HandleCount() const;

    // The memory budget of the decoded pictures, and what they hold of it now (bytes).
    int64_t Budget() const;
    void SetBudget(int64_t bytes);
    int64_t BudgetUsed() const;
    // The default budget: a quarter of the machine's memory, at most 2 GiB.
    static int64_t DefaultBudget();
    // What a picture of that size is charged: level 0 at 4 bytes per pixel and a third more
    // for the smaller levels.
    static int64_t PictureCharge(int64_t width, int64_t height) { return kv::PictureCharge(width, height); }
    // The most pixels a picture charged within that many bytes may have.
    static int64_t PixelsWithin(int64_t bytes) { return kv::PixelsWithin(bytes); }
    // How many times pictures not in use were dropped to make room.
    int64_t EvictionCount() const;

    // The cache's form of a name: lower case, "/" for either separator.
    static std::string NormaliseName(std::string_view name);

private:
    friend class TCachedImage;
    void Load(TImageHandle& handle, TImageSource& source, const std::string& name, const TOpenOptions& options);
    void Release(TImageHandle* handle);

    // TPictureReclaimer.
    int64_t Reclaimable(const TBitmapStore* keep) override;
    void Reclaim(int64_t bytes, const TBitmapStore* keep) override;
    // A handle whose stores are locked for eviction (all of them, or none).
    struct TEvictable;
    // Under the table lock: the handles that could be dropped, least recently used first,
    // with what each would give back.
    std::vector<std::pair<TImageHandle*, int64_t>> EvictionCandidates(const TBitmapStore* keep);

    mutable std::mutex table_lock_;
    std::unordered_map<std::string, std::vector<TImageHandle*>> table_;
    int handles_ = 0;
    int64_t evictions_ = 0;  // guarded by the table lock
    std::shared_ptr<TPictureBudget> budget_;
};

// Turns a store by an orientation code (3, 6, 8); other codes give the store itself.
TRef<TBitmapStore> OrientStore(TRef<TBitmapStore> store, int orientation);

}  // namespace kv
