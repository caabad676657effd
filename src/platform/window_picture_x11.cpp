#include "platform/window_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace kv {

namespace {

// The shift that puts an 8-bit channel under the visual's mask (masks of 8 bits or fewer).
int ShiftOf(unsigned long mask, int& bits) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    bits = 0;
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
    return shift;
}

unsigned long Channel(uint8_t value, int shift, int bits) {
    if (bits <= 0) return 0;
    const unsigned long scaled = bits >= 8 ? (unsigned long)value << (bits - 8) : value >> (8 - bits);
    return scaled << shift;
}

// The picture as an image of the window's visual; null when it cannot be made.
XImage* MakeImage(Display* display, const XWindowAttributes& attributes, const uint8_t* bgra, int32_t width,
                  int32_t height, int32_t stride) {
    Visual* visual = attributes.visual;
    // A direct-colour visual passes the pixel through its colour map, as it does the
    // pixels drawn with OpenGL: the same values show the same colours.
    if (!visual || (visual->c_class != TrueColor && visual->c_class != DirectColor)) return nullptr;
    XImage* image = XCreateImage(display, visual, unsigned(attributes.depth), ZPixmap, 0, nullptr, unsigned(width),
                                 unsigned(height), 32, 0);
    if (!image) return nullptr;
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(height)));
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    int red_bits = 0, green_bits = 0, blue_bits = 0;
    const int red = ShiftOf(visual->red_mask, red_bits), green = ShiftOf(visual->green_mask, green_bits),
              blue = ShiftOf(visual->blue_mask, blue_bits);
    // Opaque where the visual has room for alpha.
    const unsigned long alpha =
        attributes.depth == 32 ? ~(visual->red_mask | visual->green_mask | visual->blue_mask) & 0xFFFFFFFFul : 0;
    const bool plain = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && red == 16 && green == 8 &&
                       blue == 0 && red_bits == 8 && green_bits == 8 && blue_bits == 8;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bgra + size_t(y) * size_t(stride);
        if (plain) {
            // The memory order of BGRA32 is already the visual's pixel.
            uint32_t* out = reinterpret_cast<uint32_t*>(image->data + size_t(y) * size_t(image->bytes_per_line));
            std::memcpy(out, row, size_t(width) * 4);
            for (int32_t x = 0; x < width; ++x) out[x] = (out[x] & 0x00FFFFFFu) | uint32_t(alpha);
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            XPutPixel(image, x, y,
                      Channel(p[2], red, red_bits) | Channel(p[1], green, green_bits) | Channel(p[0], blue, blue_bits) |
                          alpha);
        }
    }
    return image;
}

}  // namespace

bool SetWindowBackgroundPicture(uint64_t window_id, const uint8_t* bgra, int32_t width, int32_t height,
                                int32_t stride) {
    if (window_id == 0 || !bgra || width <= 0 || height <= 0 || stride < width * 4) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window window = static_cast<Window>(window_id);
    bool done = false;
    XWindowAttributes attributes;
    // The picture must cover the window exactly: a background is tiled.
    if (XGetWindowAttributes(display, window, &attributes) && attributes.width == width &&
        attributes.height == height) {
        if (XImage* image = MakeImage(display, attributes, bgra, width, height, stride)) {
            const Pixmap pixmap =
                XCreatePixmap(display, window, unsigned(width), unsigned(height), unsigned(attributes.depth));
            GC gc = XCreateGC(display, pixmap, 0, nullptr);
            XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
            XSetWindowBackgroundPixmap(display, window, pixmap);
            // The window holds on to the pixmap as long as it is its background.
            XFreeGC(display, gc);
            XFreePixmap(display, pixmap);
            XDestroyImage(image);
            done = true;
        }
    }
    // Done on the server before the window is mapped through the other connection.
    XSync(display, False);
    XCloseDisplay(display);
    return done;
}

void ClearWindowBackground(uint64_t window_id) {
    if (window_id == 0) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XSetWindowBackgroundPixmap(display, static_cast<Window>(window_id), None);
    XSync(display, False);
    XCloseDisplay(display);
}

}  // namespace kv
