#include "viewer/window_surface.h"

#include "engine/render_device_controller.h"
#include "platform/form.h"
#include "render/gl/gl_engine.h"

namespace kv {

namespace {

// The form's window belongs to the user-interface thread, and X11 does not take calls for
// one window from two threads. The renderer, made on the engine thread, asks to place the
// window for full screen: the show viewer has done that already on its own thread.
class TFormDrawDevice final : public TSdlDrawDevice {
public:
    using TSdlDrawDevice::TSdlDrawDevice;
    void PlaceWindow(const TRect& /*rect*/, bool /*activate*/) override {}
};

}  // namespace

TWindowSurface MakeWindowSurface(TForm& form) {
    TWindowSurface surface;
    surface.device = MakeRef<TFormDrawDevice>(form.SdlWindow(), false);
    surface.controller = MakeRef<TDeviceDrawController>(CreateGLEngine(), surface.device, false);
    return surface;
}

void ReadWindowBounds(TDrawDevice& device) {
    if (auto* window = dynamic_cast<TSdlDrawDevice*>(&device)) window->UpdateBounds();
}

}  // namespace kv
