// T3DDrawer: binding, the frame protocol, the view state, clears and capture.

#include "render/drawer.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "color/color_profile.h"
#include "foundation/log.h"
#include "render/device_factory.h"
#include "render/effecter.h"
#include "render/vertex_buffer.h"
#include "render/yuv_frame.h"

namespace kv {

namespace {

// Whole frames of every drawer of the process (the window drawer, printing, the navigation
// bar's own drawing) are drawn one at a time.
std::recursive_mutex& DrawingLock() {
    // A function-local static, so the mutex is built on first use; it is recursive, so a thread
    // that already holds it can take it again without deadlocking.
    static std::recursive_mutex lock;
    return lock;
}

// Post amounts below this magnitude are drawn plainly; because Draw tests with >=, a NaN amount
// also takes the plain path.
constexpr double kLeastPostAmount = 0.00001;

// Picture texels written at the start of a frame for pictures prepared ahead (about 2 MB):
// a 12-megapixel level is ready in a dozen frames, and no frame waits long for any.
constexpr int64_t kUploadPixelsPerFrame = int64_t(1) << 19;

}  // namespace

// The pools and the texture manager are built after screen_ because it is declared first, so
// textures_ receives a valid screen pointer.
T3DDrawer::T3DDrawer(T3DEngine* engine)
    : screen_(MakeRef<T3DScreen>(engine)),
      full_pool_(MakeRef<TRenderTargetManager>(true)),
      half_pool_(MakeRef<TRenderTargetManager>(true)),
      textures_(std::make_unique<TTextureManager>(screen_.get())) {}

void T3DDrawer::Dispose() {
    {
        std::lock_guard guard(lock_);
        // Iterates over a copy so that video_frames_ may change during the DrawerGone calls
        // (ForgetVideoFrame erases from it) without breaking the loop.
        for (T3DYUV* f : std::vector<T3DYUV*>(video_frames_)) f->DrawerGone();
        video_frames_.clear();
        to_prepare_.clear();
        to_free_.clear();
        preparing_.clear();
        graded_copies_.clear();
        post_target_.Release();
        effecter_.reset();
        shader_stack_.clear();
        shaders_.clear();
        identity_volume_.reset();
        identity_strip_.reset();
        video_table_.reset();
        // Everything made against the screen is released before screen_, which goes last; the base
        // Dispose runs only after the lock is released.
        if (textures_) textures_->Clear();
        full_pool_.reset();
        half_pool_.reset();
        screen_.reset();
    }
    TRefObject::Dispose();
}

void T3DDrawer::Attach(TDrawDevice* device) {
    std::lock_guard guard(lock_);
    // A null device is ignored; the pixel programs are made only on the first Attach with shaders_
    // empty, and later calls only rebind the device.
    if (!device) return;
    screen_->SetDrawDevice(device);
    if (shaders_.empty())
        for (const char* name : kPixelShaderNames) shaders_.push_back(MakeRef<TShader>(screen_.get(), name));
}

void T3DDrawer::Close() {
    std::lock_guard guard(lock_);
    LogMessage("T3DDrawer.Close");
    screen_->DropRenderer();
}

bool T3DDrawer::IsReady() {
    // False after Dispose, when screen_ has been reset.
    return screen_ && screen_->IsReady();
}

bool T3DDrawer::IsWindowActive() {
    T3DEngine* engine = screen_ ? screen_->Engine() : nullptr;
    return engine && engine->CheckDevice();
}

bool T3DDrawer::ShadersAvailable() {
    T3DEngine* engine = screen_ ? screen_->Engine() : nullptr;
    return engine && engine->GetShaderLevel(0) > 0;
}

// ---- frames

void T3DDrawer::UpdateFrameGeometry() {
    const TRect& r = screen_->ScreenTargetRect();
    TRect target{0, 0, r.Width(), r.Height()};
    target_ = target;
    full_pool_->SetSize(target.Width(), target.Height());
    // The half pool gets integer halves, so a 1921 x 1081 target gives 960 x 540.
    half_pool_->SetSize(target.Width() / 2, target.Height() / 2);
    if (effecter_) effecter_->SetTargetRect(target);
    // The centred viewport is recomputed from the new target size every frame, so a resized window
    // keeps it centred.
    if (centred_w_ > 0 && centred_h_ > 0) ApplyCentredSize();
}

bool T3DDrawer::BeginFrame() {
    std::lock_guard guard(lock_);
    // The frame thread is recorded before BeginScene and stays recorded even if the scene fails to
    // start.
    frame_thread_ = std::this_thread::get_id();
    has_frame_thread_ = true;
    // A failed BeginScene leaves frame_serial_, the geometry and the texture requests untouched;
    // DrawTopLevel then skips both the item and EndFrame.
    if (!screen_->BeginScene()) return false;
    ++frame_serial_;
    UpdateFrameGeometry();
    ServiceTextureRequests();
    return true;
}

void T3DDrawer::ServiceTextureRequests() {
    PruneGradedCopies();
    // to_prepare_ is swapped out so that it ends up empty; QueuePreparation skips complete sets
    // and sets already queued.
    to_free_.clear();
    std::vector<TRef<TMultiTexture>> list;
    list.swap(to_prepare_);
    for (const TRef<TMultiTexture>& set : list) QueuePreparation(set.get());
    // Each frame gets a fresh budget of 2^19 = 524,288 texels, which at 4 bytes each is 2 MB.
    upload_budget_ = kUploadPixelsPerFrame;
    AdvancePreparations();
}

void T3DDrawer::AdvancePreparations() {
    // A bounded share of the uploads each frame, the oldest request first.
    size_t done = 0;
    while (done < preparing_.size() && upload_budget_ > 0 && preparing_[done]->PrepareSlice(upload_budget_)) ++done;
    // The sets whose PrepareSlice returned true form a prefix and are removed together; the loop
    // stops at the first false result or when the budget runs out, so later sets wait. Any
    // remaining set that is already Complete is removed as well.
    preparing_.erase(preparing_.begin(), preparing_.begin() + ptrdiff_t(done));
    std::erase_if(preparing_, [](const TRef<TMultiTexture>& set) { return set->Complete(); });
}

void T3DDrawer::QueuePreparation(TMultiTexture* set) {
    // Null and complete sets are ignored, and the linear scan keeps each set in the queue only
    // once.
    if (!set || set->Complete()) return;
    for (const TRef<TMultiTexture>& s : preparing_)
        if (s.get() == set) return;
    preparing_.push_back(TRef<TMultiTexture>::Share(set));
}

bool T3DDrawer::EndFrame() {
    if (capture_ && capture_queue_ > 0) {
        // A full queue first hands its oldest read to captured_; then this frame's read is queued
        // even if it never starts (slot -1), and TakeQueuedCapture pops such an entry and returns
        // false.
        if (int(queued_.size()) >= capture_queue_) TakeQueuedCapture(captured_);
        TQueuedRead read;
        if (IsReady()) {
            screen_->Flush();
            T3DRenderer* renderer = screen_->Renderer();
            read.surface = TRef<T3DSurface>::Share(renderer->GetRenderTarget());
            if (read.surface && renderer->StartReadPixels(read.surface.get(), next_slot_)) read.slot = next_slot_;
            // The slot advances even when the read did not start, cycling through the slots, e.g.
            // 0, 1, 2, 0 with three.
            next_slot_ = (next_slot_ + 1) % T3DSurface::kReadSlots;
        }
        queued_.push_back(std::move(read));
    } else if (capture_ || keep_next_) {
        // Without a queue, the frame is read synchronously into a freshly emptied captured_.
        captured_ = {};
        ReadPixels(captured_);
    }
    keep_next_ = false;
    if (effecter_) effecter_->FrameDone();
    // keep_next_ is reset every frame; in capture mode EndScene gets false, so the frame is not
    // presented.
    return screen_->EndScene(!capture_);
}

bool T3DDrawer::DrawPlain(TDrawItem& item) {
    // Inside a frame (nesting_ > 0) the item is drawn directly with no new frame; nesting_ is
    // restored on a throw, and this path never calls AfterDraw.
    if (nesting_ > 0) {
        if (!IsReady()) return false;
        ++nesting_;
        try {
            item.Draw(*this);
        } catch (...) {
            --nesting_;
            throw;
        }
        --nesting_;
        return true;
    }
    return DrawTopLevel(item);
}

bool T3DDrawer::DrawTopLevel(TDrawItem& item) {
    // The process-wide lock is always taken before lock_, in the same order for every top-level
    // frame.
    std::lock_guard guard(DrawingLock());
    // Other threads' texture requests wait for the frame.
    std::lock_guard own(lock_);
    bool result = false;
    ++nesting_;
    try {
        if (BeginFrame()) {
            item.Draw(*this);
            result = EndFrame();
        }
    } catch (...) {
        --nesting_;
        // The scene is closed (not shown) so that the next frame starts cleanly.
        if (IsReady()) screen_->EndScene(false);
        item.AfterDraw(*this);
        throw;
    }
    // AfterDraw runs on both the normal and the throwing path, after nesting_ is back to its
    // earlier value.
    --nesting_;
    item.AfterDraw(*this);
    return result;
}

namespace {

// Runs the item between BeginPostPass and EndPostPass; both halves run inside the frame.
class TPostPassItem : public TDrawItem {
public:
    TPostPassItem(T3DDrawer& drawer, TDrawItem& item, double amount, bool blur)
        : drawer_(drawer), item_(item), amount_(amount), blur_(blur) {}
    void Draw(TDeviceDrawer&) override {
        if (blur_) {
            drawer_.DrawBlurred(item_, amount_);
            return;
        }
        drawer_.BeginPostPass();
        try {
            item_.Draw(drawer_);
        } catch (...) {
            // On a throw the post pass is still ended, with amount 0, before the exception is
            // rethrown.
            drawer_.EndPostPass(0);
            throw;
        }
        drawer_.EndPostPass(amount_);
    }
    void AfterDraw(TDeviceDrawer& d) override { item_.AfterDraw(d); }

private:
    T3DDrawer& drawer_;
    TDrawItem& item_;
    double amount_;
    bool blur_;
};

}  // namespace

bool T3DDrawer::Draw(TDrawItem& item) {
    const double a = item.GetPostAmount();
    // While a post pass is open, or when the amount is too small, the item is drawn plainly.
    // Otherwise a negative amount becomes an unsharp pass of -a/100 times the zoom, and a positive
    // one a blur of a/1000 times the zoom: a = -50 at zoom 2 gives 1.0, and a = 500 at zoom 1
    // gives 0.5.
    if (InPostPass() || !(std::fabs(a) >= kLeastPostAmount)) return DrawPlain(item);
    const double z = ZoomFactor();
    auto pass = a < 0 ? MakeRef<TPostPassItem>(*this, item, -a / 100 * z, false)
                      : MakeRef<TPostPassItem>(*this, item, a / 1000 * z, true);
    // The wrapper goes through DrawPlain, so a top-level call still opens its own frame, and the
    // item's AfterDraw is reached through the wrapper.
    return DrawPlain(*pass);
}

// ---- view state

void T3DDrawer::SetViewport(const TRect& rect) {
    viewport_ = rect;
}

void T3DDrawer::SetScale(float x, float y) {
    scale_x_ = x;
    scale_y_ = y;
}

void T3DDrawer::SetView(const TRectF& rect, float width, float height, bool reset_viewport,
                        const TVec3& eye) {
    view_rect_ = rect;
    view_width_ = width;
    view_height_ = height;
    // An empty viewport_ makes EffectiveViewport fall back to the whole target.
    if (reset_viewport) viewport_ = {};
    // An eye with z = 0 leaves the screen's current eye in place.
    if (eye.z != 0) screen_->SetEye(eye);
}

void T3DDrawer::SetCentredSize(int32_t width, int32_t height) {
    // Negative sizes count as 0. A 0 only stops UpdateFrameGeometry from reapplying the centred
    // size; viewport_ itself is left as it is.
    centred_w_ = std::max(width, 0);
    centred_h_ = std::max(height, 0);
    if (centred_w_ > 0 && centred_h_ > 0) ApplyCentredSize();
}

void T3DDrawer::ApplyCentredSize() {
    // Rounded half-differences, halves to even as everywhere else.
    const int32_t l = int32_t(std::nearbyint((target_.Width() - centred_w_) / 2.0));
    const int32_t t = int32_t(std::nearbyint((target_.Height() - centred_h_) / 2.0));
    // For example, a 1921-wide target with 1280 centred gives 641 / 2 = 320.5, which rounds to 320
    // under the default rounding mode, so x spans 320 .. 1600.
    viewport_ = {l, t, l + centred_w_, t + centred_h_};
}

TRect T3DDrawer::EffectiveViewport() const {
    return viewport_.IsEmpty() ? target_ : viewport_;
}

namespace {

struct TViewMap {
    double kx = 1, ky = 1, ox = 0, oy = 0;
};

}  // namespace

// The view rectangle (slide pixels) onto the viewport (target pixels). Without a view,
// slide pixels are target pixels (the slides place themselves in the window) and the
// viewport only says where the slide area is.
static TViewMap ViewMapOf(const TRectF& view_rect, float vw, float vh, const TRect& viewport, float sx,
                          float sy) {
    TViewMap m;
    TRectF src = view_rect;
    // An empty view rectangle falls back to the view size from the origin; if that or the viewport
    // is empty, the map stays the identity apart from the scale.
    if (src.IsEmpty()) src = {0, 0, vw, vh};
    if (!src.IsEmpty() && !viewport.IsEmpty()) {
        // For example, a 1920-wide view into a viewport 960 wide starting at x = 100 gives kx =
        // 0.5 and ox = 100, so slide x 1920 maps to 1060.
        m.kx = viewport.Width() / double(src.Width());
        m.ky = viewport.Height() / double(src.Height());
        m.ox = viewport.left - src.left * m.kx;
        m.oy = viewport.top - src.top * m.ky;
    }
    // A zero scale component counts as 1; the scale multiplies only the factors, never the
    // offsets.
    if (sx != 0 || sy != 0) {
        m.kx *= sx != 0 ? sx : 1;
        m.ky *= sy != 0 ? sy : 1;
    }
    return m;
}

double T3DDrawer::ZoomFactor() const {
    const TRect vp = EffectiveViewport();
    // A NaN, zero or negative view width also gives 1; a view width of 1920 on a 960-wide viewport
    // gives 2.
    if (!(view_width_ > 0) || vp.Width() <= 0) return 1;
    return view_width_ / double(vp.Width());
}

TVec3 T3DDrawer::MapPoint(const TVec3& p) const {
    TViewMap m = ViewMapOf(view_rect_, view_width_, view_height_, EffectiveViewport(), scale_x_, scale_y_);
    // Depth is scaled by the x factor, and the offsets apply to x and y only.
    return {p.x * m.kx + m.ox, p.y * m.ky + m.oy, p.z * m.kx};
}

TVec3 T3DDrawer::MapVector(const TVec3& v) const {
    TViewMap m = ViewMapOf(view_rect_, view_width_, view_height_, EffectiveViewport(), scale_x_, scale_y_);
    // The same map without the offsets, for directions and lengths.
    return {v.x * m.kx, v.y * m.ky, v.z * m.kx};
}

// ---- clearing

void T3DDrawer::Clear(uint32_t argb, float depth) {
    // Only the test depth < 1 reaches the screen; the depth value itself is not passed on.
    screen_->Clear(argb, depth < 1.0f);
}

void T3DDrawer::ClearRect(uint32_t argb, const TRect& rect) {
    // The rectangle is clipped to the screen's target first, so one lying wholly outside clears
    // nothing.
    TRect r = rect.Intersect(screen_->GetTargetRect());
    if (!r.IsEmpty()) screen_->ClearRect(argb, r);
}

void T3DDrawer::DrawBackgroundBars(const TRect& slide_rect, uint32_t rgb) {
    const TRect& t = target_;
    // The top byte is forced to 0xFF, so the bars are opaque whatever alpha rgb carried.
    const uint32_t c = 0xFF000000u | (rgb & 0xFFFFFFu);
    const TRect s{slide_rect.left - 1, slide_rect.top - 1, slide_rect.right + 1, slide_rect.bottom + 1};
    // The top and bottom bars span the full width, and the side bars cover only the rows between
    // them, clipped to the target, so no pixel is cleared twice; a bar with no area is dropped by
    // ClearRect's empty check.
    const TRect bars[4] = {{t.left, t.top, t.right, s.top},
                           {t.left, s.bottom, t.right, t.bottom},
                           {t.left, std::max(s.top, t.top), s.left, std::min(s.bottom, t.bottom)},
                           {s.right, std::max(s.top, t.top), t.right, std::min(s.bottom, t.bottom)}};
    for (const TRect& b : bars) ClearRect(c, b);
}

// ---- capture

bool T3DDrawer::ReadPixels(TPixelBuffer& out) {
    if (!IsReady()) return false;
    // Flushes pending drawing so the read sees it.
    screen_->Flush();
    return screen_->Renderer()->ReadPixels(nullptr, out);
}

void T3DDrawer::SetCaptureQueue(int frames) {
    std::lock_guard guard(lock_);
    // The size is clamped to 0 .. kReadSlots, and any queued reads beyond it are dropped, oldest
    // first.
    capture_queue_ = std::clamp(frames, 0, T3DSurface::kReadSlots);
    while (int(queued_.size()) > capture_queue_) queued_.pop_front();
}

bool T3DDrawer::TakeQueuedCapture(TPixelBuffer& out) {
    std::lock_guard guard(lock_);
    if (queued_.empty()) return false;
    TQueuedRead read = std::move(queued_.front());
    queued_.pop_front();
    // The entry is popped before the checks, so a read that never started, or one made while the
    // device is not ready, still uses up its queued frame.
    if (read.slot < 0 || !read.surface || !IsReady()) return false;
    const int32_t w = read.surface->Width(), h = read.surface->Height();
    const TSurfaceFormat format = read.surface->GetPixelFormat();
    const int32_t stride = w * BytesPerPixel(format);
    // out is reallocated only when its size, format, stride or buffer length differ from the
    // surface's; a matching buffer is reused as it is.
    if (out.width != w || out.height != h || out.format != format || out.stride != stride ||
        out.data.size() != size_t(stride) * size_t(h))
        out.Allocate(w, h, format);
    return screen_->Renderer()->FinishReadPixels(read.surface.get(), read.slot, out);
}

// ---- programs

TShader* T3DDrawer::ShaderByName(const char* name) const {
    for (const TRef<TShader>& s : shaders_)
        if (s->Name() == std::string_view(name)) return s.get();
    return nullptr;
}

bool T3DDrawer::PushShader(TShader* shader) {
    // A program is pushed only if it binds; a failed call leaves the stack unchanged.
    if (!shader || !IsReady() || !shader->DeviceShader()) return false;
    if (!shader->Bind()) return false;
    shader_stack_.push_back(shader);
    return true;
}

void T3DDrawer::PopShader() {
    // Flushes before unbinding so that drawing already queued is done with the popped program;
    // popping an empty stack only flushes and, when ready, unbinds.
    screen_->Flush();
    if (!shader_stack_.empty()) shader_stack_.pop_back();
    if (!IsReady()) return;
    if (shader_stack_.empty())
        screen_->Renderer()->SetShader(nullptr);
    else
        shader_stack_.back()->Bind();
}

void T3DDrawer::ForgetVideoFrame(T3DYUV* frame) {
    std::erase(video_frames_, frame);
}

void T3DDrawer::FollowColorState() {
    // Another display profile (or management turned on or off): the own tables are made again.
    const uint64_t generation = ColorStateGeneration();
    // When the generation has moved, the volume and video tables are rebuilt lazily on their next
    // use; identity_strip_ is kept because it is never display-converted.
    if (generation == color_generation_) return;
    color_generation_ = generation;
    identity_volume_.reset();
    video_table_.reset();
}

TCustomColorGradeTexture* T3DDrawer::IdentityTable(TColorGradeMode mode) {
    FollowColorState();
    // kGradeVolume uses the volume cache and texture mode 1; any other mode uses the strip cache
    // and mode 2. Each is made at most once per colour state.
    TRef<TCustomColorGradeTexture>& t = mode == kGradeVolume ? identity_volume_ : identity_strip_;
    if (!t) {
        t = MakeRef<TCustomColorGradeTexture>(screen_.get(), mode == kGradeVolume ? 1 : 2);
        if (mode == kGradeVolume) {
            TPixelBuffer converted = DisplayConvertedTable(MakeIdentityVolumeTable(), "sRGB");
            if (!converted.Empty()) t->SetTable(std::move(converted));
        }
    }
    return t.get();
}

TGradeTableHandle T3DDrawer::CreateGradeTable(const TGradeTable& table) {
    const bool volume = table.IsVolume();
    const int width = volume ? kVolumeTableSide : kStripEntries;
    const int rows = volume ? kVolumeTableSide * kVolumeTableSide : 1;
    // A volume table needs width kVolumeTableSide and at least side squared rows, a strip
    // kStripEntries by 1; a wrong width, too few rows or short texel data returns an empty handle.
    if (table.width != width || table.rows < rows || table.texels.size() < size_t(width) * size_t(rows))
        return {};
    TPixelBuffer pixels(width, rows, TSurfaceFormat::BGRA32);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) pixels.SetArgb(x, y, table.texels[size_t(y) * size_t(width) + size_t(x)]);
    TRef<TColorGradeTable> t = MakeRef<TColorGradeTable>(screen_.get(), volume ? 1 : 2);
    // The texture keeps the table and fills every device texture it makes from it.
    t->SetTable(std::move(pixels));
    TGradeTableHandle handle;
    // The raw pointer is taken before the move, so handle.table stays valid while owner takes over
    // the reference.
    handle.table = t.get();
    handle.owner = std::move(t);
    return handle;
}

TCustomColorGradeTexture* T3DDrawer::VideoTable() {
    FollowColorState();
    if (!video_table_) {
        video_table_ = MakeRef<TCustomColorGradeTexture>(screen_.get(), 1);
        TPixelBuffer video = MakeVideoVolumeTable();
        TPixelBuffer converted = DisplayConvertedTable(video, "YUVsRGB");
        // Falls back to the unconverted table when display conversion gives an empty buffer.
        video_table_->SetTable(converted.Empty() ? std::move(video) : std::move(converted));
    }
    return video_table_.get();
}

}  // namespace kv
