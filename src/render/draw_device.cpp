/*
 * Tracks a draw device's bounds, attachments and renderers. Bounds changes are passed on to every
 * renderer under the device lock. Dispose detaches the renderers, then releases the attachments
 * last first, and tells each device attachment that the device is going.
 */
#include "render/draw_device.h"

#include <algorithm>

#include "render/device_object.h"
#include "render/renderer.h"

namespace kv {

void TDrawDevice::SetBounds(const TRect& rect, TPoint origin, bool full_screen) {
    // Nothing is passed on when all three values are unchanged.
    if (rect == rect_ && origin == origin_ && full_screen == full_screen_) return;
    rect_ = rect;
    origin_ = origin;
    full_screen_ = full_screen;
    TDeviceGuard lock(DeviceLock());
    // Loops over a copy, so a renderer that adds or removes itself during SetPanelBounds cannot
    // break the loop.
    for (T3DRenderer* r : std::vector<T3DRenderer*>(renderers_)) r->SetPanelBounds();
}

void TDrawDevice::Attach(TRefObject* obj) {
    // Null is ignored. Duplicates are not checked, so the same object can be attached twice.
    if (obj) attachments_.push_back(TRef<TRefObject>::Share(obj));
}

TRef<TRefObject> TDrawDevice::Detach(TRefObject* obj) {
    auto it = std::find_if(attachments_.begin(), attachments_.end(),
                           [obj](const TRef<TRefObject>& a) { return a.get() == obj; });
    if (it == attachments_.end()) return {};
    TRef<TRefObject> ref = std::move(*it);
    attachments_.erase(it);
    return ref;
}

void TDrawDevice::AddRenderer(T3DRenderer* r) {
    if (std::find(renderers_.begin(), renderers_.end(), r) == renderers_.end()) renderers_.push_back(r);
}

void TDrawDevice::RemoveRenderer(T3DRenderer* r) {
    std::erase(renderers_, r);
}

void TDrawDevice::Dispose() {
    TDeviceGuard lock(DeviceLock());
    for (T3DRenderer* r : renderers_) r->ForgetDrawDevice();
    renderers_.clear();
    // Last first: the store goes before the objects attached ahead of it.
    while (!attachments_.empty()) {
        TRef<TRefObject> a = std::move(attachments_.back());
        attachments_.pop_back();
        // DrawDeviceGone runs before the reference is dropped, so an attachment that others still
        // hold stops pointing at this device.
        if (auto* att = dynamic_cast<TDeviceAttachment*>(a.get())) att->DrawDeviceGone();
        a.reset();
    }
    TRefObject::Dispose();
}

}  // namespace kv
