#pragma once
// TKvlDrawController: the engine's side of the draw device. It holds the drawer, watches
// the device (lost, refresh wanted, window active, size) and draws whole frames of the
// root item. The device's own kind (the OpenGL one, or the drawer of a test) is a subclass.
// Engine thread only, except RequestRefresh and DeviceLost (any thread).

#include <atomic>
#include <cstdint>

#include "foundation/geometry.h"
#include "image/bitmap.h"
#include "image/image.h"
#include "model/draw_interface.h"
#include "render/pixel_buffer.h"

namespace kv {

class TDrawContainer;

// The picture of one frame as it was drawn.
class TFramePicture : public TRefObject {
public:
    TPixelBuffer pixels;
};

class TKvlDrawController : public TRefObject {
public:
    // Makes the drawer on the calling thread (the engine thread: the drawing context is
    // bound to it) and binds it to the device. False when there is no device.
    virtual bool Attach() = 0;
    // The drawer (null before Attach).
    virtual TDeviceDrawer* Drawer() = 0;
    // The drawing surface's size.
    virtual void ClientSize(int32_t& width, int32_t& height) = 0;

    // TDrawState flags: 8 window active; 4 a refresh was asked for or the size changed; 2 the
    // device was lost since the last ready state; 1 the device is ready (a loss seen then is
    // cleared). The refresh request is cleared by every call.
    uint32_t GetState();

    // One frame of the root item: the whole surface cleared to the background (0x00RRGGBB),
    // the slides drawn in slide_rect. False when nothing was drawn.
    virtual bool DrawFrame(TDrawItem& root, const TRect& slide_rect, uint32_t background) = 0;
    // The same frame not shown but captured; null when it could not be drawn.
    virtual TRef<TImage> GrabFrame(TDrawItem& root, const TRect& slide_rect, uint32_t background) = 0;

    // What the root item asks during a frame (transitions, post passes) it asks of the
    // drawer it is handed (TDeviceDrawer), not of the controller.

    // The picture of the last frame drawn (engine thread); null where frames are not kept.
    virtual TRef<TBitmap> ReadFrame() { return nullptr; }
    // The next frame drawn (and shown) is kept as a picture too, for TakeKeptFrame; where
    // the device cannot read its frames back, nothing is kept.
    virtual void KeepNextFrame() {}
    // The picture kept of that frame (BGRA32, rows top first), once; null when none.
    virtual TRef<TFramePicture> TakeKeptFrame() { return nullptr; }

    // Frees the drawer and its device resources (engine thread).
    virtual void Close() {}

    // The window must be redrawn.
    void RequestRefresh();
    // The rendering device was lost.
    void DeviceLost();

protected:
    virtual bool IsWindowActive() = 0;
    virtual bool IsScreenReady() = 0;
    // The drawing surface's size differs from the drawer's back buffer.
    virtual bool SizeChanged() = 0;

private:
    std::atomic<bool> refresh_{false};
    std::atomic<bool> lost_{false};
};

// A controller over any drawer with no device behind it (tests, measuring): always ready,
// active, of a fixed size; DeclareLost stands for a device loss.
class TPlainDrawController : public TKvlDrawController {
public:
    TPlainDrawController(TDeviceDrawer& drawer, int32_t width, int32_t height)
        : drawer_(drawer), width_(width), height_(height) {}

    bool Attach() override { return true; }
    TDeviceDrawer* Drawer() override { return &drawer_; }
    void ClientSize(int32_t& width, int32_t& height) override;
    bool DrawFrame(TDrawItem& root, const TRect& slide_rect, uint32_t background) override;
    TRef<TImage> GrabFrame(TDrawItem& root, const TRect& slide_rect, uint32_t background) override;

    // Tests: the device goes and comes back at once (optionally at another size).
    void DeclareLost(int32_t width = 0, int32_t height = 0);
    void SetWindowActive(bool active) { active_ = active; }

protected:
    bool IsWindowActive() override { return active_; }
    bool IsScreenReady() override { return true; }
    bool SizeChanged() override { return false; }

private:
    TDeviceDrawer& drawer_;
    std::atomic<int32_t> width_, height_;
    std::atomic<bool> active_{true};
};

}  // namespace kv
