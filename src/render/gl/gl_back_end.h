#pragma once
// The OpenGL back end's row of the back-end table: headless through EGL, windows through
// SDL2 (a window made with SDL_WINDOW_OPENGL; its handle is the SDL_Window).

#include "render/back_end.h"

namespace kv {

const TRenderBackEnd& GLBackEnd();

}  // namespace kv
