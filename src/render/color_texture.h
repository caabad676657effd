#pragma once
// Colour look-up textures for grading and for turning video planes into colour.
//
// A table is 32 x 32 x 32 entries (mode 1, a volume texture addressed (u, v, w) = (red or V,
// green or U, blue or Y)) or a strip of 256 entries per channel (any other mode, a 256 x 16
// texture whose rows are all alike). In memory a volume table is one 32 x 1024 BGRA32 buffer:
// column k, row 32 * i + j holds the entry for (k, j, i).
//
// While colour management is on, the drawer's own tables (the identity volume, the video
// table) are converted to the display (DisplayConvertedTable).
//
// Thread: the drawing thread. Ownership: counted; registered with its screen.

#include <cstdint>
#include <functional>

#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "model/grade_table.h"
#include "render/pixel_buffer.h"
#include "render/resources.h"
#include "render/screen.h"
#include "render/screen_object.h"

namespace kv {

// kVolumeTableSide, kStripEntries and VolumeTableValue come from model/grade_table.h.
inline constexpr int kStripRows = 16;
// The identity volume table: entry (k, j, i) holds red v(k), green v(j), blue v(i), alpha 255.
TPixelBuffer MakeIdentityVolumeTable();
// The video table: entry (k, j, i) is the colour of V = v(k), U = v(j), Y = v(i) (video range).
TPixelBuffer MakeVideoVolumeTable();

// The 32 x 1024 table converted from a built-in profile ("sRGB" for the drawer's own
// tables, "YUVsRGB" for video) to the display profile while colour management is on.
// Empty when there is nothing to convert: management off, the display is that profile, or
// no transform could be made.
TPixelBuffer DisplayConvertedTable(const TPixelBuffer& table, const char* source_profile);

// Base of look-up textures: a 2D or volume device texture made and filled on demand.
class TCustomColoringTexture : public TScreenObject {
public:
    explicit TCustomColoringTexture(T3DScreen* screen) : TScreenObject(screen) {}

    // The filled device texture; nothing when the screen is not ready or creation failed.
    // Called when binding (T3DRenderer::SetTexture), inside a scene.
    TBaseTexture* GetDeviceTexture();
    // Frees the device texture; the next use makes and fills a new one.
    void ReleaseDevice() override;

protected:
    // Makes the device texture.
    virtual TRef<TBaseTexture> CreateDevice(T3DRenderer& renderer) = 0;
    // Writes the table into it.
    virtual bool FillDevice(TBaseTexture& texture) = 0;

private:
    TRef<TBaseTexture> texture_;
};

// A table for grading: the identity, or a given table, passed through a filter.
class TCustomColorGradeTexture : public TCustomColoringTexture {
public:
    // What is applied to the table before it is uploaded: the whole 32 x 1024 buffer of a
    // volume table, or the first row (256 x 1) of a strip, which is then copied to every row.
    using TTableFilter = std::function<void(TPixelBuffer& table)>;

    TCustomColorGradeTexture(T3DScreen* screen, int mode);
    int Mode() const { return mode_; }
    bool IsVolume() const { return mode_ == 1; }

    // A table to use instead of the identity (32 x 1024 for a volume, 256 x 16 or 256 x 1 for
    // a strip, BGRA32); an empty buffer goes back to the identity. Rebuilds the texture.
    void SetTable(TPixelBuffer table);
    void SetFilter(TTableFilter filter);
    // Goes up with every change of the table or filter (what the texture holds).
    uint64_t Version() const { return version_; }
    // The table as it is uploaded (table or identity, filtered).
    TPixelBuffer BuildTable() const;

protected:
    TRef<TBaseTexture> CreateDevice(T3DRenderer& renderer) override;
    bool FillDevice(TBaseTexture& texture) override;

private:
    int mode_;
    TPixelBuffer table_;
    TTableFilter filter_;
    uint64_t version_ = 0;
};

}  // namespace kv
