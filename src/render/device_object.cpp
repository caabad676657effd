/*
 * Connects device results to object state. ErrorClassOf maps each TDevResult to an error class.
 * Report records that class on a device object and marks the object lost on device loss. A store's
 * Dispose tells every registered renderer, then every resource, that the device is gone before
 * freeing the device.
 */
#include "render/device_object.h"

#include <algorithm>

#include "foundation/log.h"
#include "render/draw_device.h"
#include "render/renderer.h"

namespace kv {

// DeviceLost and Failed both fall into class 3, so only the state tells them apart.
uint8_t ErrorClassOf(TDevResult result) {
    switch (result) {
        case TDevResult::Ok:
            return kDxErrNone;
        case TDevResult::InvalidCall:
            return kDxErrInvalidCall;
        case TDevResult::OutOfVideoMemory:
            return kDxErrOutOfVideoMemory;
        default:
            return kDxErrOther;
    }
}

// A function-local static is created once on first use, and every caller shares the same recursive
// mutex.
std::recursive_mutex& DeviceLock() {
    static std::recursive_mutex lock;
    return lock;
}

bool TDeviceObject::Report(TDevResult result) {
    // After an injected loss the device answers every call with "lost", successes included.
    if (store_ && store_->LossInjected()) result = TDevResult::DeviceLost;
    // For example, Ok with an injected loss becomes DeviceLost, which gives class 3 and Lost, and
    // the call answers false.
    error_ = ErrorClassOf(result);
    if (result == TDevResult::DeviceLost) state_ = TDeviceState::Lost;
    if (error_ != kDxErrNone) LogInt("Dx Error = ", error_);
    return error_ == kDxErrNone;
}

void TDeviceObject::DeviceGone() {
    store_ = nullptr;
    state_ = TDeviceState::Lost;
    ForgetDeviceObject();
    // The handler is copied first because it may free this object along with its OnDeviceLost
    // member.
    std::function<void()> lost = OnDeviceLost;
    if (lost) lost();
}

TDevStore::TDevStore(T3DEngine* engine, TDrawDevice* device) : engine_(engine), draw_device_(device) {}

void TDevStore::AddRenderer(T3DRenderer* r) {
    if (std::find(renderers_.begin(), renderers_.end(), r) == renderers_.end()) renderers_.push_back(r);
}

void TDevStore::RemoveRenderer(T3DRenderer* r) {
    std::erase(renderers_, r);
}

void TDevStore::AddResource(TDeviceObject* obj) {
    resources_.push_back(obj);
}

void TDevStore::RemoveResource(TDeviceObject* obj) {
    std::erase(resources_, obj);
}

void TDevStore::Dispose() {
    TDeviceGuard lock(DeviceLock());
    // Taken from the live lists one at a time: an event may free other objects, which
    // then leave the lists themselves.
    while (!renderers_.empty()) {
        // Renderers are told first, then resources.
        T3DRenderer* r = renderers_.back();
        renderers_.pop_back();
        static_cast<TDeviceObject*>(r)->DeviceGone();
    }
    while (!resources_.empty()) {
        TDeviceObject* obj = resources_.back();
        resources_.pop_back();
        obj->DeviceGone();
    }
    ReleaseDevice();
    TRefObject::Dispose();
}

}  // namespace kv
