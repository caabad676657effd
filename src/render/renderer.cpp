/*
 * Carries out the renderer's device calls under the device lock, and most methods follow one
 * pattern. Usable checks the state and the store, the arguments are checked against this
 * renderer's store, a Dev call does the work and Report records its result, and LossCheck runs
 * last. Once the state is Lost, LossCheck detaches the store from its draw device, or tells the
 * store and its objects directly, which runs the lost-device handling. Present adds pacing: it
 * flushes, takes a slot on the shared schedule and sleeps outside the lock unless a trusted
 * waiting swap does the waiting. Several setters only record state for later draws.
 */
#include "render/renderer.h"

#include <chrono>
#include <thread>

#include "foundation/assertion.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "render/draw_device.h"
#include "render/device_factory.h"
#include "render/pacing.h"

namespace kv {

namespace {
constexpr const char* kSource = "VxLib\\3DBasics\\Renderer";
}

// A Pending renderer fails as an invalid call. A missing store, or one without a device, turns the
// renderer Lost with kDxErrOther, and the caller's LossCheck then acts on that.
bool T3DRenderer::Usable() {
    if (state_ == TDeviceState::Pending) return Fail(TDevResult::InvalidCall);
    if (!store_ || !store_->HasDevice()) {
        error_ = kDxErrOther;
        state_ = TDeviceState::Lost;
        return false;
    }
    return true;
}

void T3DRenderer::LossCheck() {
    if (state_ != TDeviceState::Lost || !store_) return;
    // Freeing the store fires our OnDeviceLost, whose owner may drop its reference to us.
    TRef<T3DRenderer> keep = TRef<T3DRenderer>::Share(this);
    TDevStore* store = store_;
    TDrawDevice* device = store->DrawDevice();
    TRef<TRefObject> owned;
    if (device) {
        if (auto* wrapper = device->FindAttachment<TRectangleWrapper>())
            wrapper->avoid_exclusive_once = (engine_ && engine_->CheckDevice()) || !exclusive_;
        // Detach returns what it owned; releasing it below, after the log line, frees the store
        // and so fires OnDeviceLost.
        owned = device->Detach(store);
    }
    LogMessage("T3DRenderer9: DEVICE LOST!");
    if (owned) {
        owned.reset();
    } else {
        // Not attached (its window is going): tell the objects anyway.
        store->RemoveRenderer(this);
        DeviceGone();
    }
}

void T3DRenderer::DeclareDeviceLost() {
    TDeviceGuard lock(DeviceLock());
    if (store_) store_->InjectDeviceLoss();
}

// Only logs the draw device's rectangle, and returns true even when there is no draw device.
bool T3DRenderer::SetPanelBounds() {
    TDeviceGuard lock(DeviceLock());
    if (draw_device_) {
        const TRect& r = draw_device_->Rect();
        LogRect("Set DxPanel bounds: ", r.left, r.top, r.right, r.bottom);
    }
    return true;
}

bool T3DRenderer::BeginScene() {
    TDeviceGuard lock(DeviceLock());
    if (!Usable()) return false;
    if (engine_ && engine_->SupportsExclusive() && T3DEngine::ExclusiveAllowed() && draw_device_) {
        bool active = draw_device_->IsActive();
        if (active && !exclusive_now_ && draw_device_full_screen_) {
            // Full screen and in front again: throw the shared device away so that the
            // drawing context replaces this renderer with an exclusive one.
            exclusive_now_ = true;
            error_ = kDxErrOther;
            state_ = TDeviceState::Lost;
            // Kept alive because releasing the detached store may make the owner drop this
            // renderer.
            TRef<T3DRenderer> keep = TRef<T3DRenderer>::Share(this);
            TRef<TRefObject> owned = draw_device_->Detach(store_);
            owned.reset();
            return false;
        }
        // Tracks whether the device is in front, so the switch above fires once each time a
        // full-screen device comes back to the front.
        exclusive_now_ = active;
    }
    // These calls short-circuit: the target is set only after the scene began, and states are
    // reset only if both succeeded. LossCheck still runs after any failure.
    bool ok = Report(DevBeginScene()) && Report(DevSetRenderTarget(target_.get())) && ResetStates();
    LossCheck();
    return ok;
}

bool T3DRenderer::EndScene() {
    TDeviceGuard lock(DeviceLock());
    bool ok = Usable() && Report(DevEndScene());
    LossCheck();
    return ok;
}

bool T3DRenderer::Present(const TRect* src_rects, int count, const TRect* dst_rects) {
    const double period = DisplayPeriodMs(refresh_rate_);
    const bool paced = PresentPacing();
    bool swap_waits = false;
    if (paced) {
        {
            // What was drawn goes to the device first: a software rasteriser draws it while
            // this thread waits for the frame's slot.
            TDeviceGuard lock(DeviceLock());
            if (Usable()) {
                Report(DevFlush());
                // A swap that waits for the display replaces the sleep, unless the check has seen
                // such swaps return too early several times in a row.
                swap_waits = DevSwapWaits() && swap_check_.Trusted();
            }
            LossCheck();
        }
        // The wait runs outside the device lock: other threads' device work goes on.
        const TPresentSlot slot = TakePresentSlot(double(TickCountMicro()) / 1000.0, period);
        if (!swap_waits && slot.sleep > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(int64_t(slot.sleep * 1000.0)));
    }
    TDeviceGuard lock(DeviceLock());
    bool ok = false;
    if (Usable()) {
        // Exclusive mode, a missing rectangle array or a count of 0 or less presents the whole
        // back buffer.
        bool whole = count <= 0 || !src_rects || !dst_rects || exclusive_;
        ok = Report(DevPresent(whole ? nullptr : src_rects, whole ? nullptr : dst_rects));
        // Only swaps meant to wait feed the check with their end times; the next Present reads
        // Trusted from it.
        if (paced && DevSwapWaits()) swap_check_.Swapped(double(TickCountMicro()) / 1000.0, period);
    }
    LossCheck();
    return ok;
}

bool T3DRenderer::Clear(const TRect* rects, int count, uint32_t flags, uint32_t color, float /*depth*/) {
    TDeviceGuard lock(DeviceLock());
    // Depth is ignored, and rectangles are passed only when the count is positive.
    bool ok = Usable();
    // There is never a depth surface: only the target flag does anything.
    if (ok && (flags & kClearTarget))
        ok = Report(DevClear(count > 0 ? rects : nullptr, count > 0 ? count : 0, color));
    else if (ok)
        ok = Report(TDevResult::Ok);
    LossCheck();
    return ok;
}

bool T3DRenderer::ResetStates() {
    TDeviceGuard lock(DeviceLock());
    bool ok = Usable() && Report(DevResetStates());
    LossCheck();
    return ok;
}

bool T3DRenderer::SetRenderTarget(T3DSurface* target) {
    TDeviceGuard lock(DeviceLock());
    bool ok = Usable();
    // A target must be a render target from this renderer's store; null selects the back buffer.
    if (ok && target && (!target->IsRenderTarget() || target->Store() != store_))
        ok = Fail(TDevResult::InvalidCall);
    if (ok) {
        T3DSurface* t = target ? target : back_buffer_.get();
        ok = Report(DevSetRenderTarget(t));
        if (ok) {
            target_ = TRef<T3DSurface>::Share(t);
            // A successful switch resets the viewport to the whole new target and drops the
            // scissor; for example, a 512x256 target gives the viewport {0, 0, 512, 256}.
            if (t) viewport_ = {0, 0, t->Width(), t->Height()};
            has_scissor_ = false;
        }
    }
    LossCheck();
    return ok;
}

// Records the viewport and depth range without calling the device; an empty rectangle is an
// invalid call.
bool T3DRenderer::SetViewport(const TRect& rect, float min_z, float max_z) {
    TDeviceGuard lock(DeviceLock());
    bool ok = Usable();
    if (ok && rect.IsEmpty()) ok = Fail(TDevResult::InvalidCall);
    if (ok) {
        viewport_ = rect;
        min_z_ = min_z;
        max_z_ = max_z;
        ok = Report(TDevResult::Ok);
    }
    LossCheck();
    return ok;
}

bool T3DRenderer::SetScissor(const TRect* rect) {
    TDeviceGuard lock(DeviceLock());
    bool ok = Usable();
    if (ok) {
        // A null rectangle switches the scissor off and stores an empty rectangle.
        has_scissor_ = rect != nullptr;
        scissor_ = rect ? *rect : TRect{};
        ok = Report(TDevResult::Ok);
    }
    LossCheck();
    return ok;
}

bool T3DRenderer::DrawPrimitives(TBaseTexture* const* textures, int last_index, uint32_t flags,
                                 T3DVertexList* list, int count) {
    // The textures array holds last_index + 1 entries, at most kMaxTextureStages, and both asserts
    // are checked before the lock is taken.
    KV_ASSERT(last_index + 1 == count, "DrawPrimitives: texture count", kSource);
    KV_ASSERT(count <= kMaxTextureStages, "DrawPrimitives: too many textures", kSource);
    TDeviceGuard lock(DeviceLock());
    bool ok = Usable();
    if (ok && (!list || list->Store() != store_)) ok = Fail(TDevResult::InvalidCall);
    TDrawSetup setup;
    if (ok) {
        // Combines the blend mode, flags, textures, target and sampling caps; every texture the
        // setup uses must belong to this store.
        setup = BuildDrawSetup(blend_mode_, flags, textures, count, target_.get(), SamplingCaps());
        for (int i = 0; i < setup.stage_count; ++i)
            if (setup.stages[i].texture && setup.stages[i].texture->Store() != store_)
                ok = Fail(TDevResult::InvalidCall);
    }
    if (ok) ok = Report(DevDraw(setup, *list));
    LossCheck();
    return ok;
}

bool T3DRenderer::SetTexture(int stage, TBaseTexture* texture) {
    TDeviceGuard lock(DeviceLock());
    bool ok = Usable();
    if (ok && (stage < 0 || stage >= kMaxTextureStages || (texture && texture->Store() != store_)))
        ok = Fail(TDevResult::InvalidCall);
    if (ok) ok = Report(DevSetTexture(stage, texture));
    LossCheck();
    return ok;
}

bool T3DRenderer::SetBlendMode(uint8_t mode) {
    // Unknown modes fall back to normal blending. The mode takes effect at the next DrawPrimitives
    // through BuildDrawSetup, without the lock or the device, so this call never fails.
    blend_mode_ = mode <= kBlendSeparateAlpha ? mode : kBlendNormal;
    return true;
}

bool T3DRenderer::SetTransform(uint8_t which, const TMatrix4& matrix) {
    // which indexes transforms_; only values up to kTransformProjection are valid.
    KV_ASSERT(which <= kTransformProjection, "SetTransform: unknown transform", kSource);
    TDeviceGuard lock(DeviceLock());
    bool ok = Usable();
    if (ok) {
        transforms_[which] = matrix;
        ok = Report(TDevResult::Ok);
    }
    LossCheck();
    return ok;
}

bool T3DRenderer::SetCullNone(bool none) {
    TDeviceGuard lock(DeviceLock());
    bool ok = Usable();
    if (ok) {
        cull_none_ = none;
        ok = Report(TDevResult::Ok);
    }
    LossCheck();
    return ok;
}

TRef<T3DTexture> T3DRenderer::CreateTexture(uint8_t kind, int32_t width, bool mipmaps, int32_t height,
                                            int32_t max_levels) {
    KV_ASSERT(kind <= kTex565, "CreateTexture: kind", kSource);
    TDeviceGuard lock(DeviceLock());
    TRef<T3DTexture> tex;
    bool ok = Usable();
    if (ok && (width <= 0 || height <= 0)) ok = Fail(TDevResult::InvalidCall);
    if (ok) {
        int32_t levels = 1;
        bool target = kind == kTexTarget || kind == kTexTargetAlpha;
        if (mipmaps && !target && aniso_supported_)
            for (int32_t s = std::max(width, height); s > 1; s >>= 1) ++levels;
        // For example, a max_levels of 4 cuts those 9 levels to 4.
        if (max_levels > 0) levels = std::min(levels, max_levels);
        TDevResult result = TDevResult::Failed;
        tex = DevCreateTexture(kind, width, height, levels, result);
        // The store keeps track of each created resource; a failed result discards even an object
        // that was returned.
        if (Report(result) && tex)
            store_->AddResource(tex.get());
        else
            tex.reset();
    }
    LossCheck();
    return tex;
}

TRef<TVolumeTexture> T3DRenderer::CreateVolumeTexture(int32_t width, int32_t height, int32_t depth) {
    TDeviceGuard lock(DeviceLock());
    TRef<TVolumeTexture> tex;
    bool ok = Usable();
    if (ok && (width <= 0 || height <= 0 || depth <= 0)) ok = Fail(TDevResult::InvalidCall);
    if (ok) {
        TDevResult result = TDevResult::Failed;
        tex = DevCreateVolumeTexture(width, height, depth, result);
        if (Report(result) && tex)
            store_->AddResource(tex.get());
        else
            tex.reset();
    }
    LossCheck();
    return tex;
}

TRef<T3DVertexList> T3DRenderer::CreateVertexList(int32_t count, uint32_t flags, int tex_sets) {
    TDeviceGuard lock(DeviceLock());
    TRef<T3DVertexList> list;
    bool ok = Usable();
    if (ok && (count <= 0 || count > (1 << 24) || tex_sets < 0 || tex_sets > 8))
        ok = Fail(TDevResult::InvalidCall);
    if (ok) {
        TDevResult result = TDevResult::Failed;
        list = DevCreateVertexList(count, flags, tex_sets, result);
        if (Report(result) && list)
            store_->AddResource(list.get());
        else
            list.reset();
    }
    LossCheck();
    return list;
}

TRef<T3DShader> T3DRenderer::CreateShader(std::string_view code, bool vertex) {
    TDeviceGuard lock(DeviceLock());
    TRef<T3DShader> shader;
    bool ok = Usable();
    if (ok && code.empty()) ok = Fail(TDevResult::InvalidCall);
    if (ok) {
        TDevResult result = TDevResult::Failed;
        shader = DevCreateShader(code, vertex, result);
        if (Report(result) && shader)
            store_->AddResource(shader.get());
        else
            shader.reset();
    }
    LossCheck();
    return shader;
}

// The base renderer has no built-in programs and returns an empty string.
std::string T3DRenderer::BuiltinProgram(std::string_view) const {
    return {};
}

bool T3DRenderer::SetShader(T3DShader* shader) {
    TDeviceGuard lock(DeviceLock());
    bool ok = Usable();
    if (ok && shader && shader->Store() != store_) ok = Fail(TDevResult::InvalidCall);
    if (ok) {
        // Null clears both shader slots; otherwise only the slot of the shader's kind is replaced.
        if (!shader) {
            pixel_shader_.reset();
            vertex_shader_.reset();
        } else if (shader->IsVertexShader()) {
            vertex_shader_ = TRef<T3DShader>::Share(shader);
        } else {
            pixel_shader_ = TRef<T3DShader>::Share(shader);
        }
        ok = Report(TDevResult::Ok);
    }
    LossCheck();
    return ok;
}

bool T3DRenderer::SetShaderConstants(int first, const float* data, bool vertex, int count) {
    TDeviceGuard lock(DeviceLock());
    bool ok = Usable();
    int limit = vertex ? kVertexShaderConstants : kPixelShaderConstants;
    // Each register holds four floats: first 2 with count 3 copies 12 floats into positions 8 to
    // 19 of the bank.
    if (ok && (first < 0 || count < 0 || first + count > limit || (count > 0 && !data)))
        ok = Fail(TDevResult::InvalidCall);
    if (ok) {
        std::vector<float>& regs = vertex ? vs_constants_ : ps_constants_;
        std::copy(data, data + 4 * count, regs.begin() + 4 * first);
        ok = Report(TDevResult::Ok);
    }
    LossCheck();
    return ok;
}

bool T3DRenderer::StretchRect(T3DSurface* src, T3DSurface* dst, int count, const TRect* src_rects,
                              const TRect* dst_rects) {
    TDeviceGuard lock(DeviceLock());
    bool ok = Usable();
    if (ok && (!src || !dst || src->Store() != store_ || dst->Store() != store_ || !dst->IsRenderTarget()))
        ok = Fail(TDevResult::InvalidCall);
    // Each pair of rectangles is checked and stretched in turn, and a null array means the whole
    // surface. The first failure stops the loop, and any pairs before it have already been copied.
    for (int i = 0; ok && i < count; ++i) {
        TRect s = src_rects ? src_rects[i] : TRect{0, 0, src->Width(), src->Height()};
        TRect d = dst_rects ? dst_rects[i] : TRect{0, 0, dst->Width(), dst->Height()};
        // A rectangle lies inside its surface when intersecting it with the surface's bounds
        // leaves it unchanged.
        bool inside = !s.IsEmpty() && !d.IsEmpty() && s.Intersect({0, 0, src->Width(), src->Height()}) == s &&
                      d.Intersect({0, 0, dst->Width(), dst->Height()}) == d;
        ok = inside ? Report(DevStretchRect(*src, *dst, s, d)) : Fail(TDevResult::InvalidCall);
    }
    LossCheck();
    return ok;
}

TRef<T3DSurface> T3DRenderer::ReadBack(T3DSurface* surface) {
    TDeviceGuard lock(DeviceLock());
    TRef<T3DSurface> copy;
    bool ok = Usable();
    if (ok && (!surface || !surface->IsRenderTarget() || surface->Store() != store_))
        ok = Fail(TDevResult::InvalidCall);
    if (ok) {
        // Copies into a new memory surface of the same size and format; a failed copy on a lost
        // surface marks the renderer Lost for LossCheck.
        auto mem = MakeRef<TMemorySurface>(surface->Width(), surface->Height(), surface->GetPixelFormat());
        if (surface->CopyTo(mem->Pixels())) copy = mem;
        ok = Report(copy ? TDevResult::Ok : TDevResult::Failed);
        if (!ok && surface->State() == TDeviceState::Lost) state_ = TDeviceState::Lost;
    }
    LossCheck();
    return copy;
}

// Shared by the three read methods: null means the current target, a failed read on a lost surface
// turns the renderer Lost, and error_ takes the surface's last error.
bool T3DRenderer::ReadTarget(T3DSurface* surface, const std::function<bool(T3DSurface&)>& read) {
    TDeviceGuard lock(DeviceLock());
    if (!surface) surface = target_.get();
    bool ok = Usable();
    if (ok && (!surface || !surface->IsRenderTarget() || surface->Store() != store_))
        ok = Fail(TDevResult::InvalidCall);
    if (ok) {
        ok = read(*surface);
        if (!ok && surface->State() == TDeviceState::Lost) state_ = TDeviceState::Lost;
        error_ = ok ? kDxErrNone : surface->LastError();
    }
    LossCheck();
    return ok;
}

bool T3DRenderer::ReadPixels(T3DSurface* surface, TPixelBuffer& out) {
    return ReadTarget(surface, [&](T3DSurface& s) { return s.CopyTo(out); });
}

// StartReadPixels and FinishReadPixels use the same slot number: a read started into a slot is
// collected from that slot later.
bool T3DRenderer::StartReadPixels(T3DSurface* surface, int slot) {
    return ReadTarget(surface, [&](T3DSurface& s) { return s.StartRead(slot); });
}

bool T3DRenderer::FinishReadPixels(T3DSurface* surface, int slot, TPixelBuffer& out) {
    return ReadTarget(surface, [&](T3DSurface& s) { return s.FinishRead(slot, out); });
}

// Releases the target and both shaders as well, so the renderer holds nothing from the old device.
void T3DRenderer::ForgetDeviceObject() {
    // The back buffer and any target are gone with the device.
    if (back_buffer_) back_buffer_->Orphan();
    back_buffer_.reset();
    target_.reset();
    pixel_shader_.reset();
    vertex_shader_.reset();
}

void T3DRenderer::Dispose() {
    TDeviceGuard lock(DeviceLock());
    // Unlinks the init data from this renderer before dropping it, so nothing that still holds it
    // points to a disposed renderer.
    if (init_data_) init_data_->renderer = nullptr;
    init_data_.reset();
    if (draw_device_full_screen_ && draw_device_) {
        auto* wrapper = draw_device_->FindAttachment<TRectangleWrapper>();
        TRect r = wrapper ? wrapper->saved : draw_device_->Rect();
        LogRect("Dispose FullScreen, R= ", r.left, r.top, r.right, r.bottom);
    }
    target_.reset();
    pixel_shader_.reset();
    vertex_shader_.reset();
    // Whoever still holds the back buffer holds a surface without an image.
    if (back_buffer_) back_buffer_->Orphan();
    back_buffer_.reset();
    // Leaves the store and the draw device so neither keeps a pointer to this renderer; the
    // cleared members make a later Usable see no store.
    if (store_) store_->RemoveRenderer(this);
    store_ = nullptr;
    if (draw_device_) draw_device_->RemoveRenderer(this);
    draw_device_ = nullptr;
    TDeviceObject::Dispose();
}

}  // namespace kv
