#pragma once
// Benchmarks of drawn frames wait for the device after each frame, so that a frame's time
// holds its drawing and not only the queueing of its commands.

#include "render/device.h"
#include "render/drawer.h"

namespace kv {

// Reads one pixel of the back buffer back: returns when the device has drawn everything
// handed to it.
inline void WaitForDevice(T3DDrawer& drawer) {
    drawer.Screen()->BeginScene();
    T3DSurface* back = drawer.Screen()->Renderer()->GetBackBuffer();
    TRect one{0, 0, 1, 1};
    if (TPixelBuffer* view = back ? back->Lock(&one, true) : nullptr) back->Unlock(view);
    drawer.Screen()->EndScene(false);
}

}  // namespace kv
