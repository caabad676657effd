#pragma once
// The drawing surface the show viewer gives its engine unless told otherwise: a draw
// device over the form's own window (the form keeps the window) and the draw controller
// that draws into it through the OpenGL back end. The engine thread makes the drawing
// context current itself.

#include "engine/draw_controller_base.h"
#include "foundation/ref_ptr.h"

namespace kv {

class TDrawDevice;
class TForm;

struct TWindowSurface {
    TRef<TKvlDrawController> controller;
    TRef<TDrawDevice> device;
};

TWindowSurface MakeWindowSurface(TForm& form);

// Reads the window's drawable size, place and full-screen state into a device that
// MakeWindowSurface made (any other device is left alone).
void ReadWindowBounds(TDrawDevice& device);

}  // namespace kv
