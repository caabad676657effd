#pragma once
// Base of everything created on a render device, and the store that owns one device.
//
// Device calls never raise. Each operation ends with one TDevResult from the back end;
// Report() turns it into the object's error class (0 none, 1 invalid call, 2 out of video
// memory, 3 other or device lost), writes "Dx Error = " with the class for a failure and
// marks the object lost when the device was lost. The operation then answers false.
//
// Every renderer, store and resource operation runs under the one process-wide device lock.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "render/draw_device.h"

namespace kv {

class T3DEngine;
class TDrawDevice;
class TDevStore;
class T3DRenderer;

// Error classes.
inline constexpr uint8_t kDxErrNone = 0;
inline constexpr uint8_t kDxErrInvalidCall = 1;
inline constexpr uint8_t kDxErrOutOfVideoMemory = 2;
inline constexpr uint8_t kDxErrOther = 3;  // any other failure, device lost included

enum class TDeviceState : uint8_t { Ready = 0, Pending = 1, Lost = 2 };

// What a back end answers for one device operation.
enum class TDevResult : uint8_t { Ok, InvalidCall, OutOfVideoMemory, DeviceLost, Failed };

uint8_t ErrorClassOf(TDevResult result);

// The device lock: one recursive mutex around every renderer, store and resource operation.
std::recursive_mutex& DeviceLock();
using TDeviceGuard = std::lock_guard<std::recursive_mutex>;

class TDeviceObject : public TRefObject {
public:
    uint8_t LastError() const { return error_; }
    TDeviceState State() const { return state_; }
    // The store of the device this object lives on; nothing once that device is gone.
    TDevStore* Store() const { return store_; }

    // Fired once when the device this object lives on is gone (device loss, or its window
    // went away). The owner typically frees the object here and rebuilds it on next use.
    std::function<void()> OnDeviceLost;

protected:
    TDeviceObject() = default;

    // Records the outcome of one device operation; true when it succeeded.
    bool Report(TDevResult result);
    // Records a failure that did not come from the device (wrong arguments, no device).
    bool Fail(TDevResult result) { return Report(result); }

    // The store is being freed: forget it and the device object, mark lost, fire OnDeviceLost.
    // The event may free this object, so nothing touches it afterwards.
    void DeviceGone();
    // Back ends drop their handles here without calling the device: it is gone or going.
    virtual void ForgetDeviceObject() {}

    TDevStore* store_ = nullptr;
    uint8_t error_ = kDxErrNone;
    TDeviceState state_ = TDeviceState::Ready;

    friend class TDevStore;
    friend class T3DTexture;
};

// Owns one device and knows every object created on it. Attached to the draw device whose
// window the device serves; the attachment holds the only counted reference, renderers and
// resources point at it. Freeing the store tells each of its objects that the device is gone.
class TDevStore : public TDeviceAttachment {
public:
    T3DEngine* Engine() const { return engine_; }
    TDrawDevice* DrawDevice() const { return draw_device_; }

    // Whether the device itself exists (a store is created before its device).
    virtual bool HasDevice() const = 0;

    // Test hook: from now on every call on this device reports the device as lost, as a
    // driver does after a reset, until the store is freed and a new device replaces it.
    void InjectDeviceLoss() { loss_injected_ = true; }
    bool LossInjected() const { return loss_injected_; }

    const std::vector<T3DRenderer*>& Renderers() const { return renderers_; }
    size_t ResourceCount() const { return resources_.size(); }

    // Registration; done by the objects themselves.
    void AddRenderer(T3DRenderer* r);
    void RemoveRenderer(T3DRenderer* r);
    void AddResource(TDeviceObject* obj);
    void RemoveResource(TDeviceObject* obj);

protected:
    TDevStore(T3DEngine* engine, TDrawDevice* device);
    // Tells every object (last first) that the device is gone, then ReleaseDevice().
    void Dispose() override;
    // Back end: free the device itself.
    virtual void ReleaseDevice() {}

    void DrawDeviceGone() override { draw_device_ = nullptr; }

private:
    T3DEngine* engine_;
    TDrawDevice* draw_device_;
    std::vector<T3DRenderer*> renderers_;
    std::vector<TDeviceObject*> resources_;  // textures, volume textures, vertex lists, shaders
    bool loss_injected_ = false;
};

}  // namespace kv
