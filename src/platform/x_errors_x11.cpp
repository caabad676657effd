#include "platform/x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <mutex>

namespace kv {

namespace {

XErrorHandler g_previous = nullptr;
std::once_flag g_once;

int OnXError(Display* display, XErrorEvent* event) {
    // An event sent to a window that has gone away meanwhile: nothing was lost.
    if (event->error_code == BadWindow && event->request_code == X_SendEvent) return 0;
    return g_previous ? g_previous(display, event) : 0;
}

}  // namespace

void InstallXErrorGuard() {
    std::call_once(g_once, [] { g_previous = XSetErrorHandler(&OnXError); });
}

}  // namespace kv
