#pragma once
// Glue between the SDL implementation files of the window framework; not for callers.

#include <SDL.h>

#include "foundation/geometry.h"

namespace kv::sdl {

inline TRect RectOf(int x, int y, int width, int height) {
    return {x, y, x + width, y + height};
}
inline TRect RectOf(const SDL_Rect& r) {
    return RectOf(r.x, r.y, r.w, r.h);
}

// Hands a window, keyboard or mouse event to the form whose window it names.
void DispatchFormEvent(const SDL_Event& event);
// The window of the modal dialog that runs (null when none): every other window gets no
// input meanwhile.
SDL_Window* ModalWindow();

// Closes the main form as if its close button had been pressed (a quit request).
void RequestMainFormClose();

// Message boxes on screen (with a copy on standard error) instead of standard error only.
void InstallMessageBoxes();
void RemoveMessageBoxes();

// Frees the system cursors made on demand.
void FreeCursors();

}  // namespace kv::sdl
