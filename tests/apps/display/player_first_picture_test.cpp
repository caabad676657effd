// kvplayer's window shows the show's first picture from the moment it appears: no blank or
// black frame lies between the window coming on the screen and the first slide. Watched on
// the X server itself: from the window's map, its pixels are read back as fast as the
// server gives them.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "color_show.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kvtest {
namespace {

// The player's window may go while it is read: such errors end one reading, not the test.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

struct Reading {
    bool all_black = false;
    bool first_slide = false;  // the centre shows the first slide's colour
};

std::optional<Reading> ReadWindow(Display* display, Window window, int width, int height) {
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    Reading reading;
    reading.all_black = true;
    for (int y = 0; y < height && reading.all_black; y += 3)
        for (int x = 0; x < width; x += 3) {
            const unsigned long pixel = XGetPixel(image, x, y);
            if (((pixel >> 16) & 0xFF) > 16 || ((pixel >> 8) & 0xFF) > 16 || (pixel & 0xFF) > 16) {
                reading.all_black = false;
                break;
            }
        }
    const unsigned long centre = XGetPixel(image, width / 2, height / 2);
    reading.first_slide = NearColor(uint32_t(centre & 0xFFFFFF), kSlideColors[0]);
    XDestroyImage(image);
    return reading;
}

std::string WindowName(Display* display, Window window) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name) return {};
    std::string out = name;
    XFree(name);
    return out;
}

TEST(PlayerFirstPicture, TheWindowShowsTheFirstSlideFromTheMomentItAppears) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(&IgnoreXError);
    // Every window mapped on the screen from now on is reported here.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    TempDir dir;
    PlayerProcess player(dir, {MakeColorShow(dir, {.repeat = "stop", .slide_ms = 60000})});
    ASSERT_TRUE(player.Started());
    Window window = 0;
    const int64_t deadline = NowMs() + 20000;
    while (!window && NowMs() < deadline && player.Running()) {
        while (!window && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && WindowName(display, event.xmap.window) == kCaption)
                window = event.xmap.window;
        }
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(window, 0u) << player.Err();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));

    // From the map on, for longer than the player takes to draw its next frame.
    int readings = 0, black = 0, other = 0, first_black = -1;
    const int64_t watch_end = NowMs() + 600;
    while (NowMs() < watch_end) {
        const std::optional<Reading> reading = ReadWindow(display, window, attributes.width, attributes.height);
        if (!reading) break;
        if (reading->all_black && first_black < 0) first_black = readings;
        black += reading->all_black;
        other += !reading->first_slide;
        ++readings;
    }
    XCloseDisplay(display);
    EXPECT_GT(readings, 5);
    EXPECT_EQ(black, 0) << "reading " << first_black << " of " << readings << " was all black\n" << player.Err();
    EXPECT_EQ(other, 0) << other << " of " << readings << " readings showed something else than the first slide";
    player.Signal(SIGTERM);
    EXPECT_TRUE(player.WaitExit(10000));
}

}  // namespace
}  // namespace kvtest
