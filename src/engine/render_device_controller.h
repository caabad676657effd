#pragma once
// TDeviceDrawController: the draw controller over a real render device: the slide drawer
// (T3DDrawer) bound to a draw device (a window, or an off-screen surface of a size). The
// drawer is made in Attach, on the engine thread, which keeps the drawing context from then
// on.

#include "engine/draw_controller_base.h"
#include "render/draw_device.h"
#include "render/drawer.h"
#include "render/device_factory.h"

namespace kv {

class TDeviceDrawController : public TKvlDrawController {
public:
    // capture: keep the picture of every frame (ReadFrame); frames are then not presented.
    TDeviceDrawController(TRef<T3DEngine> engine, TRef<TDrawDevice> device, bool capture);

    bool Attach() override;
    TDeviceDrawer* Drawer() override { return drawer_.get(); }
    void ClientSize(int32_t& width, int32_t& height) override;
    bool DrawFrame(TDrawItem& root, const TRect& slide_rect, uint32_t background) override;
    TRef<TImage> GrabFrame(TDrawItem& root, const TRect& slide_rect, uint32_t background) override;
    TRef<TBitmap> ReadFrame() override;
    void KeepNextFrame() override;
    TRef<TFramePicture> TakeKeptFrame() override;
    void Close() override;

    // Tests: the rendering device is lost now (engine thread).
    void DeclareDeviceLost();
    T3DDrawer* Drawer3D() const { return drawer_.get(); }

protected:
    bool IsWindowActive() override { return device_->IsActive(); }
    bool IsScreenReady() override { return drawer_ && drawer_->IsReady(); }
    bool SizeChanged() override;
    void Dispose() override;

private:
    bool Frame(TDrawItem& root, const TRect& slide_rect, uint32_t background);

    TRef<T3DEngine> engine_;
    TRef<TDrawDevice> device_;
    TRef<T3DDrawer> drawer_;
    bool capture_;
    bool keeping_ = false;  // KeepNextFrame asked for the frame being drawn
};

}  // namespace kv
