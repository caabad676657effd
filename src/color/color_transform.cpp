/*
 * Makes colour transforms between profiles through a replaceable factory. The installed chain
 * first tries a show's precomputed viewer table and otherwise falls back to a Little CMS
 * transform. TICCColorTransform converts 24- or 32-bit BGR rows in place, making its alpha variant
 * on demand; TKvlViewerColorTransform copies a decoded table over the bitmap. The factory and the
 * table source are global and guarded by one mutex. Both are copied out before use, so no lock is
 * held while transforms are made.
 */
#include "color/color_transform.h"

#include <cstring>

#include <lcms2.h>

#include "color/color_table.h"
#include "foundation/log.h"
#include "image/image_loader.h"
#include "image/vxgfx_codec.h"

namespace kv {

namespace {

std::mutex g_factory_mutex;
TColorTransformFactory g_factory;
TShowFileOpener g_table_source;

// A precomputed table is a 32 x 1024 picture: a few kilobytes, far below this.
constexpr int64_t kMaxViewerTableFile = int64_t(4) << 20;

// Closes the handle when it goes out of scope; empty bytes give a null handle, and copying is
// deleted so a handle is never closed twice.
struct TOpenedProfile {
    cmsHPROFILE handle = nullptr;
    explicit TOpenedProfile(const TColorProfile& p)
        : handle(p.Bytes().empty() ? nullptr
                                   : cmsOpenProfileFromMem(p.Bytes().data(), cmsUInt32Number(p.Bytes().size()))) {}
    ~TOpenedProfile() {
        if (handle) cmsCloseProfile(handle);
    }
    TOpenedProfile(const TOpenedProfile&) = delete;
    TOpenedProfile& operator=(const TOpenedProfile&) = delete;
};

// Only RGB device profiles can take our BGR rows.
bool IsRgbProfile(cmsHPROFILE p) {
    return cmsGetColorSpace(p) == cmsSigRgbData;
}

cmsHTRANSFORM MakeTransform(const TColorProfile& source, const TColorProfile& destination, bool alpha) {
    TOpenedProfile in(source), out(destination);
    if (!in.handle || !out.handle) return nullptr;
    if (!IsRgbProfile(in.handle) || !IsRgbProfile(out.handle)) return nullptr;
    // Input and output use the same layout, so rows can be converted in place.
    const cmsUInt32Number type = alpha ? TYPE_BGRA_8 : TYPE_BGR_8;
    // Sets the adaptation state process-wide before each creation.
    cmsSetAdaptationState(0);
    // The opened profiles are closed when this returns, after the transform is made.
    return cmsCreateTransform(in.handle, type, out.handle, type, INTENT_PERCEPTUAL, 0);
}

// Little CMS reports its errors here; they are logged, never shown.
void LogLcmsError(cmsContext, cmsUInt32Number code, const char* text) {
    LogMessage("Colour management: error " + std::to_string(code) + ": " + (text ? text : ""));
}

void InstallLcmsErrorLog() {
    static const bool installed = [] {
        // Installed once by a static initialiser, even across threads.
        cmsSetLogErrorHandler(LogLcmsError);
        return true;
    }();
    (void)installed;
}

TRef<TColorTransform> ViewerTableFactory(TColorProfile& source, TColorProfile& destination,
                                         const TColorTransformFactory& fallback) {
    TShowFileOpener opener;
    {
        std::lock_guard<std::mutex> guard(g_factory_mutex);
        // Copied under the lock and called outside it.
        opener = g_table_source;
    }
    // Applies only while management is not active and a container set a source; the table is then
    // used whatever the destination is.
    if (!ColorManagementActive() && opener) {
        TRef<TStream> stream = opener(ViewerTableName(source.Name()));
        // Present: it decides, whatever it holds.
        if (!stream) return fallback ? fallback(source, destination) : nullptr;
        TRef<TDirectBitmap> table;
        try {
            const int64_t size = stream->GetSize();
            if (size > 0 && size <= kMaxViewerTableFile) {
                std::vector<uint8_t> bytes(static_cast<size_t>(size));
                stream->ReadExact(bytes.data(), size);
                table = DecodeViewerTable(bytes);
            }
        } catch (const std::exception&) {
            table.reset();
        }
        if (!table) {
            LogMessage("Colour table " + ViewerTableName(source.Name()) + " cannot be read");
            // A present but unreadable table gives no transform at all, and no fallback.
            return nullptr;
        }
        return MakeRef<TKvlViewerColorTransform>(TRef<TColorProfile>::Share(&source),
                                                 TRef<TColorProfile>::Share(&destination), std::move(table));
    }
    return fallback ? fallback(source, destination) : nullptr;
}

}  // namespace

void TColorTransform::Dispose() {
    source_.reset();
    destination_.reset();
    TRefObject::Dispose();
}

TRef<TICCColorTransform> TICCColorTransform::Create(TRef<TColorProfile> source, TRef<TColorProfile> destination) {
    if (!source || !destination) return nullptr;
    InstallLcmsErrorLog();
    cmsHTRANSFORM bgr = MakeTransform(*source, *destination, false);
    if (!bgr) {
        LogMessage("Colour management: no transform from " + source->Name() + " to " + destination->Name());
        return nullptr;
    }
    // The transform for 3-byte rows is made at once; the one with alpha waits for Handle.
    TRef<TICCColorTransform> t = TRef<TICCColorTransform>::Adopt(
        new TICCColorTransform(std::move(source), std::move(destination)));
    t->bgr_ = bgr;
    return t;
}

void* TICCColorTransform::Handle(bool alpha) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!alpha) return bgr_;
    // A failed attempt leaves it null, so the next call tries again.
    if (!bgra_) bgra_ = MakeTransform(*Source(), *Destination(), true);
    return bgra_;
}

bool TICCColorTransform::Apply(TBitmap& bitmap) {
    const int bytes = bitmap.Format().BytesPerPixel();
    if (bytes != 3 && bytes != 4) return false;
    // 32-bit bitmaps are B G R A (or x) in memory; others of four bytes are not ours to convert.
    if (bytes == 4 && bitmap.Format().Id() != TPixelFormatId::A8R8G8B8) return false;
    if (bytes == 3 && bitmap.Format().Id() != TPixelFormatId::R8G8B8) return false;
    void* handle = Handle(bytes == 4);
    if (!handle) return false;
    // Each row is converted in place, Width pixels at a time.
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* row = bitmap.Row(y);
        cmsDoTransform(handle, row, row, cmsUInt32Number(bitmap.Width()));
    }
    return true;
}

void TICCColorTransform::Dispose() {
    if (bgr_) cmsDeleteTransform(bgr_);
    if (bgra_) cmsDeleteTransform(bgra_);
    bgr_ = bgra_ = nullptr;
    TColorTransform::Dispose();
}

bool TKvlViewerColorTransform::Apply(TBitmap& bitmap) {
    // Writes the stored table whatever the bitmap held, so it fits only the identity table that
    // TransformedColorTable passes. A fourth byte per texel is left as it was.
    if (!IsColorTableShape(bitmap) || !table_) return false;
    const int bytes = bitmap.Format().BytesPerPixel();
    for (int y = 0; y < kColorTableRows; ++y) {
        const uint8_t* from = table_->Row(y);
        uint8_t* to = bitmap.Row(y);
        for (int x = 0; x < kColorTableSide; ++x) std::memcpy(to + x * bytes, from + x * 3, 3);
    }
    return true;
}

void TKvlViewerColorTransform::Dispose() {
    table_.reset();
    TColorTransform::Dispose();
}

std::string ViewerTableName(const std::string& source_profile_name) {
    return "ColorSpaceExe_" + source_profile_name + "].VXGFX";
}

TRef<TDirectBitmap> DecodeViewerTable(const std::vector<uint8_t>& bytes) {
    try {
        TImageBytes data = std::make_shared<const std::vector<uint8_t>>(bytes);
        TImageLimits limits;
        // Limits the decoder to the table's own size.
        limits.max_side = kColorTableRows;
        limits.max_pixels = int64_t(kColorTableSide) * kColorTableRows;
        TRef<TGfxBitmapStore> store = TGfxBitmapStore::Open(data, limits);
        if (!store || store->Width() != kColorTableSide || store->Height() != kColorTableRows) return nullptr;
        TRef<TBitmap> level = store->GetMipLevel(0, &PfR8G8B8());
        // A picture decoded through a fallback path is refused.
        if (!level || store->UsedFallback()) return nullptr;
        TRef<TDirectBitmap> table = level->Format().Id() == TPixelFormatId::R8G8B8
                                        ? CopyBitmap(*level)
                                        : ConvertBitmap(*level, PfR8G8B8());
        if (!table || !IsColorTableShape(*table)) return nullptr;
        TRef<TDirectBitmap> identity = MakeIdentityColorTable();
        for (int y = 0; y < kColorTableRows; ++y) {
            uint8_t* row = table->Row(y);
            const uint8_t* id = identity->Row(y);
            // The stored picture holds offsets from the identity grid; adding wraps modulo 256, so
            // a stored 0 gives the grid value itself.
            for (int x = 0; x < 3 * kColorTableSide; ++x) row[x] = uint8_t(row[x] + id[x]);
        }
        return table;
    } catch (const std::exception&) {
        return nullptr;
    }
}

TColorTransformFactory SetColorTransformFactory(TColorTransformFactory factory) {
    std::lock_guard<std::mutex> guard(g_factory_mutex);
    // Returns the factory it replaces.
    std::swap(g_factory, factory);
    return factory;
}

TRef<TColorTransform> CreateICCTransform(TColorProfile& source, TColorProfile& destination) {
    return TICCColorTransform::Create(TRef<TColorProfile>::Share(&source), TRef<TColorProfile>::Share(&destination));
}

void InstallColorTransformFactories() {
    // Installs the ICC factory and takes it straight back out, then wraps it as the fallback of
    // the viewer-table factory. Running this again gives the same chain, since the first step
    // replaces whatever was there.
    SetColorTransformFactory(CreateICCTransform);
    TColorTransformFactory icc = SetColorTransformFactory(nullptr);
    SetColorTransformFactory([icc](TColorProfile& source, TColorProfile& destination) {
        return ViewerTableFactory(source, destination, icc);
    });
}

void SetColorTableSource(TShowFileOpener opener) {
    std::lock_guard<std::mutex> guard(g_factory_mutex);
    g_table_source = std::move(opener);
}

TRef<TColorTransform> CreateColorTransform(TColorProfile* source, TColorProfile* destination) {
    TRef<TColorProfile> src = source ? TRef<TColorProfile>::Share(source)
                                     : TRef<TColorProfile>::Share(BuiltInProfile("sRGB"));
    TRef<TColorProfile> dst = destination ? TRef<TColorProfile>::Share(destination) : DisplayProfile();
    // Equal source and destination need no conversion and give null; a null source means sRGB, and
    // a null destination means the display profile.
    if (!src || !dst || src == dst) return nullptr;
    TColorTransformFactory factory;
    {
        std::lock_guard<std::mutex> guard(g_factory_mutex);
        factory = g_factory;
    }
    if (!factory) return nullptr;
    // Called outside the lock, so the factory may take g_factory_mutex itself.
    return factory(*src, *dst);
}

TRef<TDirectBitmap> TransformedColorTable(TColorTransform& transform) {
    TRef<TDirectBitmap> table = MakeIdentityColorTable();
    // Null when the transform cannot convert this table's format.
    if (!transform.Apply(*table)) return nullptr;
    return table;
}

}  // namespace kv
