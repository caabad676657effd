#pragma once
// TScreenObject: base of the device-independent resources (textures, look-up tables,
// shaders, batchers). It registers with its screen on creation and leaves it on Dispose,
// drops its device object when the screen asks (ReleaseDevice), and forgets a screen that
// goes away first.

#include "foundation/ref_object.h"
#include "render/screen.h"

namespace kv {

class TScreenObject : public TRefObject, public TScreenResource {
public:
    // The screen it draws on; nothing once that went away.
    T3DScreen* Screen() const { return screen_; }
    // Frees the device object; the next use rebuilds it from the object's own data.
    virtual void ReleaseDevice() = 0;

    // TScreenResource
    void ReleaseDeviceObjects() override { ReleaseDevice(); }
    void ScreenGone() override {
        ReleaseDevice();
        screen_ = nullptr;
    }

protected:
    explicit TScreenObject(T3DScreen* screen) : screen_(screen) {
        if (screen_) screen_->Register(this);
    }
    void Dispose() override {
        ReleaseDevice();
        if (screen_) screen_->Unregister(this);
        screen_ = nullptr;
        TRefObject::Dispose();
    }

private:
    T3DScreen* screen_;
};

}  // namespace kv
