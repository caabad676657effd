/*
 * Implements the draw controller over a real render device. Attach makes the T3DDrawer and binds
 * it to the device. Every frame goes through a TFrameItem, which clears the surface to the
 * background colour and draws the root item inside the slide area. The captured pixels come back
 * either as bitmaps (ReadFrame, GrabFrame) or as a frame picture (KeepNextFrame, then
 * TakeKeptFrame). The capture setting given at construction decides whether every frame is kept;
 * GrabFrame forces capture for a single frame. Close unhooks the lost-renderer callback before
 * dropping the drawer, and Dispose then lets go of the device and the engine.
 */
#include "engine/render_device_controller.h"

#include <cstring>

#include "engine/draw_container.h"
#include "image/bitmap.h"
#include "image/bitmap_store.h"
#include "image/pixel_format.h"
#include "render/device_factory.h"
#include "render/renderer.h"

namespace kv {

namespace {

// The whole frame: the surface cleared to the background, then the root item drawn with
// the slide area as the viewport.
class TFrameItem : public TDrawItem {
public:
    TFrameItem(TDrawItem& root, const TRect& slide_rect, uint32_t background)
        : root_(root), rect_(slide_rect), background_(background) {}
    void Draw(TDeviceDrawer& drawer) override {
        // The clear runs under an empty viewport, before the slide area is set for the root. The
        // OR with 0xFF000000 puts full alpha onto the RGB background.
        drawer.SetViewport({});
        drawer.Clear(0xFF000000u | background_);
        drawer.SetViewport(rect_);
        drawer.Draw(root_);
    }
    void AfterDraw(TDeviceDrawer& drawer) override { root_.AfterDraw(drawer); }

private:
    TDrawItem& root_;
    TRect rect_;
    uint32_t background_;
};

// Copies the buffer pixel by pixel into an A8R8G8B8 bitmap, splitting each ARGB value into bytes
// and forcing alpha to 255. For example, 0x80123456 gives the bytes 0x56, 0x34, 0x12 and 255.
// Returns null for an empty buffer.
TRef<TBitmap> ToBitmap(const TPixelBuffer& pixels) {
    if (pixels.Empty()) return nullptr;
    auto bitmap = MakeRef<TDirectBitmap>(pixels.width, pixels.height, PfA8R8G8B8());
    for (int32_t y = 0; y < pixels.height; ++y)
        for (int32_t x = 0; x < pixels.width; ++x) {
            const uint32_t argb = pixels.Argb(x, y);
            bitmap->SetPixel(x, y, TBgra8{uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), 255});
        }
    return bitmap;
}

}  // namespace

TDeviceDrawController::TDeviceDrawController(TRef<T3DEngine> engine, TRef<TDrawDevice> device, bool capture)
    : engine_(std::move(engine)), device_(std::move(device)), capture_(capture) {}

bool TDeviceDrawController::Attach() {
    if (!device_) return false;
    drawer_ = MakeRef<T3DDrawer>(engine_.get());
    drawer_->Attach(device_.get());
    drawer_->SetCaptureMode(capture_);
    // The callback captures this, which is why Close clears it before the drawer is closed.
    if (T3DScreen* screen = drawer_->Screen()) screen->OnRendererLost = [this] { DeviceLost(); };
    return true;
}

void TDeviceDrawController::ClientSize(int32_t& width, int32_t& height) {
    width = device_ ? device_->Rect().Width() : 0;
    height = device_ ? device_->Rect().Height() : 0;
}

bool TDeviceDrawController::SizeChanged() {
    if (!drawer_ || !drawer_->Screen() || !device_) return false;
    const TRect& target = drawer_->Screen()->ScreenTargetRect();
    const TRect& rect = device_->Rect();
    // When both rects are empty the size counts as unchanged; otherwise only width and height are
    // compared, never the position.
    if (target.IsEmpty() && rect.IsEmpty()) return false;
    return target.Width() != rect.Width() || target.Height() != rect.Height();
}

bool TDeviceDrawController::Frame(TDrawItem& root, const TRect& slide_rect, uint32_t background) {
    if (!drawer_) return false;
    auto frame = MakeRef<TFrameItem>(root, slide_rect, background);
    return drawer_->Draw(*frame);
}

bool TDeviceDrawController::DrawFrame(TDrawItem& root, const TRect& slide_rect, uint32_t background) {
    return Frame(root, slide_rect, background);
}

TRef<TImage> TDeviceDrawController::GrabFrame(TDrawItem& root, const TRect& slide_rect, uint32_t background) {
    if (!drawer_) return nullptr;
    // Capture is switched on for this one frame and restored on both the normal and the throwing
    // path, so the controller's own capture setting holds for later frames.
    const bool was = drawer_->CaptureMode();
    drawer_->SetCaptureMode(true);
    bool drawn = false;
    try {
        drawn = Frame(root, slide_rect, background);
    } catch (...) {
        drawer_->SetCaptureMode(was);
        throw;
    }
    drawer_->SetCaptureMode(was);
    if (!drawn) return nullptr;
    TRef<TBitmap> bitmap = ToBitmap(drawer_->CapturedPixels());
    if (!bitmap) return nullptr;
    return MakeRef<TImage>(MakeRef<TSysBitmapStore>(bitmap), "grabbed frame");
}

TRef<TBitmap> TDeviceDrawController::ReadFrame() {
    if (!drawer_ || !capture_) return nullptr;
    return ToBitmap(drawer_->CapturedPixels());
}

void TDeviceDrawController::KeepNextFrame() {
    if (drawer_) drawer_->KeepNextFrame();
    // Set only when a drawer exists, so TakeKeptFrame without a drawer returns null.
    keeping_ = drawer_ != nullptr;
}

TRef<TFramePicture> TDeviceDrawController::TakeKeptFrame() {
    if (!keeping_ || !drawer_) return nullptr;
    // The mark is cleared before the pixels are checked, so each KeepNextFrame is answered once,
    // even when nothing was captured.
    keeping_ = false;
    if (drawer_->CapturedPixels().Empty()) return nullptr;
    auto picture = MakeRef<TFramePicture>();
    picture->pixels = drawer_->CapturedPixels();
    return picture;
}

void TDeviceDrawController::DeclareDeviceLost() {
    if (drawer_ && drawer_->Screen() && drawer_->Screen()->Renderer()) drawer_->Screen()->Renderer()->DeclareDeviceLost();
}

void TDeviceDrawController::Close() {
    if (!drawer_) return;
    if (T3DScreen* screen = drawer_->Screen()) screen->OnRendererLost = nullptr;
    drawer_->Close();
    drawer_.reset();
    // The device's context stays with the device; the thread that drew lets go of it.
    if (engine_) engine_->ReleaseThreadContext();
}

void TDeviceDrawController::Dispose() {
    // Close runs first, so the drawer and the drawing thread's context are released before the
    // device and engine references are dropped.
    Close();
    device_.reset();
    engine_.reset();
    TKvlDrawController::Dispose();
}

}  // namespace kv
