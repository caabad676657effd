// The depth of the X display itself. SDL names no pixel format for visuals it does not
// know (an 8-bit palette display among them) and then reports 0 bits per pixel; the
// server's own figure tells such a display from one that is simply unknown.

#include "platform/display_depth.h"

#include <X11/Xlib.h>

namespace kv {

int XDisplayDepth() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const int depth = DefaultDepth(display, DefaultScreen(display));
    XCloseDisplay(display);
    return depth;
}

}  // namespace kv
