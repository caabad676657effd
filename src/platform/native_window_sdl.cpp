// The native id of a form's window. Kept apart: the X11 headers that SDL_syswm.h pulls
// in define macros (None, Always...) that clash with ordinary names elsewhere.

// Our header first, before the X11 macros exist.
// clang-format off
#include "platform/form.h"

#include <SDL.h>
#include <SDL_syswm.h>
// clang-format on

namespace kv {

uint64_t TForm::NativeWindowId() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11)
        return static_cast<uint64_t>(info.info.x11.window);
#endif
    return 0;
}

}  // namespace kv
