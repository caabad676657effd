#pragma once
// TCustomTexture: a texture the drawing parts hold instead of a device object. It is
// registered with a T3DScreen, makes its device texture on first use, fills it from its own
// data, and drops it again when the device is lost, the window changes or its size, kind or
// mip-map wish changes; the next use rebuilds it with identical texels.
//
// Device textures have power-of-two sides of at least 32 texels. The content occupies the
// top-left Width() x Height() texels of level 0 (row 0 is the top); texture coordinates are
// u = x * ScaleU(), v = y * ScaleV() for content pixel (x, y).
//
// Thread: the drawing thread (the engine thread), under the drawer's lock; device calls take
// the device lock themselves. Ownership: counted (TRef); the screen only points at it.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "render/pixel_buffer.h"
#include "render/resources.h"
#include "render/screen.h"
#include "render/screen_object.h"

namespace kv {

// The next power of two of a side, at least 32; 0 for a side that is not positive.
int32_t DeviceTextureSide(int32_t side);

class TCustomTexture : public TScreenObject {
public:
    // Registers with the screen (which may be nothing: such a texture never gets a device
    // object).
    explicit TCustomTexture(T3DScreen* screen, uint8_t kind = kTexColor);
    ~TCustomTexture() override;

    uint8_t Kind() const { return kind_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t DeviceWidth() const { return device_width_; }
    int32_t DeviceHeight() const { return device_height_; }
    double ScaleU() const { return scale_u_; }
    double ScaleV() const { return scale_v_; }

    // The device texture, created (and, for kinds 0 and 3, uploaded) on demand; nothing when
    // the size is empty, the screen is not ready or creation failed (retried next time).
    // Called by whoever binds the texture, on the drawing thread inside a scene.
    T3DTexture* GetDeviceTexture();
    // The device texture if it exists now; never creates.
    T3DTexture* CurrentDeviceTexture() const { return texture_.get(); }

    // Logical size in pixels; a change drops the device texture.
    virtual void SetSize(int32_t width, int32_t height);
    // Mip-maps (made on the CPU, only where the device filters anisotropically). Switching
    // them on drops the device texture unless they were wanted before.
    void SetMipmaps(bool on);
    bool Mipmaps() const { return mipmaps_; }
    // Mip-maps of at least `count` levels (at most the whole chain), made without a pause:
    // when the device texture there now is complete but has fewer levels, it keeps being
    // drawn while its successor is written by UploadSlice; GetDeviceTexture gives the one
    // standing until then. Nothing changes while the texture has the levels already.
    void RequestMipLevels(int32_t count);
    // Colour already multiplied by alpha (the draw blends with source factor one).
    void SetPremultiplied(bool on);
    bool Premultiplied() const { return premultiplied_; }
    // Kind as T3DRenderer::CreateTexture; a change drops the device texture.
    void SetKind(uint8_t kind);
    // Nearest filtering instead of linear.
    bool nearest = false;
    float lod_bias = 0;
    // Opacity used by DrawTexturedQuad (0 draws nothing).
    uint8_t opacity = 255;

    // Writes the content into every level of the device texture (Fill for level 0, then
    // each level from the one before). Called by GetDeviceTexture for kinds 0 and 3.
    virtual bool Upload();
    // Makes the device texture in slices, a bounded amount of work at a time: creates it,
    // then writes at most about `budget` pixels of its levels (whole rows, at least one) and
    // takes them off the budget. True once the texture is complete. A texture whose content
    // comes only whole (no FillRows) is made at once. GetDeviceTexture finishes what is left.
    bool UploadSlice(int64_t& budget);
    // The device texture exists and holds its whole content.
    bool Complete() const { return texture_ && !slices_; }
    // Complete, or a complete texture with fewer mip levels stands in for it meanwhile.
    bool Showable() const { return Complete() || standing_; }
    // Frees the device texture (also what its OnDeviceLost does).
    void ReleaseDevice() override;
    // Asks the device to make the texture resident.
    bool PreLoad();

protected:
    // Paints the content into level 0: a buffer of Width() x Height() pixels in the
    // device texture's format (BGRA32 for kind 0, L8 for kind 3, R5G6B5 for kind 4); rows
    // are level0.stride bytes apart (use Row(y)).
    virtual void Fill(TPixelBuffer& level0) = 0;
    // Paints content rows y0 ... y1 - 1 (all of Width()) into rows that start at `rows`
    // (row y0) and lie `stride` bytes apart, for uploads in slices; false when the content
    // comes only whole (Fill). An empty range only answers whether rows can be painted.
    virtual bool FillRows(uint8_t* /*rows*/, int32_t /*stride*/, int32_t /*y0*/, int32_t /*y1*/) {
        return false;
    }

private:
    struct TSlices;
    bool UploadLevels(T3DTexture& texture);
    // Makes the device texture (no content yet); false when it cannot be made now.
    bool CreateDeviceTexture();
    bool NextSlice(int64_t& budget);
    // The levels the next device texture gets.
    int32_t LevelsWanted() const;
    void DropStanding();

    TRef<T3DTexture> texture_;
    uint8_t kind_;
    int32_t width_ = 0, height_ = 0;
    int32_t device_width_ = 0, device_height_ = 0;
    double scale_u_ = 0, scale_v_ = 0;
    bool mipmaps_ = false, mipmaps_ever_ = false;
    bool premultiplied_ = false;
    std::unique_ptr<TSlices> slices_;  // while an upload in slices is under way
    int32_t mip_levels_ = 0;           // levels asked for with mip-maps; 0: the whole chain
    TRef<T3DTexture> standing_;        // complete, drawn until texture_ is complete
};

// One mip level from the one before: the rounded-down average of 2 x 2 texels when the
// source is exactly twice the size, else an area average. 8- and 32-bit buffers.
void ReduceLevel(const TPixelBuffer& src, TPixelBuffer& dst);
// The same for rows y0 ... y1 - 1 of dst only.
void ReduceLevelRows(const TPixelBuffer& src, TPixelBuffer& dst, int32_t y0, int32_t y1);

}  // namespace kv
