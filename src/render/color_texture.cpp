/*
 * Builds colour lookup tables and uploads them to a device texture on demand. A volume table is a
 * kVolumeTableSide cube stored as a 2D buffer of side by side² texels; a strip is kStripEntries
 * texels repeated over kStripRows rows. The device texture is made lazily on first use and dropped
 * when the device is lost or when the table or filter changes, so the next GetDeviceTexture
 * rebuilds it from current data.
 */
#include "render/color_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "color/color_table.h"
#include "color/color_transform.h"

namespace kv {

namespace {

// Clamps each channel to 0..255 and sets full alpha: Argb(300, -5, 128) is 0xFFFF0080.
uint32_t Argb(int r, int g, int b) {
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

template <class F>
TPixelBuffer MakeVolumeTable(F entry) {
    const int n = kVolumeTableSide;
    TPixelBuffer t(n, n * n, TSurfaceFormat::BGRA32);
    // Red index k runs along x and row i*n + j holds blue index i and green index j, so each block
    // of n rows is one blue slice.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                t.SetArgb(k, i * n + j, entry(VolumeTableValue(k), VolumeTableValue(j), VolumeTableValue(i)));
    return t;
}

}  // namespace

TPixelBuffer MakeIdentityVolumeTable() {
    return MakeVolumeTable([](int r, int g, int b) { return Argb(r, g, b); });
}

// Returns empty when colour management is off, the table is not kVolumeTableSide by
// kColorTableRows in BGRA32, or the transform cannot be made or applied. Rows are copied through
// Row() each way, and the result is a copy of the input, so size and format are kept.
TPixelBuffer DisplayConvertedTable(const TPixelBuffer& table, const char* source_profile) {
    if (ColorManagementOff() || table.width != kVolumeTableSide || table.height != kColorTableRows ||
        table.format != TSurfaceFormat::BGRA32)
        return {};
    TRef<TColorTransform> transform = CreateColorTransform(BuiltInProfile(source_profile), nullptr);
    if (!transform) return {};
    // B G R A in memory on both sides.
    auto bitmap = MakeRef<TDirectBitmap>(table.width, table.height, PfA8R8G8B8());
    for (int y = 0; y < table.height; ++y) std::memcpy(bitmap->Row(y), table.Row(y), size_t(table.width) * 4);
    if (!transform->Apply(*bitmap)) return {};
    TPixelBuffer out = table;
    for (int y = 0; y < table.height; ++y) std::memcpy(out.Row(y), bitmap->Row(y), size_t(table.width) * 4);
    return out;
}

TPixelBuffer MakeVideoVolumeTable() {
    const TGradeTable video = VideoGradeTable();
    TPixelBuffer t(video.width, video.rows, TSurfaceFormat::BGRA32);
    for (int y = 0; y < video.rows; ++y)
        for (int x = 0; x < video.width; ++x)
            t.SetArgb(x, y, video.texels[size_t(y) * size_t(video.width) + size_t(x)]);
    return t;
}

// ---- base

void TCustomColoringTexture::ReleaseDevice() {
    // OnDeviceLost is cleared first so a later device loss no longer calls back into this object.
    if (!texture_) return;
    texture_->OnDeviceLost = nullptr;
    texture_.reset();
}

// Caches the texture only after FillDevice succeeds; a failed create or fill returns null and is
// tried again on the next call.
TBaseTexture* TCustomColoringTexture::GetDeviceTexture() {
    if (texture_) return texture_.get();
    T3DScreen* screen = Screen();
    if (!screen || !screen->IsReady()) return nullptr;
    TRef<TBaseTexture> tex = CreateDevice(*screen->Renderer());
    if (!tex || !FillDevice(*tex)) return nullptr;
    texture_ = tex;
    texture_->OnDeviceLost = [this] { ReleaseDevice(); };
    return texture_.get();
}

// ---- grading tables

TCustomColorGradeTexture::TCustomColorGradeTexture(T3DScreen* screen, int mode)
    : TCustomColoringTexture(screen), mode_(mode) {}

// The new table is not built here; dropping the device copy defers that to the next
// GetDeviceTexture.
void TCustomColorGradeTexture::SetTable(TPixelBuffer table) {
    table_ = std::move(table);
    ++version_;
    ReleaseDevice();
}

void TCustomColorGradeTexture::SetFilter(TTableFilter filter) {
    filter_ = std::move(filter);
    ++version_;
    ReleaseDevice();
}

TPixelBuffer TCustomColorGradeTexture::BuildTable() const {
    TPixelBuffer t;
    if (IsVolume()) {
        bool fits = table_.width == kVolumeTableSide &&
                    table_.height == kVolumeTableSide * kVolumeTableSide &&
                    table_.format == TSurfaceFormat::BGRA32;
        // A table of the wrong size or format falls back to the identity cube, and the filter
        // still runs on it.
        t = fits ? table_ : MakeIdentityVolumeTable();
        if (filter_) filter_(t);
        return t;
    }
    // A strip: the first row is the table; every row repeats it.
    TPixelBuffer row(kStripEntries, 1, TSurfaceFormat::BGRA32);
    if (table_.width == kStripEntries && table_.height >= 1 && table_.format == TSurfaceFormat::BGRA32)
        std::memcpy(row.Row(0), table_.Row(0), size_t(row.stride));
    else
        for (int i = 0; i < kStripEntries; ++i) row.SetArgb(i, 0, Argb(i, i, i));
    if (filter_) filter_(row);
    t.Allocate(kStripEntries, kStripRows, TSurfaceFormat::BGRA32);
    for (int y = 0; y < kStripRows; ++y) std::memcpy(t.Row(y), row.Row(0), size_t(t.stride));
    return t;
}

TRef<TBaseTexture> TCustomColorGradeTexture::CreateDevice(T3DRenderer& renderer) {
    if (IsVolume()) return renderer.CreateVolumeTexture(kVolumeTableSide, kVolumeTableSide, kVolumeTableSide);
    return renderer.CreateTexture(kTexColor, kStripEntries, false, kStripRows);
}

// Returns false on a byte-count mismatch between the locked view and the built table, but still
// unlocks first.
bool TCustomColorGradeTexture::FillDevice(TBaseTexture& texture) {
    TPixelBuffer table = BuildTable();
    TPixelBuffer* view = nullptr;
    if (texture.IsVolume()) {
        auto& volume = static_cast<TVolumeTexture&>(texture);
        view = volume.LockBox(0, nullptr);
        if (!view) return false;
        bool fits = view->data.size() == table.data.size();
        if (fits) std::memcpy(view->data.data(), table.data.data(), table.data.size());
        return volume.UnlockBox(0, view) && fits;
    }
    // Any texture that is not a volume is the strip made by CreateDevice, so only its level 0 is
    // filled.
    T3DSurface* level = static_cast<T3DTexture&>(texture).GetSurface(0);
    view = level ? level->Lock(nullptr, false, true) : nullptr;
    if (!view) return false;
    bool fits = view->data.size() == table.data.size();
    if (fits) std::memcpy(view->data.data(), table.data.data(), table.data.size());
    return level->Unlock(view) && fits;
}

}  // namespace kv
