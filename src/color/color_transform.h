#pragma once
// Colour transforms between two profiles, and the factory that makes them.
//
// Two factories are installed at start, in this order: the ICC factory (Little CMS, linked
// from the system), then the precomputed-table factory, which serves a packed show's
// tables "ColorSpaceExe_" + source name + "].VXGFX" while management is not active and
// leaves everything else to the ICC factory.
//
// A transform that cannot be made is no transform: callers then convert nothing rather
// than pass an identity table off as converted.

#include <functional>
#include <mutex>
#include <vector>
#include <string>

#include "color/color_profile.h"
#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "foundation/stream.h"
#include "image/bitmap.h"

namespace kv {

class TColorTransform : public TRefObject {
public:
    TColorTransform(TRef<TColorProfile> source, TRef<TColorProfile> destination)
        : source_(std::move(source)), destination_(std::move(destination)) {}

    TColorProfile* Source() const { return source_.get(); }
    TColorProfile* Destination() const { return destination_.get(); }

    // Converts the bitmap in place. False when nothing (or not all of it) was converted:
    // the caller then drops what it converted.
    virtual bool Apply(TBitmap& bitmap) = 0;

protected:
    void Dispose() override;

private:
    TRef<TColorProfile> source_;
    TRef<TColorProfile> destination_;
};

// Through Little CMS: perceptual intent, no adaptation, rows of 24-bit (BGR) or 32-bit
// (BGRA, alpha kept) pixels; bitmaps of other depths are left as they are (false).
class TICCColorTransform : public TColorTransform {
public:
    // Null when either profile cannot be opened or the transform cannot be made.
    static TRef<TICCColorTransform> Create(TRef<TColorProfile> source, TRef<TColorProfile> destination);
    bool Apply(TBitmap& bitmap) override;

protected:
    void Dispose() override;

private:
    TICCColorTransform(TRef<TColorProfile> source, TRef<TColorProfile> destination)
        : TColorTransform(std::move(source), std::move(destination)) {}
    void* Handle(bool alpha);

    std::mutex lock_;
    void* bgr_ = nullptr;   // cmsHTRANSFORM
    void* bgra_ = nullptr;  // made when first asked for
};

// A converted table read from the show: Apply copies it over a colour table.
class TKvlViewerColorTransform : public TColorTransform {
public:
    TKvlViewerColorTransform(TRef<TColorProfile> source, TRef<TColorProfile> destination, TRef<TDirectBitmap> table)
        : TColorTransform(std::move(source), std::move(destination)), table_(std::move(table)) {}
    const TDirectBitmap& Table() const { return *table_; }
    // Only onto a colour table (32 x 1024, 24 or 32 bits; alpha kept).
    bool Apply(TBitmap& bitmap) override;

protected:
    void Dispose() override;

private:
    TRef<TDirectBitmap> table_;
};

// The name a precomputed table of a source profile has in a show.
std::string ViewerTableName(const std::string& source_profile_name);
// A precomputed table from its ".vxgfx" bytes: decoded, and the identity added back byte by
// byte modulo 256 (the file stores each value minus the identity). Null when the bytes are
// not a 32 x 1024 picture.
TRef<TDirectBitmap> DecodeViewerTable(const std::vector<uint8_t>& bytes);

using TColorTransformFactory =
    std::function<TRef<TColorTransform>(TColorProfile& source, TColorProfile& destination)>;
// Replaces the process-wide factory; gives the one it replaced.
TColorTransformFactory SetColorTransformFactory(TColorTransformFactory factory);
// Installs the ICC factory, then the precomputed-table factory over it.
void InstallColorTransformFactories();
// The ICC factory alone.
TRef<TColorTransform> CreateICCTransform(TColorProfile& source, TColorProfile& destination);

// Where the precomputed-table factory finds a show's files: the opened container's files
// (null: the show is no container, no tables).
using TShowFileOpener = std::function<TRef<TStream>(const std::string& name)>;
void SetColorTableSource(TShowFileOpener opener);

// A transform from source (default "sRGB") to destination (default the display profile).
// None when no factory is installed or both are the same profile. The caller frees it.
TRef<TColorTransform> CreateColorTransform(TColorProfile* source = nullptr, TColorProfile* destination = nullptr);

// The identity table through the transform; null when the transform failed.
TRef<TDirectBitmap> TransformedColorTable(TColorTransform& transform);

}  // namespace kv
