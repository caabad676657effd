/*
 * Reads the colour profile stored on the default X screen's root window, over a display connection
 * opened and closed within each call.
 */
#include "platform/display_profile.h"

#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>


namespace kv {

namespace {

constexpr long kMaxProfileBytes = long(64) << 20;

}  // namespace

std::vector<uint8_t> ReadDisplayIccProfile(int monitor) {
    std::vector<uint8_t> bytes;
    if (monitor < 0) return bytes;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return bytes;
    const std::string name = monitor == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(monitor);
    // True only looks the atom up, so a name no client ever interned gives None and the read is
    // skipped.
    const Atom atom = XInternAtom(display, name.c_str(), True);
    if (atom != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is in 32-bit units.
        const int got = XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, kMaxProfileBytes / 4, False,
                                           AnyPropertyType, &type, &format, &count, &after, &data);
        // A nonzero after means the property is longer than the cap; it then yields nothing rather
        // than a truncated profile.
        if (got == Success && data && format == 8 && after == 0) bytes.assign(data, data + count);
        if (data) XFree(data);
    }
    XCloseDisplay(display);
    return bytes;
}

}  // namespace kv
