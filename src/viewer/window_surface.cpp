#include "viewer/window_surface.h"

#include "engine/render_device_controller.h"
#include "platform/form.h"
#include "render/backends/back_ends.h"
#include "render/draw_device.h"

namespace kv {

TWindowSurface MakeWindowSurface(TForm& form) {
    TWindowSurface surface;
    const TRenderBackEnd* gl = FindRenderBackEnd("gl");
    // The form's window belongs to the user-interface thread, and X11 does not take calls
    // for one window from two threads. The renderer, made on the engine thread, must not
    // place the window for full screen: the show viewer does that on its own thread.
    TWindowDeviceOptions options;
    options.owns_window = false;
    options.places_window = false;
    surface.device = gl->window_device(reinterpret_cast<uintptr_t>(form.SdlWindow()), options);
    if (!surface.device) surface.device = MakeRef<TDrawDevice>();
    surface.controller = MakeRef<TDeviceDrawController>(RenderEngine(gl->name), surface.device, false);
    return surface;
}

void ReadWindowBounds(TDrawDevice& device) {
    device.UpdateBounds();
}

}  // namespace kv
