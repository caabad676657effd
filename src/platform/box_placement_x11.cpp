#include "platform/box_placement.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace kv {

namespace {

// Errors of the helper's own connection (a window that went away while it looked) are
// ignored; all others go to the handler that was installed before (SDL's).
std::atomic<Display*> g_helper_display{nullptr};
XErrorHandler g_previous_handler = nullptr;
std::once_flag g_handler_once;

int OnXError(Display* display, XErrorEvent* event) {
    if (display == g_helper_display.load()) return 0;
    return g_previous_handler ? g_previous_handler(display, event) : 0;
}

std::vector<unsigned long> TopLevelWindows(Display* display) {
    std::vector<unsigned long> out;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && children) {
        out.assign(children, children + count);
        XFree(children);
    }
    return out;
}

bool HasTitle(Display* display, Window window, const std::string& title) {
    if (title.empty()) return true;
    // The name's bytes as set (SDL writes UTF-8), whatever the property's type.
    XTextProperty name{};
    if (!XGetWMName(display, window, &name) || !name.value) return false;
    const bool same = std::string(reinterpret_cast<const char*>(name.value), name.nitems) == title;
    XFree(name.value);
    return same;
}

}  // namespace

TBoxPlacement::TBoxPlacement(std::string title, uint64_t owner) : title_(std::move(title)), owner_(owner) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    display_ = display;
    std::call_once(g_handler_once, [] { g_previous_handler = XSetErrorHandler(&OnXError); });
    g_helper_display.store(display);
    before_ = TopLevelWindows(display);
    std::sort(before_.begin(), before_.end());
    thread_ = std::thread(&TBoxPlacement::Run, this);
}

TBoxPlacement::~TBoxPlacement() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (display_) {
        Display* expected = static_cast<Display*>(display_);
        g_helper_display.compare_exchange_strong(expected, nullptr);
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

void TBoxPlacement::CentreOverOwner(void* display_handle, unsigned long box) {
    Display* display = static_cast<Display*>(display_handle);
    const Window owner = static_cast<Window>(owner_);
    if (owner == 0) return;
    XWindowAttributes owner_attributes, box_attributes;
    if (!XGetWindowAttributes(display, owner, &owner_attributes) || owner_attributes.map_state != IsViewable) return;
    if (!XGetWindowAttributes(display, box, &box_attributes)) return;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, owner, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return;
    // Where the box already stands over the owner it stays: moving a mapped box leaves its
    // old picture on the owner's window until the owner repaints, which it cannot do while
    // the box holds its thread.
    int bx = 0, by = 0;
    if (XTranslateCoordinates(display, box, DefaultRootWindow(display), 0, 0, &bx, &by, &child)) {
        const int cx = bx + box_attributes.width / 2, cy = by + box_attributes.height / 2;
        if (cx >= x && cx < x + owner_attributes.width && cy >= y && cy < y + owner_attributes.height &&
            std::abs(cx - (x + owner_attributes.width / 2)) <= 2)
            return;
    }
    XMoveWindow(display, box, x + (owner_attributes.width - box_attributes.width) / 2,
                y + (owner_attributes.height - box_attributes.height) / 2);
}

void TBoxPlacement::Run() {
    Display* display = static_cast<Display*>(display_);
    // The box maps within moments of being asked for; a box that never shows is not waited
    // for long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop_.load() && std::chrono::steady_clock::now() < deadline) {
        for (const unsigned long window : TopLevelWindows(display)) {
            if (std::binary_search(before_.begin(), before_.end(), window)) continue;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) continue;
            if (!HasTitle(display, window, title_)) continue;
            CentreOverOwner(display, window);
            XRaiseWindow(display, window);
            XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
            XSync(display, False);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

}  // namespace kv
