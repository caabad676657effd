#pragma once
// The window side of drawing: a draw device is what a renderer draws into. It knows its
// rectangle (screen pixels), its origin and whether it is full screen; it carries the
// objects that live as long as its window's device (the device store, the rectangle saved
// for full screen, the messengers of the drawing contexts bound to it). A draw device with
// no window is the headless one: rendering goes to off-screen images of its size.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "render/types.h"

namespace kv {

class T3DRenderer;

// An attachment that must learn that its draw device is going, whoever else holds it.
class TDeviceAttachment : public TRefObject {
public:
    virtual void DrawDeviceGone() {}
};

class TDrawDevice : public TRefObject {
public:
    TDrawDevice() = default;
    TDrawDevice(const TRect& rect, TPoint origin = {}, bool full_screen = false)
        : rect_(rect), origin_(origin), full_screen_(full_screen) {}

    const TRect& Rect() const { return rect_; }
    TPoint Origin() const { return origin_; }
    bool FullScreen() const { return full_screen_; }
    // The rectangle's size placed at the origin (where the window is on the desktop).
    TRect ScreenRect() const {
        return {origin_.x, origin_.y, origin_.x + rect_.Width(), origin_.y + rect_.Height()};
    }

    // Stores the bounds when any of them differs and tells every renderer drawing into it.
    void SetBounds(const TRect& rect, TPoint origin, bool full_screen);

    // Whether the window is the one the user works with (always for a window-less device).
    virtual bool IsActive() const { return true; }
    // Identity of the window; 0 for a device without a window.
    virtual uintptr_t WindowHandle() const { return 0; }
    // Moves and sizes the window (a full-screen window covers its monitor).
    virtual void PlaceWindow(const TRect& /*rect*/, bool /*activate*/) {}
    // Reads the window's drawable size, place and full-screen state (SetBounds); whoever
    // handles the window's events calls it. Nothing for a device without a window.
    virtual void UpdateBounds() {}

    // Repaint request of the window; also fired when a renderer has been created for it.
    std::function<void(TDrawDevice&)> OnPaint;

    // Attachments: the device takes a reference and frees them (last first) when it goes.
    void Attach(TRefObject* obj);
    // Hands the attachment's reference back to the caller; nothing when not attached.
    TRef<TRefObject> Detach(TRefObject* obj);
    template <class T>
    T* FindAttachment() const {
        for (const auto& a : attachments_)
            if (auto* t = dynamic_cast<T*>(a.get())) return t;
        return nullptr;
    }

    const std::vector<T3DRenderer*>& Renderers() const { return renderers_; }
    void AddRenderer(T3DRenderer* r);
    void RemoveRenderer(T3DRenderer* r);

protected:
    void Dispose() override;

private:
    TRect rect_;
    TPoint origin_;
    bool full_screen_ = false;
    std::vector<TRef<TRefObject>> attachments_;
    std::vector<T3DRenderer*> renderers_;
};

// Attached to a draw device by renderer creation: the window rectangle to restore after
// full screen, and whether the next renderer must not own the display exclusively.
class TRectangleWrapper : public TDeviceAttachment {
public:
    TRect saved;
    bool avoid_exclusive_once = false;
};

}  // namespace kv
