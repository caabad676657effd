#pragma once
// T3DDrawer: the one object through which a frame of the show is drawn. The engine owns it,
// attaches it to the window's draw device and hands it the root draw item every frame; slide
// objects draw themselves through its TDeviceDrawer operations (pictures, boxes, video
// frames, masks, plain triangles).
//
// Coordinates: target pixels with depth (x right, y down, z away from the viewer), where
// the slides place themselves. A view (SetView) maps a rectangle of slide pixels onto the
// viewport instead (SetViewport, target pixels); the camera of the drawing context stays
// one target pixel per unit with the eye at (W/2, H/2, -H).
//
// Thread: the engine thread. Attach, Close, PrepareImage, ReleaseImage and the destructor
// may be called from other threads; they take the drawer's lock. Whole frames hold the
// drawing lock shared by every drawer of the process.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "model/draw_interface.h"
#include "model/transition_catalog.h"
#include "render/color_texture.h"
#include "render/image_texture.h"
#include "render/pixel_buffer.h"
#include "render/render_target.h"
#include "render/screen.h"
#include "render/shader.h"

namespace kv {

// A colour-grading table of an image draw: a look-up texture (mode 1 volume, else strips).
class TColorGradeTable : public TCustomColorGradeTexture {
public:
    using TCustomColorGradeTexture::TCustomColorGradeTexture;
};

// A picture whose pixels are already a texture (pre-rendered content, effect buffers): the
// drawer draws the texture instead of building one from a bitmap store.
class TTextureImage : public TImage {
public:
    TTextureImage(TRef<TCustomTexture> texture, std::string name)
        : TImage(nullptr, std::move(name)), texture_(std::move(texture)) {}
    TCustomTexture* Texture() const { return texture_.get(); }
    // The part of the texture the picture is (texels); empty: all of it.
    void SetSourceRect(const TRectF& r) { source_ = r; }
    const TRectF& SourceRect() const { return source_; }

protected:
    void Dispose() override {
        texture_.reset();
        TImage::Dispose();
    }

private:
    TRef<TCustomTexture> texture_;
    TRectF source_;
};

// A graded copy of a picture: drawn into once, and knows whether it still holds what was
// drawn (a lost device or a new size takes the content with the device texture).
class TGradedCopyTexture : public TRenderTargetTexture {
public:
    explicit TGradedCopyTexture(T3DScreen* screen) : TRenderTargetTexture(screen, true) {}
    bool filled = false;
    void ReleaseDevice() override {
        filled = false;
        TRenderTargetTexture::ReleaseDevice();
    }
};

// The two slides of a change as the engine hands them over.
struct TTransitionParams {
    bool is_transition = false;   // false: only the old item is drawn
    TRef<TKvlTransition> effect;  // nothing: a cut
    double elapsed = 0;           // ms since the change began
    double duration = 0;          // ms
    // The effect's filter, made on the first frame of the change and kept here.
    TRef<TTransitionFilter> filter;
};

class T3DYUV;
class TCustomD3DEffecter;
class TDrawFilter;

class T3DDrawer : public TRefObject, public TDeviceDrawer {
public:
    // Draws through the given engine, or the process-wide one for nothing.
    explicit T3DDrawer(T3DEngine* engine = nullptr);

    // ---- binding (any thread)
    // Binds the drawing context to a draw device and makes the pixel programs.
    void Attach(TDrawDevice* device);
    // Drops the renderer; the next Attach or frame makes a new one.
    void Close();
    T3DScreen* Screen() const { return screen_.get(); }

    // ---- frames
    bool Draw(TDrawItem& item) override;
    bool IsReady() override;
    bool IsDrawingForEffect() override { return drawing_for_effect_; }
    // The engine's window check.
    bool IsWindowActive();
    // Starts and ends a frame explicitly (Draw does both for a top-level item).
    bool BeginFrame();
    bool EndFrame();

    // ---- view state
    void SetViewport(const TRect& rect) override;
    void SetScale(float x, float y) override;
    // The shown rectangle of the slide (empty: (0, 0) and the view size), the view size
    // (empty: the target's), whether the viewport goes back to the whole target, and the eye
    // (z = 0 keeps the default).
    void SetView(const TRectF& rect, float width, float height, bool reset_viewport, const TVec3& eye = {});
    // A viewport of this size centred in the target (0 x 0 switches the mode off).
    void SetCentredSize(int32_t width, int32_t height);
    // Slide pixels per target pixel along x (1 when no view is set); post amounts scale by it.
    double ZoomFactor() const;
    const TRect& TargetRect() const { return target_; }
    // The viewport in use: the one set, else the whole target.
    TRect EffectiveViewport() const;

    // ---- clearing (target pixels for rectangles)
    void Clear(uint32_t argb, float depth = 1.0f) override;
    void ClearRect(uint32_t argb, const TRect& rect) override;
    // The window area outside the slide rectangle grown by one pixel on each side, filled with
    // the background colour made opaque (up to four rectangles).
    void DrawBackgroundBars(const TRect& slide_rect, uint32_t rgb) override;

    // ---- drawing
    void DrawImage(TImage& image, const TVec3& position, const TImageDrawParams& params, const TVec3& axis_x,
                   const TVec3& axis_y) override;
    void PrepareImage(TImage& image, const TImageDrawParams& params) override;
    void ReleaseImage(TImage& image) override;
    void DrawBox(const TVec3& position, const TVec3& axis_x, const TVec3& axis_y,
                 const TBoxDrawParams& params) override;
    void DrawBorder(const TVec3& position, const TVec3& axis_x, const TVec3& axis_y, float width,
                    const TBoxDrawParams& params) override;
    void DrawColourQuad(const TColorVertex* corners, int count, double opacity) override;
    TGradeTableHandle CreateGradeTable(const TGradeTable& table) override;
    TRef<TVideoFrame> CreateVideoFrame(int width, int height, TVideoFrame::Kind kind) override;
    void DrawVideoFrame(TVideoFrame& frame, const TVec3& position, const TVec3& axis_x, const TVec3& axis_y,
                        const TVideoDrawParams& params) override;
    void DrawMasked(TDrawItem& content, TDrawItem& mask, double opacity, TImage* pattern) override;
    // Whether masked drawing keeps its passes to the area the mask draws (on by default);
    // off, every pass covers the whole target. The picture is the same either way.
    void SetLimitedMasks(bool on) { limited_masks_ = on; }
    // The same for blurred drawing: its passes keep to what the item draws and as far as
    // the blur spreads (on by default).
    void SetLimitedBlur(bool on) { limited_blur_ = on; }
    // The two slides of a change with the effect of the parameters (its filter made on the
    // first frame and kept in them); without a transition only the old item.
    void DrawTransition(TDrawItem* old_item, TDrawItem* new_item, TTransitionParams& params);
    // The change as the root item hands it over. A transition filter of the effects
    // (TKvlFilter) draws through the effect renderer: outside 0 ... duration the new slide
    // alone; otherwise the old slide plainly and the new one through the draw filter, or
    // with a reversed filter the new one plainly and the old one through it, or for a push
    // the old slide pushed out before the new one. Other filters draw themselves.
    void DrawTransition(TDrawItem& old_item, TDrawItem& new_item, TTransitionFilter* filter,
                        const TTransitionFrame& frame) override;
    // The effect renderer (made on the first transition; null before).
    TCustomD3DEffecter* Effecter() const { return effecter_.get(); }

    // ---- post passes
    // Drawing goes into a full-size target until EndPostPass.
    void BeginPostPass() override;
    // The unsharp pass of that amount (x / 100 reaches the program) back onto the target
    // drawn before.
    void EndPostPass(double amount) override;
    bool InPostPass() const { return bool(post_target_); }
    // Draws the item softened: blurred at half size and mixed with the sharp image by the
    // strength (1 and more: fully blurred, with one more blur pass).
    void DrawBlurred(TDrawItem& item, double strength) override;

    // ---- capture
    // While on, frames are not presented and EndFrame keeps a copy of the picture.
    void SetCaptureMode(bool on) { capture_ = on; }
    bool CaptureMode() const { return capture_; }
    // The next frame is presented as usual and a copy of it kept as well.
    void KeepNextFrame() { keep_next_ = true; }
    // The picture of the last frame drawn in capture mode or kept (BGRA32, target size).
    const TPixelBuffer& CapturedPixels() const { return captured_; }
    // Reads the current target now (inside a frame).
    bool ReadPixels(TPixelBuffer& out);
    // Frames read back without waiting for the device: with a queue (1 to
    // T3DSurface::kReadSlots frames) each frame drawn in capture mode starts its read-back
    // and returns, so that the next frame can be drawn while the device finishes it; the
    // frames are taken, oldest first, by TakeQueuedCapture. Should a frame be drawn with
    // the queue full, the oldest one goes to CapturedPixels instead. 0 (the default):
    // every frame is read into CapturedPixels before the frame ends.
    void SetCaptureQueue(int frames);
    // Waits for the oldest frame queued and writes it into out, as CapturedPixels holds it
    // (target size and format; out is used as it is when it has both). False when none is
    // queued or it could not be read.
    bool TakeQueuedCapture(TPixelBuffer& out);
    size_t QueuedCaptures() const { return queued_.size(); }
    // Graded pictures drawn from a graded copy of their texture, made once the picture was
    // drawn with the same grading twice in a row (on by default); off, every graded pixel is
    // looked up in the tables each frame. The picture is the same either way.
    void SetGradedCopies(bool on);
    // Graded copies held now, and made since the drawer began.
    size_t GradedCopyCount() const;
    uint64_t GradedCopiesMade() const { return graded_copies_made_; }
    // Prepared pictures whose textures are still being written in slices.
    size_t PreparingCount() const { return preparing_.size() + to_prepare_.size(); }

    // ---- the view mapping (slide pixels to target pixels)
    TVec3 MapPoint(const TVec3& p) const;
    TVec3 MapVector(const TVec3& v) const;

    // ---- for the drawer's own parts
    TShader* ShaderByName(const char* name) const;
    // Binds a program on top of the stack (flushing first); false when it cannot run.
    bool PushShader(TShader* shader);
    // Unbinds the top program and binds the one beneath (or none).
    void PopShader();
    void ForgetVideoFrame(T3DYUV* frame);
    // Whether the adapter runs pixel programs at all.
    bool ShadersAvailable();

protected:
    void Dispose() override;

private:
    bool DrawTopLevel(TDrawItem& item);
    bool OnFrameThread() const { return has_frame_thread_ && std::this_thread::get_id() == frame_thread_; }
    void ServiceTextureRequests();
    void QueuePreparation(TMultiTexture* set);
    // Writes prepared pictures while this frame's share lasts.
    void AdvancePreparations();
    bool DrawPlain(TDrawItem& item);
    void UpdateFrameGeometry();
    void ApplyCentredSize();
    void DrawTargetQuad(TCustomTexture* const* textures, int count, const TRectF* src, uint32_t color);
    void DrawTextureImage(TCustomTexture& texture, const TVec3& origin, const TVec3& ax, const TVec3& ay,
                          const TImageDrawParams& params, uint32_t color);
    bool BindGrading(const TImageDrawParams& params);
    void UnbindGrading();
    // The tables and blend amount the grading of a draw reads.
    void ResolveGrading(const TImageDrawParams& params, TCustomColorGradeTexture*& a,
                        TCustomColorGradeTexture*& b, float& t);
    // The graded copy of a picture's level to draw instead of grading it (straight colour
    // modulation only), or nothing: then it is graded while drawn.
    TRenderTargetTexture* GradedCopy(TMultiTexture& set, const TImageDrawParams& params, uint32_t color);
    // Drops the graded copies of tile sets the texture cache no longer holds.
    void PruneGradedCopies();
    // Tiles the pattern over the target, or over the tiles that reach the area (pixels).
    void DrawPattern(TImage& pattern, const TRect* area = nullptr);
    // Clears the target, tiles the pattern (if any) and draws the item into it, counted as a
    // pass of its kind; false when the target cannot be drawn into.
    // With an area, only that rectangle of the target is cleared and drawn.
    bool DrawIntoTarget(TRenderTargetTexture* target, uint32_t clear, TImage* pattern, TDrawItem& item,
                        int& pass_counter, const TRect* area = nullptr);
    // The pixels of a pass target that the mask item draws (measured, not drawn).
    TRect MaskArea(TRenderTargetTexture* target, TDrawItem& mask);
    TCustomColorGradeTexture* IdentityTable(TColorGradeMode mode);
    // Drops the own tables when the colour state changed since they were made.
    void FollowColorState();
    TCustomColorGradeTexture* VideoTable();
    // region: the half-size target's pixels to write (all of them for none).
    void BlurPass(TRenderTargetTexture* from, TRenderTargetTexture* to, bool horizontal, double e,
                  const TRect* region = nullptr);

    TRef<T3DScreen> screen_;
    TRef<TRenderTargetManager> full_pool_, half_pool_;
    std::unique_ptr<TTextureManager> textures_;
    std::vector<TRef<TShader>> shaders_;
    std::vector<TShader*> shader_stack_;
    std::vector<T3DYUV*> video_frames_;
    TRef<TCustomColorGradeTexture> identity_volume_, identity_strip_, video_table_;
    uint64_t color_generation_ = 0;  // of the colour state the own tables were made for

    // View state.
    float scale_x_ = 0, scale_y_ = 0;
    TRectF view_rect_;
    float view_width_ = 0, view_height_ = 0;
    TRect target_;
    TRect viewport_;
    int32_t centred_w_ = 0, centred_h_ = 0;
    int nesting_ = 0;

    // Picture textures asked for or given up on another thread: they are made and freed on
    // the drawing thread at the start of its next frame (the device's context lives there).
    std::thread::id frame_thread_;
    bool has_frame_thread_ = false;
    std::vector<TRef<TMultiTexture>> to_prepare_, to_free_;
    // Prepared pictures whose textures are written in slices, a bounded amount at the start
    // of each frame; drawing one before it is complete finishes it (or draws a coarser
    // level of the picture that is complete).
    std::vector<TRef<TMultiTexture>> preparing_;
    int64_t upload_budget_ = 0;  // texels still to write in this frame's share

    // Graded copies, one per tile set, with the grading they were made for; the least
    // recently drawn goes first once there are kGradedCopies.
    struct TGradedCopy {
        TRef<TMultiTexture> set;
        TRef<TCustomColorGradeTexture> a, b;
        uint64_t version_a = 0, version_b = 0;
        float t = 0;
        int mode = 0;
        uint64_t last_frame = 0;        // when it was last drawn
        TRef<TGradedCopyTexture> copy;  // made on the second draw in a row
    };
    static constexpr size_t kGradedCopies = 4;
    std::vector<TGradedCopy> graded_copies_;
    bool graded_copies_on_ = true;
    uint64_t graded_copies_made_ = 0;
    uint64_t frame_serial_ = 0;

    // The frame of a change through its draw filter.
    void DrawThroughFilter(TDrawItem& old_item, TDrawItem& new_item, TDrawFilter& filter);
    // The frame of a slide-based change: both slides as pictures of its content slide.
    void DrawSlideBased(TDrawItem& old_item, TDrawItem& new_item, TDrawFilter& filter);

    TRef<TCustomD3DEffecter> effecter_;
    TRenderTargetLease post_target_;
    int content_passes_ = 0, mask_passes_ = 0;
    bool drawing_for_effect_ = false;
    bool limited_masks_ = true;
    bool limited_blur_ = true;
    bool capture_ = false;
    bool keep_next_ = false;
    TPixelBuffer captured_;
    // Read-backs under way, oldest first: the surface read and its slot (-1: the read did
    // not start).
    struct TQueuedRead {
        TRef<T3DSurface> surface;
        int slot = -1;
    };
    std::deque<TQueuedRead> queued_;
    int capture_queue_ = 0;
    int next_slot_ = 0;
    std::recursive_mutex lock_;
};

}  // namespace kv
