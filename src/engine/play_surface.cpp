/*
 * Makes the drawing surface of a headless player. When the gl back end is found and its probe
 * succeeds, the result is an OpenGL device controller over an off-screen device of the given size.
 * Otherwise it is a controller whose frames are composed and timed but never drawn.
 */
#include "engine/play_surface.h"

#include "engine/render_device_controller.h"
#include "foundation/log.h"
#include "model/null_drawer.h"
#include "render/backends/back_ends.h"
#include "render/draw_device.h"

namespace kv {

namespace {

// Listed as the first base so its drawer is built before TPlainDrawController gets a reference to
// it, and destroyed after it.
struct TNullDrawerHolder {
    TNullDrawer drawer;
};

// Draws nothing: the frames are composed and timed, but no picture is made.
class TNullPlaySurface : private TNullDrawerHolder, public TPlainDrawController {
public:
    TNullPlaySurface(int32_t width, int32_t height) : TPlainDrawController(drawer, width, height) {}
};

}  // namespace

TRef<TKvlDrawController> MakePlaySurface(int32_t width, int32_t height, bool capture) {
    const TRenderBackEnd* gl = FindRenderBackEnd("gl");
    TRef<T3DEngine> engine = gl && gl->probe() ? RenderEngine(gl->name) : TRef<T3DEngine>();
    if (!engine) {
        LogMessage("Play surface: no OpenGL context, frames are not drawn");
        return MakeRef<TNullPlaySurface>(width, height);
    }
    return MakeRef<TDeviceDrawController>(std::move(engine), MakeRef<TDrawDevice>(TRect{0, 0, width, height}),
                                          capture);
}

}  // namespace kv
