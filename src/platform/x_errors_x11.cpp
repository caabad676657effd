#include "platform/x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <mutex>

namespace kv {

namespace {

// The handler found before SDL's video started (Xlib's default) and the one SDL installed.
XErrorHandler g_before_video = nullptr;
XErrorHandler g_sdl = nullptr;
std::once_flag g_before_once, g_after_once;

// An event sent to a window that has gone away meanwhile: nothing was lost.
bool WindowGone(const XErrorEvent* event) {
    return event->error_code == BadWindow && event->request_code == X_SendEvent;
}

// Two handlers, each passing on to the one it replaced: SDL's handler ends by calling the
// one it found (the first of these), so one function for both would call itself.
int OnXErrorBeforeVideo(Display* display, XErrorEvent* event) {
    if (WindowGone(event)) return 0;
    return g_before_video ? g_before_video(display, event) : 0;
}

int OnXError(Display* display, XErrorEvent* event) {
    if (WindowGone(event)) return 0;
    return g_sdl ? g_sdl(display, event) : 0;
}

}  // namespace

void InstallXErrorGuardBeforeVideo() {
    std::call_once(g_before_once, [] { g_before_video = XSetErrorHandler(&OnXErrorBeforeVideo); });
}

void InstallXErrorGuard() {
    std::call_once(g_after_once, [] { g_sdl = XSetErrorHandler(&OnXError); });
}

}  // namespace kv
