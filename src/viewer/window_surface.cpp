#include "viewer/window_surface.h"

#include "engine/device_draw_controller.h"
#include "platform/form.h"
#include "render/gl/gl_engine.h"

namespace kv {

TWindowSurface MakeWindowSurface(TForm& form) {
    TWindowSurface surface;
    surface.device = MakeRef<TSdlDrawDevice>(form.SdlWindow(), false);
    surface.controller = MakeRef<TDeviceDrawController>(CreateGLEngine(), surface.device, false);
    return surface;
}

void ReadWindowBounds(TDrawDevice& device) {
    if (auto* window = dynamic_cast<TSdlDrawDevice*>(&device)) window->UpdateBounds();
}

}  // namespace kv
