#pragma once
// T3DScreen: the drawing context. It binds a draw device to a renderer of the engine,
// re-creates the renderer when the window, its size or its full-screen state changes or the
// device is lost, and offers scenes, viewports, a stack of render targets and the camera in
// slide pixel coordinates: x right, y down, depth z away from the viewer, with the eye at
// (W/2, H/2, -H) so that a point at depth 0 lands exactly on its pixel and a point at depth
// z is drawn scaled by H / (H + z) about the centre.
//
// Device-independent resources (textures, shaders, vertex batchers) register with the
// screen and drop their device objects through it; they rebuild them on next use.
//
// Used from the drawing thread; the renderer operations beneath take the device lock.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "render/draw_device.h"
#include "render/device_factory.h"
#include "render/renderer.h"
#include "render/types.h"

namespace kv {

class TDrawDevice;
class T3DScreen;
class TCustomTexture;
class TVertexBuffer;

// What a resource registered with a screen must do.
class TScreenResource {
public:
    // Drop the device object; the next use rebuilds it from the resource's own data.
    virtual void ReleaseDeviceObjects() = 0;
    // The screen is going away: forget it; no device object can be made any more.
    virtual void ScreenGone() = 0;
    // The screen became ready (again): objects that must exist before drawing (shaders)
    // re-create themselves here.
    virtual void ScreenReady() {}
    // Start of a scene (the screen's vertex batcher resets here).
    virtual void SceneBegins() {}

protected:
    ~TScreenResource() = default;
};

// Attached to the bound draw device: when the device frees its attachments, the screen
// forgets the device.
class TDeviceKilledMessenger : public TDeviceAttachment {
public:
    explicit TDeviceKilledMessenger(T3DScreen* screen) : screen_(screen) {}
    void Forget() { screen_ = nullptr; }
    void DrawDeviceGone() override;

private:
    T3DScreen* screen_;
};

// Edges of DrawQuadAA: the edge from the origin along edge2 is the left one, along edge1 the top.
inline constexpr uint32_t kEdgeLeft = 1;
inline constexpr uint32_t kEdgeTop = 2;
inline constexpr uint32_t kEdgeRight = 4;
inline constexpr uint32_t kEdgeBottom = 8;

struct TRenderTargetWrapper {
    TPoint origin;
    TRef<T3DSurface> surface;
    bool has_scissor = false;
    TRect scissor;
};

// The pixels of the current render target that drawing reaches, gathered while drawing is
// only measured (T3DScreen::SetMeasure): the box around every vertex and cleared rectangle.
struct TDrawnBounds {
    bool any = false;
    bool whole = false;  // anything at all, or a point behind the eye: the whole target
    double left = 0, top = 0, right = 0, bottom = 0;

    void Add(double x, double y);
    // Whole pixels around what was gathered, grown by margin pixels on every side and
    // kept inside limit; empty when nothing was drawn.
    TRect Pixels(const TRect& limit, int32_t margin = 0) const;
};

class T3DScreen : public TRefObject {
public:
    // Works with the given engine, or the process-wide one for nothing.
    explicit T3DScreen(T3DEngine* engine = nullptr);

    // ---- binding
    // Binds to a draw device (which must exist); re-creates the renderer when anything of
    // the binding changed.
    void SetDrawDevice(TDrawDevice* device);
    TDrawDevice* DrawDevice() const { return draw_device_; }
    T3DRenderer* Renderer() const { return renderer_.get(); }
    T3DEngine* Engine() const;
    // The longest side of a texture the device takes (the smaller of its width and height
    // limits; 0 when the engine does not say).
    int32_t MaxTextureSide() const;
    // A renderer exists and is neither waiting for its creation nor lost.
    bool IsReady() const;
    // Frees the renderer, empties the render-target stack, fires OnRendererLost.
    void DropRenderer();
    std::function<void()> OnRendererLost;

    // ---- frames
    // Once per frame before drawing; false when nothing can be drawn now.
    bool BeginScene();
    bool EndScene(bool present);
    void Clear(uint32_t color, bool depth_too = false);
    void ClearRect(uint32_t color, const TRect& rect);

    // ---- viewports and targets (target pixels)
    void SetViewport(const TRect& rect, float min_z = 0, float max_z = 1);
    void SetClipViewport(const TRect& rect, float min_z = 0, float max_z = 1);
    const TRect& Viewport() const { return viewport_; }
    // Draws into level 0 of a render-target texture (or a render-target surface) whose top
    // left shows the slide at (ox, oy); nothing pops back to the previous target.
    void PushRenderTarget(T3DTexture* target, int32_t ox = 0, int32_t oy = 0);
    void PushRenderTarget(T3DSurface* target, int32_t ox, int32_t oy);
    void PopRenderTarget() { PushRenderTarget(static_cast<T3DSurface*>(nullptr), 0, 0); }
    size_t RenderTargetDepth() const { return stack_.size(); }
    // The current render target's size placed at its origin; (0, 0, W, H) without one.
    TRect GetTargetRect() const;
    const TRect& GetClipRect() const { return clip_; }
    // The screen's own rectangle (screen pixels) as of the last BeginScene.
    const TRect& ScreenTargetRect() const { return target_rect_; }
    // Clears and draws into the current render target stay inside this rectangle (its
    // pixels; empty: nothing is drawn), or anywhere for nothing. Each render target keeps
    // its own, and a new one starts without.
    void SetScissor(const TRect* rect);
    // The current target's rectangle, or nothing.
    const TRect* Scissor() const;

    // ---- measuring
    // While a bounds record is set, nothing is drawn or cleared: the batcher's triangles
    // and the clears only widen the record (in pixels of the current target). Nothing
    // ends it.
    void SetMeasure(TDrawnBounds* bounds);
    TDrawnBounds* Measuring() const { return measuring_; }
    // Widens the record by one vertex in device coordinates (ToDevice), as the device
    // would place it now.
    void MeasureVertex(const TUniversalVertex& v);

    // ---- camera and slide coordinates
    // Logical sizes (the slide area the target shows), target sizes in pixels and the
    // offset of the target in logical pixels.
    void SetCamera(double logical_height, double logical_width, double target_height, double target_width,
                   double offset_y, double offset_x);
    // Slide point (target pixels, depth in pixels) to device coordinates.
    TVec3 ToDevice(const TVec3& p) const;
    // Where the line from the eye through the point meets the plane z = 0, in logical pixels.
    TVec3 ProjectToPlane(const TVec3& p) const;
    // A logical point on the plane z = 0 carried along the eye's ray onto the plane through
    // a, b and c (target pixels).
    TVec3 UnprojectFromPlane(const TVec3& p, const TVec3& a, const TVec3& b, const TVec3& c) const;
    // The eye in target pixels: (W/2, H/2, -H) of the screen unless set otherwise.
    void SetEye(const TVec3& eye) { eye_ = eye; }
    const TVec3& Eye() const { return eye_; }
    // Where the device puts a slide point, in pixels of the current target (what the
    // world, view and projection transforms and the viewport make of ToDevice(p)).
    TVec3 ToTargetPixels(const TVec3& p) const;
    double ScaleX() const { return scale_x_; }
    double ScaleY() const { return scale_y_; }
    double OffsetX() const { return offset_x_; }
    double OffsetY() const { return offset_y_; }

    // ---- drawing through the batcher (slide pixels with depth; drawing thread, in a scene)
    // The screen's triangle batcher, made on first use.
    TVertexBuffer& Batcher();
    // Draws what the batcher holds. Anyone who changes renderer state directly (shaders,
    // blend mode, SetTexture, constants) calls this first; the screen's own state changes
    // (viewport, render target, camera, clears, EndScene) do it themselves.
    void Flush();
    // A quad of corners origin, origin + edge1, origin + edge2, origin + edge1 + edge2 with
    // per-corner colours (ARGB, in that corner order), untextured.
    void DrawTriangles(const TVec3& origin, const TVec3& edge1, const TVec3& edge2, const uint32_t colors[4]);
    // The same quad with count textures; texture i shows its source rectangle src[i] (pixels of
    // the texture's content, left/top at the origin corner) through coordinate set i.
    void DrawQuad(TCustomTexture* const* textures, int count, const uint32_t colors[4], const TRectF* src,
                  const TVec3& origin, const TVec3& edge1, const TVec3& edge2);
    // One texture, all corners white with the texture's opacity as alpha; nothing at opacity 0.
    void DrawTexturedQuad(TCustomTexture* texture, const TRectF& src, const TVec3& origin, const TVec3& edge1,
                          const TVec3& edge2);
    // A quad whose flagged edges (kEdge*) fade out over one screen pixel outside the quad.
    void DrawQuadAA(TCustomTexture* const* textures, int count, uint32_t edges, uint32_t color,
                    const TRectF* src, const TVec3& origin, const TVec3& edge1, const TVec3& edge2);
    // The same with a colour at each corner (in DrawQuad's order), spread over the quad.
    void DrawQuadAA(TCustomTexture* const* textures, int count, uint32_t edges, const uint32_t colors[4],
                    const TRectF* src, const TVec3& origin, const TVec3& edge1, const TVec3& edge2);

    // ---- resources
    void Register(TScreenResource* resource);
    void Unregister(TScreenResource* resource);
    const std::vector<TScreenResource*>& Resources() const { return resources_; }
    // Every registered resource drops its device object (and the spare textures go).
    void ReleaseDeviceObjects();
    // Picture textures given up, kept for the next picture of the same kind and size (at
    // most a few, and 128 MB): making a large texture costs the device far more than
    // writing it. Whoever takes one writes every texel of it.
    void KeepSpareTexture(TRef<T3DTexture> texture);
    TRef<T3DTexture> TakeSpareTexture(uint8_t kind, int32_t width, int32_t height, int32_t levels);
    size_t SpareTextureCount() const { return spare_textures_.size(); }
    // Frees the spare textures; while keeping is off, none are kept (memory is short).
    void DropSpareTextures();
    void SetKeepSpareTextures(bool on) { keep_spares_ = on; }
    // Another resource whose SceneBegins runs at every BeginScene (besides Batcher()).
    void SetBatcher(TScreenResource* batcher) { batcher_ = batcher; }

protected:
    void Dispose() override;

private:
    friend class TDeviceKilledMessenger;
    TRect ComputeTargetRect(const TDrawDevice* device) const;
    void Init();
    void DeviceKilled() { draw_device_ = nullptr; }

    T3DEngine* engine_;
    TRef<T3DRenderer> renderer_;
    TDrawDevice* draw_device_ = nullptr;
    TRef<TDeviceKilledMessenger> messenger_;
    TRect viewport_;
    float min_z_ = 0, max_z_ = 1;
    TRect logical_;
    TRect clip_;
    TRect target_rect_;
    double inv_width_ = 0, inv_height_ = 0;
    int adapter_ = 0;
    bool full_screen_ = false;
    uintptr_t window_ = 0;
    TPoint origin_;
    std::vector<TRenderTargetWrapper> stack_;
    std::vector<TScreenResource*> resources_;
    TScreenResource* batcher_ = nullptr;
    TVertexBuffer* own_batcher_ = nullptr;  // counted reference, given back in Dispose
    double offset_x_ = 0, offset_y_ = 0, scale_x_ = 1, scale_y_ = 1;
    double logical_width_ = 0, logical_height_ = 0;
    TVec3 eye_;
    bool eye_set_ = false;
    bool was_ready_ = false;
    TDrawnBounds* measuring_ = nullptr;
    std::vector<TRef<T3DTexture>> spare_textures_;
    bool releasing_ = false;
    bool keep_spares_ = true;
};

}  // namespace kv
