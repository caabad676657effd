#pragma once
// T3DRenderer: draws into one draw device (a window, or off-screen images for a device
// without one): scenes, render targets, states, draws and paced presentation. Its device
// and everything on it belong to a TDevStore shared by the renderers of that draw device.
//
// Every operation answers false (or nothing) when it fails and never raises; LastError()
// then holds the error class. After each operation a renderer whose device was lost frees
// the store, which tells every object on it (OnDeviceLost); the drawing context builds a
// new renderer at its next BeginScene and the resources rebuild themselves.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "render/device_object.h"
#include "render/pacing.h"
#include "render/draw_setup.h"
#include "render/resources.h"
#include "render/types.h"

namespace kv {

// Which transform SetTransform sets.
inline constexpr uint8_t kTransformWorld = 0;
inline constexpr uint8_t kTransformView = 1;
inline constexpr uint8_t kTransformProjection = 2;
// Flags of Clear.
inline constexpr uint32_t kClearTarget = 1;
inline constexpr uint32_t kClearDepth = 2;

constexpr int kPixelShaderConstants = 32;
constexpr int kVertexShaderConstants = 256;

struct TInitData;

class T3DRenderer : public TDeviceObject {
public:
    T3DEngine* Engine() const { return engine_; }
    // The draw device drawn into; nothing once that went away.
    TDrawDevice* DrawDevice() const { return draw_device_; }

    // ---- window and frame
    // The draw device's bounds changed; logs "Set DxPanel bounds: ".
    bool SetPanelBounds();
    // Begins a scene, makes the current render target the device's, resets the states.
    bool BeginScene();
    bool EndScene();
    // Paced presentation of the back buffer (first rectangle pair, or the whole for count 0).
    bool Present(const TRect* src_rects, int count, const TRect* dst_rects);
    // Clears rectangles of the render target (inside the viewport) with an ARGB colour.
    bool Clear(const TRect* rects, int count, uint32_t flags, uint32_t color, float depth);
    // Default states (normal blending of source alpha, no depth test).
    bool ResetStates();

    // ---- targets
    // A render-target surface of this device, or nothing for the back buffer.
    bool SetRenderTarget(T3DSurface* target);
    T3DSurface* GetRenderTarget() const { return target_.get(); }
    T3DSurface* GetBackBuffer() const { return back_buffer_.get(); }
    bool SetViewport(const TRect& rect, float min_z, float max_z);
    const TRect& Viewport() const { return viewport_; }
    // Limits clears and draws to a rectangle of the render target (pixels, top row 0; an
    // empty one lets nothing through), or lifts the limit for nothing. A new render target
    // starts without one.
    bool SetScissor(const TRect* rect);
    bool HasScissor() const { return has_scissor_; }
    const TRect& Scissor() const { return scissor_; }

    // ---- drawing
    // Draws the list's primitives with count textures (last_index must be count - 1) in
    // stages 0...count-1; flags kDraw*. Entries that are not 2D textures are skipped.
    bool DrawPrimitives(TBaseTexture* const* textures, int last_index, uint32_t flags, T3DVertexList* list,
                        int count);
    // Binds a texture (or nothing) to a stage for shaders: linear filtering, clamped.
    bool SetTexture(int stage, TBaseTexture* texture);
    // 0 normal, 1 maximum, 2 separate alpha; always succeeds.
    bool SetBlendMode(uint8_t mode);
    uint8_t BlendMode() const { return blend_mode_; }
    bool SetTransform(uint8_t which, const TMatrix4& matrix);
    const TMatrix4& Transform(uint8_t which) const { return transforms_[which % 3]; }
    // true: no culling; false: faces that appear counter-clockwise are culled.
    bool SetCullNone(bool none);
    bool CullNone() const { return cull_none_; }
    // Offset between texel and pixel centres of the device, for the camera.
    virtual TPointF GetPixelOffset() const = 0;

    // ---- resources
    // Kind 0...4 (kTex*); mip-maps only for kinds 0, 3 and 4 and when the device filters
    // anisotropically, the whole chain or at most max_levels levels when that is positive.
    // Nothing on failure.
    TRef<T3DTexture> CreateTexture(uint8_t kind, int32_t width, bool mipmaps, int32_t height, int32_t max_levels = 0);
    TRef<TVolumeTexture> CreateVolumeTexture(int32_t width, int32_t height, int32_t depth);
    TRef<T3DVertexList> CreateVertexList(int32_t count, uint32_t flags, int tex_sets);
    // Program text of the back end; nothing when it does not compile.
    TRef<T3DShader> CreateShader(std::string_view code, bool vertex);
    // The back end's text of a built-in pixel program by name (kPixelShaderNames of
    // render/shader.h); empty when it has none.
    virtual std::string BuiltinProgram(std::string_view name) const;
    // Sets a shader in its slot, or clears both slots for nothing.
    bool SetShader(T3DShader* shader);
    // count registers of four floats from register first.
    bool SetShaderConstants(int first, const float* data, bool vertex, int count);
    T3DShader* PixelShader() const { return pixel_shader_.get(); }
    T3DShader* VertexShader() const { return vertex_shader_.get(); }
    const float* ShaderConstants(bool vertex) const {
        return vertex ? vs_constants_.data() : ps_constants_.data();
    }

    // Copies rectangles between render-target surfaces without filtering.
    bool StretchRect(T3DSurface* src, T3DSurface* dst, int count, const TRect* src_rects,
                     const TRect* dst_rects);
    // A system-memory copy of a render-target surface.
    TRef<T3DSurface> ReadBack(T3DSurface* surface);
    // Reads a render-target surface (the current one for nothing) into a bitmap.
    bool ReadPixels(T3DSurface* surface, TPixelBuffer& out);
    // The same without waiting for the device (T3DSurface::StartRead and FinishRead):
    // starts reading a render-target surface (the current one for nothing) into a slot,
    // and later takes what that slot read.
    bool StartReadPixels(T3DSurface* surface, int slot);
    bool FinishReadPixels(T3DSurface* surface, int slot, TPixelBuffer& out);

    // ---- what the device offers
    int RefreshRate() const { return refresh_rate_; }
    bool Exclusive() const { return exclusive_; }
    bool L8Supported() const { return l8_supported_; }
    int MaxAnisotropy() const { return max_anisotropy_; }
    TSamplingCaps SamplingCaps() const { return {aniso_supported_, max_anisotropy_, lod_bias_supported_}; }

    // Test hook: the device reports itself lost from now on, as after a driver reset.
    void DeclareDeviceLost();

protected:
    T3DRenderer() = default;
    void Dispose() override;
    void ForgetDeviceObject() override;

    // ---- back end; called under the device lock with the store and its device present
    virtual TDevResult DevBeginScene() = 0;
    virtual TDevResult DevEndScene() = 0;
    // Rectangles may be nothing (the whole back buffer).
    virtual TDevResult DevPresent(const TRect* src, const TRect* dst) = 0;
    // Hands the commands drawn so far to the device without waiting for them.
    virtual TDevResult DevFlush() { return TDevResult::Ok; }
    // Whether DevPresent waits for the display itself (a swap synchronised to it).
    virtual bool DevSwapWaits() const { return false; }
    virtual TDevResult DevClear(const TRect* rects, int count, uint32_t color) = 0;
    virtual TDevResult DevResetStates() = 0;
    virtual TDevResult DevSetRenderTarget(T3DSurface* target) = 0;
    virtual TDevResult DevDraw(const TDrawSetup& setup, T3DVertexList& list) = 0;
    virtual TDevResult DevSetTexture(int stage, TBaseTexture* texture) = 0;
    virtual TRef<T3DTexture> DevCreateTexture(uint8_t kind, int32_t width, int32_t height, int32_t levels,
                                              TDevResult& result) = 0;
    virtual TRef<TVolumeTexture> DevCreateVolumeTexture(int32_t w, int32_t h, int32_t d,
                                                        TDevResult& result) = 0;
    virtual TRef<T3DVertexList> DevCreateVertexList(int32_t count, uint32_t flags, int tex_sets,
                                                    TDevResult& result) = 0;
    virtual TRef<T3DShader> DevCreateShader(std::string_view code, bool vertex, TDevResult& result) = 0;
    virtual TDevResult DevStretchRect(T3DSurface& src, T3DSurface& dst, const TRect& src_rect,
                                      const TRect& dst_rect) = 0;

    // A store with a device, and not pending; sets the error otherwise.
    bool Usable();
    // After every operation: a lost renderer frees its store (every object on it is told).
    void LossCheck();
    // Runs one read of a render-target surface of this store (the current one for nothing)
    // under the device lock, with the checks and error keeping every read shares.
    bool ReadTarget(T3DSurface* surface, const std::function<bool(T3DSurface&)>& read);
    void ForgetDrawDevice() { draw_device_ = nullptr; }

    T3DEngine* engine_ = nullptr;
    TDrawDevice* draw_device_ = nullptr;
    TRef<T3DSurface> back_buffer_;
    TRef<T3DSurface> target_;
    bool exclusive_ = false;
    bool exclusive_now_ = false;
    bool draw_device_full_screen_ = false;
    int refresh_rate_ = 0;
    int max_anisotropy_ = 1;
    bool aniso_supported_ = false;
    bool lod_bias_supported_ = false;
    bool l8_supported_ = true;
    uint8_t blend_mode_ = kBlendNormal;
    TMatrix4 transforms_[3] = {TMatrix4::Identity(), TMatrix4::Identity(), TMatrix4::Identity()};
    TRect viewport_;
    float min_z_ = 0, max_z_ = 1;
    bool has_scissor_ = false;
    TRect scissor_;
    bool cull_none_ = true;
    TRef<T3DShader> pixel_shader_, vertex_shader_;
    std::vector<float> ps_constants_ = std::vector<float>(4 * kPixelShaderConstants);
    std::vector<float> vs_constants_ = std::vector<float>(4 * kVertexShaderConstants);
    TSwapWaitCheck swap_check_;
    std::shared_ptr<TInitData> init_data_;  // while a posted creation is outstanding

    friend class T3DEngine;
    friend class TDrawDevice;
};

}  // namespace kv
