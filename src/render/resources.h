#pragma once
// Device resources: surfaces, 2D and volume textures, vertex lists and shaders. They are
// created by a renderer (T3DRenderer::Create...), live on its device's store and lose their
// device object when that device goes; their owners rebuild them on next use.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/device_object.h"
#include "render/pixel_buffer.h"
#include "render/types.h"

namespace kv {

class T3DTexture;

// Texture kinds.
inline constexpr uint8_t kTexColor = 0;        // 32-bit colour with alpha, written by the program
inline constexpr uint8_t kTexTarget = 1;       // render target without alpha
inline constexpr uint8_t kTexTargetAlpha = 2;  // render target with alpha
inline constexpr uint8_t kTexLuminance = 3;    // 8-bit luminance
inline constexpr uint8_t kTex565 = 4;          // 16-bit 5-6-5 colour

// Texture address modes and filters.
inline constexpr uint8_t kAddressWrap = 0;
inline constexpr uint8_t kAddressClamp = 1;
inline constexpr uint8_t kAddressMirror = 2;
inline constexpr uint8_t kFilterPoint = 0;
inline constexpr uint8_t kFilterLinear = 1;

// One image of a device: a texture level, a renderer's back buffer, or (TMemorySurface)
// system memory. Render-target surfaces can be drawn into and read back. A device surface
// owns no device object: its texture or renderer does, and orphans it when that goes.
class T3DSurface : public TDeviceObject {
public:
    // Copies the whole surface into a bitmap. A bitmap of the surface's size in another
    // 32-bit layout is converted into; any other becomes a copy in the surface's format.
    bool CopyTo(TPixelBuffer& out);
    // Render targets: reading back without waiting for the device. StartRead has the
    // device copy the whole surface as it stands into read-back slot `slot` (0 to
    // kReadSlots - 1; an unfinished read there is dropped) and returns while the copy may
    // still be under way, so the next frame can be drawn meanwhile; FinishRead waits for
    // the copy of that slot and writes it into out as CopyTo would. Back ends that cannot
    // wait later read at StartRead.
    static constexpr int kReadSlots = 3;
    bool StartRead(int slot);
    bool FinishRead(int slot, TPixelBuffer& out);
    void GetSize(int32_t& width, int32_t& height) const {
        width = width_;
        height = height_;
    }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    TSurfaceFormat GetPixelFormat() const { return format_; }

    // Locks a rectangle (the whole surface for nothing) and hands out its pixels; Unlock
    // with that view writes them back unless the lock was read-only. discard skips reading
    // the old content for a lock that overwrites everything. One lock at a time.
    TPixelBuffer* Lock(const TRect* rect, bool read_only, bool discard = false);
    bool Unlock(TPixelBuffer* view);
    // Writes a rectangle (inside the surface) through the writer, which fills its rows in
    // place: first row at `rows`, `stride` bytes apart, in the surface's format, top first.
    // The memory may be the device's own (a pixel buffer the device copies from), so the
    // writer fills every byte of the rectangle and keeps no pointer. Not while locked.
    using TRowWriter = std::function<void(uint8_t* rows, int32_t stride)>;
    bool WriteRows(const TRect& rect, const TRowWriter& writer);

    bool IsRenderTarget() const { return render_target_; }
    // For texture levels: the texture and the level.
    T3DTexture* Texture() const { return texture_; }
    int Level() const { return level_; }

protected:
    T3DSurface(TDevStore* store, int32_t width, int32_t height, TSurfaceFormat format, bool render_target,
               T3DTexture* texture = nullptr, int level = 0);
    void Dispose() override;

    // Back end: read or write the pixels of a rectangle (inside the surface) of this surface;
    // buffers are top row first in the surface's format.
    virtual TDevResult DevRead(const TRect& rect, TPixelBuffer& out) = 0;
    virtual TDevResult DevWrite(const TRect& rect, const TPixelBuffer& in) = 0;
    // Back end of WriteRows; by default the rows are made in system memory and DevWrite
    // takes them.
    virtual TDevResult DevWriteRows(const TRect& rect, const TRowWriter& writer);
    // Back end of StartRead and FinishRead (slot in range, out of the surface's size and
    // format, packed). By default the surface is read into memory at once.
    virtual TDevResult DevStartRead(int slot);
    virtual TDevResult DevFinishRead(int slot, TPixelBuffer& out);

    // Memory surfaces live without a device.
    virtual bool NeedsDevice() const { return true; }
    // The owner (texture or renderer) has lost its device object.
    void Orphan();

    int32_t width_, height_;
    TSurfaceFormat format_;
    bool render_target_;
    T3DTexture* texture_;
    int level_;

private:
    // Copies into out, which is used as it is when it fits the surface (see CopyTo).
    bool ReadInto(TPixelBuffer& out, const std::function<TDevResult(TPixelBuffer&)>& read);

    TPixelBuffer lock_view_;
    // The default read-back slots (made on first use); empty: nothing waits there.
    std::unique_ptr<std::vector<TPixelBuffer>> read_slots_;
    TRect lock_rect_;
    bool locked_ = false;
    bool lock_read_only_ = false;

    friend class T3DTexture;
    friend class T3DRenderer;
};

// A surface in system memory (what ReadBack produces). Never lost.
class TMemorySurface : public T3DSurface {
public:
    TMemorySurface(int32_t width, int32_t height, TSurfaceFormat format);
    TPixelBuffer& Pixels() { return pixels_; }

protected:
    bool NeedsDevice() const override { return false; }
    TDevResult DevRead(const TRect& rect, TPixelBuffer& out) override;
    TDevResult DevWrite(const TRect& rect, const TPixelBuffer& in) override;

private:
    TPixelBuffer pixels_;
};

class TBaseTexture : public TDeviceObject {
public:
    virtual int32_t GetLevelCount() const = 0;
    virtual bool IsVolume() const = 0;

protected:
    void Dispose() override;
};

class T3DTexture : public TBaseTexture {
public:
    uint8_t Kind() const { return kind_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool IsVolume() const override { return false; }
    int32_t GetLevelCount() const override { return levels_; }
    TSurfaceFormat Format() const;
    bool IsRenderTarget() const { return kind_ == kTexTarget || kind_ == kTexTargetAlpha; }

    // The surface of one level, created on first request and kept.
    T3DSurface* GetSurface(int level);
    // Asks the device to make the texture resident.
    bool PreLoad();

    // Sampling settings, applied when the texture is drawn.
    void SetAddressMode(uint8_t u, uint8_t v) {
        address_u_ = u;
        address_v_ = v;
    }
    void GetAddressMode(uint8_t& u, uint8_t& v) const {
        u = address_u_;
        v = address_v_;
    }
    void SetFilter(uint8_t filter) { filter_ = filter; }
    uint8_t GetFilter() const { return filter_; }
    // Mip-maps with anisotropic minification (when the device offers it).
    void SetAnisotropic(bool on) { anisotropic_ = on; }
    bool GetAnisotropic() const { return anisotropic_; }
    void SetLodBias(float bias) { lod_bias_ = bias; }
    float GetLodBias() const { return lod_bias_; }

    // Colour already multiplied by alpha; drawing blends it accordingly.
    bool premultiplied = false;

protected:
    T3DTexture(TDevStore* store, uint8_t kind, int32_t width, int32_t height, int32_t levels);
    void Dispose() override;
    void ForgetDeviceObject() override;

    virtual TRef<T3DSurface> NewLevelSurface(int level) = 0;
    virtual TDevResult DevPreLoad() { return TDevResult::Ok; }
    // Back end: the texture object is gone with its device.
    virtual void DevForget() {}

    uint8_t kind_;
    int32_t width_, height_, levels_;
    uint8_t address_u_ = kAddressClamp, address_v_ = kAddressClamp;
    uint8_t filter_ = kFilterLinear;
    bool anisotropic_ = false;
    float lod_bias_ = 0;
    std::vector<TRef<T3DSurface>> surfaces_;
};

// A 3D texture of 32-bit colour (colour look-up tables).
class TVolumeTexture : public TBaseTexture {
public:
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Depth() const { return depth_; }
    bool IsVolume() const override { return true; }
    int32_t GetLevelCount() const override { return 1; }

    // A 32-bit view of the box: width = box width, height = box height x box depth, the
    // slices one below the other. Nothing on failure.
    TPixelBuffer* LockBox(int level, const TBox* box);
    bool UnlockBox(int level, TPixelBuffer* view);

protected:
    TVolumeTexture(TDevStore* store, int32_t width, int32_t height, int32_t depth);
    void Dispose() override;

    virtual TDevResult DevReadBox(const TBox& box, TPixelBuffer& out) = 0;
    virtual TDevResult DevWriteBox(const TBox& box, const TPixelBuffer& in) = 0;

    int32_t width_, height_, depth_;

private:
    TPixelBuffer lock_view_;
    TBox lock_box_;
    bool locked_ = false;
};

// Vertex-list flags (what a vertex carries besides its position).
inline constexpr uint32_t kVertexDiffuse = 1;
inline constexpr uint32_t kVertexNormal = 2;
inline constexpr uint32_t kVertexSpecular = 4;

// Primitive kinds.
inline constexpr uint8_t kPrimPointList = 0;
inline constexpr uint8_t kPrimLineList = 1;
inline constexpr uint8_t kPrimLineStrip = 2;
inline constexpr uint8_t kPrimTriangleList = 3;
inline constexpr uint8_t kPrimTriangleStrip = 4;
inline constexpr uint8_t kPrimTriangleFan = 5;

// Vertices for a count of primitives of a kind.
int32_t VertexCountOf(uint8_t kind, int32_t primitive_count);

// A vertex buffer. Layout: position (3 floats) at 0; diffuse colour (32-bit ARGB) when
// asked; specular colour next; normal (3 floats) next; then the texture-coordinate pairs.
class T3DVertexList : public TDeviceObject {
public:
    void SetPrimitives(int32_t start_vertex, int32_t primitive_count, uint8_t kind);
    // Writes count universal vertices, taken from vertices[source_index...], at first.
    bool Write(int32_t first, const TUniversalVertex* vertices, int32_t count, int32_t source_index = 0);

    int32_t Capacity() const { return capacity_; }
    uint32_t Flags() const { return flags_; }
    int32_t Stride() const { return stride_; }
    int32_t DiffuseOffset() const { return diffuse_offset_; }  // -1 when absent
    int32_t SpecularOffset() const { return specular_offset_; }
    int32_t NormalOffset() const { return normal_offset_; }
    int32_t TexOffset() const { return tex_offset_; }
    int TexSets() const { return tex_sets_; }
    uint8_t PrimitiveKind() const { return kind_; }
    int32_t StartVertex() const { return start_; }
    int32_t PrimitiveCount() const { return primitive_count_; }

protected:
    T3DVertexList(TDevStore* store, int32_t capacity, uint32_t flags, int tex_sets);
    void Dispose() override;

    // Back end: store bytes at a byte offset of the buffer.
    virtual TDevResult DevWrite(size_t offset, const void* data, size_t size) = 0;

    int32_t capacity_;
    uint32_t flags_;
    int tex_sets_;
    int32_t stride_ = 12;
    int32_t diffuse_offset_ = -1, specular_offset_ = -1, normal_offset_ = -1, tex_offset_ = 12;
    uint8_t kind_ = kPrimTriangleList;
    int32_t start_ = 0, primitive_count_ = 0;

private:
    std::vector<uint8_t> write_bytes_;
};

// A vertex or pixel program of the device.
class T3DShader : public TDeviceObject {
public:
    bool IsVertexShader() const { return vertex_; }

protected:
    T3DShader(TDevStore* store, bool vertex);
    void Dispose() override;

    bool vertex_;
};

}  // namespace kv
