/*
 * Binds a draw device to a renderer from the engine and rebuilds that renderer whenever BeginScene
 * sees that the window, its rectangle or its full-screen state has changed, or that the renderer
 * is lost. Each frame runs BeginScene, then drawing through the batcher, then EndScene. Viewport,
 * render-target, scissor and camera calls each flush the batcher before they change renderer
 * state. The render-target stack, the spare textures and the renderer pointer are changed under
 * the device lock. Registered resources are told when device objects must go, when the screen
 * becomes ready and when it is disposed.
 */
#include "render/screen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/assertion.h"
#include "foundation/log.h"
#include "render/draw_device.h"
#include "render/monitors.h"
#include "render/vertex_buffer.h"

namespace kv {

namespace {
constexpr const char* kSource = "VxLib\\3DBasics\\Screen3D";
// Near and far planes of the projection built in SetCamera; depth 0 on the slide sits at distance
// 1, between them.
constexpr double kNear = 0.01, kFar = 1000000.0;
constexpr double kTiny = 1e-6;

// Moves a value closer to zero than kTiny out to kTiny and keeps its sign, so it can be used as a
// divisor: 3e-7 becomes 1e-6, -3e-7 becomes -1e-6, and 0 becomes +1e-6.
double AtLeastTiny(double v) {
    return std::fabs(v) < kTiny ? (v < 0 ? -kTiny : kTiny) : v;
}
}  // namespace

void TDeviceKilledMessenger::DrawDeviceGone() {
    // screen_ is null once Dispose has called Forget, so a device that frees its attachments later
    // changes nothing.
    if (screen_) screen_->DeviceKilled();
}

T3DScreen::T3DScreen(T3DEngine* engine) : engine_(engine) {}

T3DEngine* T3DScreen::Engine() const {
    return engine_ ? engine_ : Get3DEngine();
}

int32_t T3DScreen::MaxTextureSide() const {
    T3DEngine* engine = Engine();
    if (!engine) return 0;
    // Both limits are unsigned; the smaller one is clamped to INT32_MAX before the cast so it
    // cannot turn negative.
    const uint32_t side = std::min(engine->GetCaps("maxtexwidth", adapter_), engine->GetCaps("maxtexheight", adapter_));
    return int32_t(std::min<uint32_t>(side, uint32_t(INT32_MAX)));
}

bool T3DScreen::IsReady() const {
    // The renderer's state can change under the device lock, so it is read under that lock.
    TDeviceGuard lock(DeviceLock());
    return renderer_ && renderer_->State() == TDeviceState::Ready;
}

TRect T3DScreen::ComputeTargetRect(const TDrawDevice* device) const {
    if (!device) return {};
    if (device->FullScreen()) {
        // Full screen covers the monitor that the window overlaps most.
        std::vector<TMonitor> monitors = MonitorList().Monitors();
        // Assumes MonitorIndexOf returns a valid index into the list that was just fetched.
        int i = MonitorList().MonitorIndexOf(device->ScreenRect());
        return monitors[size_t(i)].bounds;
    }
    return device->Rect();
}

void T3DScreen::SetDrawDevice(TDrawDevice* device) {
    KV_ASSERT(device != nullptr, "SetDrawDevice: no device", kSource);
    TRect rect = ComputeTargetRect(device);
    // Nothing changed, so the renderer and the device objects stay as they are.
    if (device == draw_device_ && device->FullScreen() == full_screen_ && SameRect(rect, target_rect_))
        return;
    if (device != draw_device_) {
        // One messenger serves the screen for its whole life and is moved from the old device to
        // the new one.
        if (!messenger_) messenger_ = MakeRef<TDeviceKilledMessenger>(this);
        if (draw_device_) draw_device_->Detach(messenger_.get()).reset();
        device->Attach(messenger_.get());
    }
    // Device objects go whenever the device changes or full screen is involved before or after the
    // change, because those objects are tied to the old binding.
    if (device != draw_device_ || full_screen_ || device->FullScreen()) ReleaseDeviceObjects();
    target_rect_ = rect;
    draw_device_ = device;
    full_screen_ = device->FullScreen();
    window_ = device->WindowHandle();
    Init();
}

void T3DScreen::Init() {
    // Dropped first, so every early return below leaves the screen without a renderer and not
    // ready.
    DropRenderer();
    if (!draw_device_) {
        LogMessage("No window to draw");
        return;
    }
    T3DEngine* engine = Engine();
    if (!engine) return;  // no device at all: never ready
    if (!engine->CheckDevice()) {
        LogMessage("Can't init");
        return;
    }
    adapter_ = engine->FindAdapter(draw_device_->ScreenRect());
    TDisplayParams params;
    if (!engine->GetDisplayMode(adapter_, params)) {
        LogMessage("Can't GetDisplayMode");
        return;
    }
    params.adapter = adapter_;
    TRef<T3DRenderer> r = engine->CreateRenderer(draw_device_, params);
    // The callback is cleared in DropRenderer and Dispose before the renderer is released, so it
    // never runs on a renderer the screen has given up.
    if (r) r->OnDeviceLost = [this] { DropRenderer(); };
    renderer_ = std::move(r);
}

void T3DScreen::DropRenderer() {
    TRef<T3DRenderer> old;
    {
        TDeviceGuard lock(DeviceLock());
        stack_.clear();
        // The spares stay: this runs while the device's store tells its objects that it goes
        // (they are lost then, and dropped at the next keep or take).
        old = std::move(renderer_);
        // Cleared before the reset, so releasing the old renderer cannot call back into
        // DropRenderer.
        if (old) old->OnDeviceLost = nullptr;
        old.reset();
    }
    // Makes the next BeginScene that finds the screen ready call ScreenReady on every resource
    // again.
    was_ready_ = false;
    // Fired outside the lock, so a handler may call back into the screen.
    if (OnRendererLost) OnRendererLost();
}

bool T3DScreen::BeginScene() {
    if (draw_device_) {
        TRect rect = ComputeTargetRect(draw_device_);
        bool lost;
        {
            TDeviceGuard lock(DeviceLock());
            // A renderer whose creation failed on the main thread stays lost: build anew.
            lost = renderer_ && renderer_->State() == TDeviceState::Lost;
        }
        if (!renderer_ || lost || !SameRect(rect, target_rect_) || window_ != draw_device_->WindowHandle() ||
            full_screen_ != draw_device_->FullScreen()) {
            LogRect("T3DScreen.BeginScene, R= ", rect.left, rect.top, rect.right, rect.bottom);
            if (full_screen_ || draw_device_->FullScreen()) ReleaseDeviceObjects();
            target_rect_ = rect;
            window_ = draw_device_->WindowHandle();
            full_screen_ = draw_device_->FullScreen();
            Init();
        }
    }
    bool ready = IsReady();
    if (ready && !was_ready_)
        for (TScreenResource* res : std::vector<TScreenResource*>(resources_)) res->ScreenReady();
    was_ready_ = ready;
    if (!ready) return false;

    // A local reference keeps the renderer alive for the rest of the call, even if a callback
    // drops renderer_.
    TRef<T3DRenderer> r = renderer_;
    r->SetCullNone(true);
    Batcher().SceneBegins();
    if (batcher_ && batcher_ != own_batcher_) batcher_->SceneBegins();
    int32_t w = target_rect_.Width(), h = target_rect_.Height();
    inv_width_ = w > 0 ? 1.0 / w : 0;
    inv_height_ = h > 0 ? 1.0 / h : 0;
    // For an 800x600 target the default eye is (400, 300, -600).
    if (!eye_set_) eye_ = {w / 2.0, h / 2.0, -double(h)};
    // An empty stack means this is the first scene since the renderer was made. The current target
    // becomes the base entry and the camera is reset: logical size is the target size divided by
    // the stored scale.
    if (stack_.empty()) {
        stack_.push_back({{0, 0}, TRef<T3DSurface>::Share(r->GetRenderTarget()), false, {}});
        origin_ = {0, 0};
        SetCamera(h / scale_y_, w / scale_x_, h, w, offset_y_, offset_x_);
        SetViewport({0, 0, w, h}, 0, 1);
    }
    logical_ = {0, 0, w, h};
    clip_ = logical_;
    return r->BeginScene();
}

bool T3DScreen::EndScene(bool present) {
    if (!IsReady()) return false;
    Flush();
    TRef<T3DRenderer> r = renderer_;
    bool ok = r->EndScene();
    if (present) {
        TRect whole{0, 0, target_rect_.Width(), target_rect_.Height()};
        // Present is called even when EndScene failed, and the result reports failure if either
        // call failed.
        ok = r->Present(&whole, 1, &whole) && ok;
    }
    return ok;
}

void TDrawnBounds::Add(double x, double y) {
    // A non-finite coordinate cannot be placed, so the whole target counts as drawn.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        whole = true;
        return;
    }
    // The first point sets all four edges; the box only grows after that.
    if (!any) {
        left = right = x;
        top = bottom = y;
        any = true;
        return;
    }
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
}

TRect TDrawnBounds::Pixels(const TRect& limit, int32_t margin) const {
    if (whole) return limit;
    if (!any) return {};
    // Far outside the limit is as good as at its edge (and keeps the numbers in range).
    auto at = [](double v, double lo, double hi) { return int32_t(std::clamp(v, lo, hi)); };
    const double lo = -1e6, hi = 1e6;
    // Edges are floored and ceiled outward. A box from 2.3 to 2.3 becomes pixels 2..3, one pixel
    // wide.
    TRect r{at(std::floor(left), lo, hi) - margin, at(std::floor(top), lo, hi) - margin,
            at(std::ceil(right), lo, hi) + margin, at(std::ceil(bottom), lo, hi) + margin};
    // A box of no extent still touches the pixel it lies in.
    if (r.right == r.left) ++r.right;
    if (r.bottom == r.top) ++r.bottom;
    return r.Intersect(limit);
}

void T3DScreen::SetMeasure(TDrawnBounds* bounds) {
    // Flushes first, so triangles already batched are handled under the measuring mode they were
    // batched in.
    Flush();
    measuring_ = bounds;
}

void T3DScreen::MeasureVertex(const TUniversalVertex& v) {
    if (!measuring_ || !renderer_) return;
    // The transforms are multiplied world, view, projection, the same order the device applies
    // them.
    TMatrix4 m = renderer_->Transform(kTransformWorld) * renderer_->Transform(kTransformView) *
                 renderer_->Transform(kTransformProjection);
    double in[4] = {v.x, v.y, v.z, 1.0}, out[4];
    m.Transform(in, out);
    // Behind the eye (or on its plane) the device clips what it cannot place.
    if (!(out[3] > kTiny)) {
        measuring_->whole = true;
        return;
    }
    const double nx = out[0] / out[3], ny = out[1] / out[3];
    const TRect& vp = renderer_->Viewport();
    // Converts the normalized coordinates to viewport pixels with y flipped. The centre (0, 0) of
    // an 800x600 viewport at the origin lands on (400, 300).
    measuring_->Add(vp.left + (nx + 1) * 0.5 * vp.Width(), vp.top + (1 - ny) * 0.5 * vp.Height());
}

void T3DScreen::SetScissor(const TRect* rect) {
    if (!IsReady()) return;
    Flush();
    TRef<T3DRenderer> r = renderer_;
    if (stack_.empty()) stack_.push_back({{0, 0}, TRef<T3DSurface>::Share(r->GetRenderTarget()), false, {}});
    TRenderTargetWrapper& top = stack_.back();
    // The scissor is stored on the top stack entry so that popping back to a target restores that
    // target's own scissor.
    top.has_scissor = rect != nullptr;
    top.scissor = rect ? *rect : TRect{};
    r->SetScissor(rect);
}

const TRect* T3DScreen::Scissor() const {
    if (stack_.empty() || !stack_.back().has_scissor) return nullptr;
    // The pointer stays valid only until the stack next changes.
    return &stack_.back().scissor;
}

void T3DScreen::Clear(uint32_t color, bool depth_too) {
    if (measuring_) {
        // A full clear reaches every pixel, so the whole target counts as drawn.
        measuring_->whole = true;
        return;
    }
    if (!IsReady()) return;
    Flush();
    // Reaches one pixel past every edge of the target.
    TRect all{-1, -1, target_rect_.Width() + 1, target_rect_.Height() + 1};
    renderer_->Clear(&all, 1, kClearTarget | (depth_too ? kClearDepth : 0), color, 1.0f);
}

void T3DScreen::ClearRect(uint32_t color, const TRect& rect) {
    if (measuring_) {
        if (rect.IsEmpty()) return;
        measuring_->Add(rect.left, rect.top);
        measuring_->Add(rect.right, rect.bottom);
        return;
    }
    if (!IsReady()) return;
    Flush();
    renderer_->Clear(&rect, 1, kClearTarget, color, 0.0f);
}

void T3DScreen::SetViewport(const TRect& rect, float min_z, float max_z) {
    if (!IsReady()) return;
    Flush();
    viewport_ = rect;
    min_z_ = min_z;
    max_z_ = max_z;
    renderer_->SetViewport(rect, min_z, max_z);
}

void T3DScreen::SetClipViewport(const TRect& rect, float min_z, float max_z) {
    // Rejecting an empty rectangle keeps the divisions below away from zero.
    if (!IsReady() || rect.IsEmpty()) return;
    Flush();
    viewport_ = logical_ = clip_ = rect;
    min_z_ = min_z;
    max_z_ = max_z;
    inv_width_ = 1.0 / rect.Width();
    inv_height_ = 1.0 / rect.Height();
    renderer_->SetViewport(rect, min_z, max_z);
    // The stored logical sizes are kept and the target sizes are the logical sizes times the
    // current scale, so the scale and offset stay the same.
    SetCamera(logical_height_, logical_width_, logical_height_ * scale_y_, logical_width_ * scale_x_,
              offset_y_, offset_x_);
}

TRect T3DScreen::GetTargetRect() const {
    T3DSurface* t = renderer_ ? renderer_->GetRenderTarget() : nullptr;
    if (!t) return {0, 0, target_rect_.Width(), target_rect_.Height()};
    return {origin_.x, origin_.y, origin_.x + t->Width(), origin_.y + t->Height()};
}

void T3DScreen::PushRenderTarget(T3DTexture* target, int32_t ox, int32_t oy) {
    if (!target) {
        // A null texture means pop.
        PushRenderTarget(static_cast<T3DSurface*>(nullptr), 0, 0);
        return;
    }
    if (!IsReady()) return;
    T3DSurface* level = target->GetSurface(0);
    if (level) PushRenderTarget(level, ox, oy);
}

void T3DScreen::PushRenderTarget(T3DSurface* target, int32_t ox, int32_t oy) {
    if (!IsReady()) return;
    Flush();
    TRef<T3DRenderer> r = renderer_;
    if (stack_.empty()) stack_.push_back({{0, 0}, TRef<T3DSurface>::Share(r->GetRenderTarget()), false, {}});
    if (target) {
        origin_ = {ox, oy};
        stack_.push_back({origin_, TRef<T3DSurface>::Share(target), false, {}});
        r->SetRenderTarget(target);
    } else {
        // The base entry is never popped.
        if (stack_.size() > 1) stack_.pop_back();
        KV_ASSERT(!stack_.empty(), "PopRenderTarget: empty stack", kSource);
        const TRenderTargetWrapper& top = stack_.back();
        // When the entry is the back buffer, null is passed to the renderer instead of the
        // surface.
        r->SetRenderTarget(top.surface.get() == r->GetBackBuffer() ? nullptr : top.surface.get());
        origin_ = top.origin;
        if (top.has_scissor) r->SetScissor(&top.scissor);
    }
    int32_t w = target_rect_.Width(), h = target_rect_.Height();
    TRect rt = GetTargetRect().Offset(-origin_.x, -origin_.y);
    logical_ = {0, 0, w, h};
    viewport_ = rt;
    renderer_->SetViewport(rt, 0, 1);
    inv_width_ = w > 0 ? 1.0 / w : 0;
    inv_height_ = h > 0 ? 1.0 / h : 0;
    // The logical area is the whole screen, the target is the target's size, and the offset is its
    // origin. Pushing a 256x256 texture at (100, 50) on an 800x600 screen gives SetCamera(600,
    // 800, 256, 256, 50, 100).
    SetCamera(h, w, rt.Height(), rt.Width(), origin_.y, origin_.x);
}

void T3DScreen::SetCamera(double lh, double lw, double th, double tw, double oy, double ox) {
    if (!IsReady() || lh <= 0 || lw <= 0 || th <= 0 || tw <= 0) return;
    Flush();
    TRef<T3DRenderer> r = renderer_;
    TPointF pix = r->GetPixelOffset();
    // The device's texel-to-pixel offset, moved in at every depth (none for a device whose
    // pixel centres already sit at half pixels).
    double tx = -2.0 * pix.x * inv_width_, ty = 2.0 * pix.y * inv_height_;
    TMatrix4 world = TMatrix4::Identity();
    world.m[2][0] = float(tx), world.m[2][1] = float(ty);
    // Row 3 adds 1 to device z, so a slide point at depth 0 has w = 1, and depth z has w = (H + z)
    // / H, which scales it by H / (H + z). The pixel offset sits in both rows 2 and 3, so it is
    // multiplied by w and stays the same after the divide.
    world.m[3][0] = float(tx), world.m[3][1] = float(ty), world.m[3][2] = 1.0f;
    TMatrix4 view = TMatrix4::Identity();
    // The shift is scaled by z + 1 for the same reason. In the push example it is 1 - (256 + 200)
    // / 800 = 0.43. Slide x = 100 maps to device -0.75, becomes -0.32, and times 800 / 256 gives
    // -1, the left edge.
    view.m[2][0] = float(1.0 - (tw + 2 * ox) / lw);
    view.m[2][1] = float((th + 2 * oy) / lh - 1.0);
    TMatrix4 proj;
    double q = kFar / (kFar - kNear);
    proj.m[0][0] = float(lw / tw);
    proj.m[1][1] = float(lh / th);
    // Depth 1 maps to 0 and kFar maps to 1; w takes the value of the shifted z.
    proj.m[2][2] = float(q);
    proj.m[2][3] = 1.0f;
    proj.m[3][2] = float(-kNear * q);
    proj.m[3][3] = 0.0f;
    r->SetTransform(kTransformWorld, world);
    r->SetTransform(kTransformView, view);
    r->SetTransform(kTransformProjection, proj);
    offset_x_ = ox, offset_y_ = oy;
    scale_x_ = tw / lw, scale_y_ = th / lh;
    logical_width_ = lw, logical_height_ = lh;
}

TVec3 T3DScreen::ToDevice(const TVec3& p) const {
    if (logical_.IsEmpty()) return p;
    double w = logical_.Width(), h = logical_.Height();
    // Depth is divided by the height, so on 800x600 the point (400, 300, 600) becomes (0, 0, 1)
    // and is drawn at half size.
    return {(p.x - logical_.left) * 2.0 / w - 1.0, 1.0 - (p.y - logical_.top) * 2.0 / h, p.z / h};
}

TVec3 T3DScreen::ProjectToPlane(const TVec3& p) const {
    const TVec3& e = eye_;
    // Keeps the division finite for a point at the eye's depth.
    double dz = AtLeastTiny(p.z - e.z);
    // Solves eye + s(p - eye) at z = 0. With the eye at (400, 300, -600) and p = (600, 300, 600),
    // x = 400 + (-600)(-200)/1200 = 500.
    double x = e.x + e.z * (e.x - p.x) / dz;
    double y = e.y + e.z * (e.y - p.y) / dz;
    return {x / scale_x_ - offset_x_, y / scale_y_ - offset_y_, 0};
}

TVec3 T3DScreen::UnprojectFromPlane(const TVec3& p, const TVec3& a, const TVec3& b, const TVec3& c) const {
    KV_ASSERT(eye_.z != 0, "UnprojectFromPlane: eye at depth 0", kSource);
    TVec3 t{(p.x + offset_x_) * scale_x_, (p.y + offset_y_) * scale_y_, 0};
    TVec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    // The plane's normal is the cross product of the two edges from a.
    TVec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    TVec3 d{t.x - eye_.x, t.y - eye_.y, t.z - eye_.z};
    // A ray nearly parallel to the plane gives a huge but finite k instead of a division by zero.
    double denom = AtLeastTiny(n.x * d.x + n.y * d.y + n.z * d.z);
    double k = (n.x * (a.x - eye_.x) + n.y * (a.y - eye_.y) + n.z * (a.z - eye_.z)) / denom;
    return {eye_.x + k * d.x, eye_.y + k * d.y, eye_.z + k * d.z};
}

TVec3 T3DScreen::ToTargetPixels(const TVec3& p) const {
    if (!renderer_) return {};
    TVec3 d = ToDevice(p);
    TMatrix4 m = renderer_->Transform(kTransformWorld) * renderer_->Transform(kTransformView) *
                 renderer_->Transform(kTransformProjection);
    double in[4] = {d.x, d.y, d.z, 1.0}, out[4];
    m.Transform(in, out);
    // Unlike MeasureVertex, a point behind the eye is still projected, with w clamped to kTiny.
    double w = AtLeastTiny(out[3]);
    double nx = out[0] / w, ny = out[1] / w, nz = out[2] / w;
    const TRect& vp = renderer_->Viewport();
    return {vp.left + (nx + 1) * 0.5 * vp.Width(), vp.top + (1 - ny) * 0.5 * vp.Height(), nz};
}

TVertexBuffer& T3DScreen::Batcher() {
    // Detach keeps the single counted reference in the raw pointer; Dispose gives it back.
    if (!own_batcher_) own_batcher_ = MakeRef<TVertexBuffer>(this).Detach();
    return *own_batcher_;
}

void T3DScreen::Flush() {
    // Only the screen's own batcher is flushed; batcher_ is not.
    if (own_batcher_) own_batcher_->Flush();
}

void T3DScreen::Register(TScreenResource* resource) {
    // Null and already registered resources are ignored.
    if (resource && std::find(resources_.begin(), resources_.end(), resource) == resources_.end())
        resources_.push_back(resource);
}

void T3DScreen::Unregister(TScreenResource* resource) {
    std::erase(resources_, resource);
    // A resource that is unregistered also stops receiving SceneBegins.
    if (batcher_ == resource) batcher_ = nullptr;
}

namespace {
constexpr size_t kMaxSpareTextures = 4;
constexpr int64_t kMaxSpareBytes = int64_t(128) << 20;

int64_t TextureBytes(const T3DTexture& t) {
    int64_t bytes = 0;
    // Sums every mip level, halving each side down to 1. A 256x256 texture with two levels at 4
    // bytes a pixel comes to 262144 + 65536 = 327680.
    for (int32_t i = 0; i < t.GetLevelCount(); ++i)
        bytes += int64_t(std::max(t.Width() >> i, 1)) * std::max(t.Height() >> i, 1) * BytesPerPixel(t.Format());
    return bytes;
}
}  // namespace

void T3DScreen::KeepSpareTexture(TRef<T3DTexture> texture) {
    TDeviceGuard lock(DeviceLock());
    // Refuses textures while releasing or while keeping is off, and textures from another store,
    // not ready, or used as a render target.
    if (!texture || releasing_ || !keep_spares_ || !renderer_ || texture->Store() != renderer_->Store() ||
        texture->State() != TDeviceState::Ready || texture->IsRenderTarget())
        return;
    // A kept texture no longer reacts to device loss on its own; stale spares are dropped at the
    // next keep or take instead.
    texture->OnDeviceLost = nullptr;
    std::erase_if(spare_textures_, [&](const TRef<T3DTexture>& t) {
        return t->State() != TDeviceState::Ready || t->Store() != renderer_->Store();
    });
    // The newest goes in front.
    spare_textures_.insert(spare_textures_.begin(), std::move(texture));
    // The oldest go first.
    int64_t bytes = 0;
    size_t keep = 0;
    // Keeps the longest front run within both caps. The first texture that does not fit ends the
    // run, so older ones behind it go even if they are small. A new texture larger than the byte
    // cap empties the list, itself included.
    while (keep < spare_textures_.size() && keep < kMaxSpareTextures &&
           bytes + TextureBytes(*spare_textures_[keep]) <= kMaxSpareBytes)
        bytes += TextureBytes(*spare_textures_[keep++]);
    spare_textures_.resize(keep);
}

void T3DScreen::DropSpareTextures() {
    TDeviceGuard lock(DeviceLock());
    spare_textures_.clear();
}

TRef<T3DTexture> T3DScreen::TakeSpareTexture(uint8_t kind, int32_t width, int32_t height, int32_t levels) {
    TDeviceGuard lock(DeviceLock());
    for (auto it = spare_textures_.begin(); it != spare_textures_.end(); ++it) {
        T3DTexture& t = **it;
        if (t.Kind() != kind || t.Width() != width || t.Height() != height || t.GetLevelCount() != levels)
            continue;
        TRef<T3DTexture> out = std::move(*it);
        spare_textures_.erase(it);
        // A stale match is dropped and nothing is returned; the search does not go on to other
        // entries.
        if (!renderer_ || out->Store() != renderer_->Store() || out->State() != TDeviceState::Ready) return {};
        return out;
    }
    return {};
}

void T3DScreen::ReleaseDeviceObjects() {
    {
        TDeviceGuard lock(DeviceLock());
        spare_textures_.clear();
    }
    // What is given up now is not kept.
    releasing_ = true;
    for (TScreenResource* res : std::vector<TScreenResource*>(resources_)) res->ReleaseDeviceObjects();
    releasing_ = false;
}

void T3DScreen::Dispose() {
    if (messenger_) {
        // Forgotten first, so a later callback from the device reaches no screen.
        messenger_->Forget();
        if (draw_device_) draw_device_->Detach(messenger_.get()).reset();
        messenger_.reset();
    }
    {
        TDeviceGuard lock(DeviceLock());
        stack_.clear();
        spare_textures_.clear();
        if (renderer_) renderer_->OnDeviceLost = nullptr;
        renderer_.reset();
    }
    batcher_ = nullptr;
    if (own_batcher_) {
        // Unregistered before ScreenGone so the loop below does not reach it a second time.
        Unregister(own_batcher_);
        own_batcher_->ScreenGone();
        std::exchange(own_batcher_, nullptr)->Release();
    }
    std::vector<TScreenResource*> list;
    // Swapped out first, so an Unregister made inside ScreenGone finds an empty list.
    list.swap(resources_);
    for (TScreenResource* res : list) res->ScreenGone();
    TRefObject::Dispose();
}

}  // namespace kv
