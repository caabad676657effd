// The pointer over kvplayer's window, moved by injected input (as remote desktops and
// xdotool move it): the show's hiding rule, the navigation bar that keeps it, and the hand
// over clickable objects follow it.
// The cursor is read from the X server, where the pointer is.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "color_show.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace kvtest {
namespace {

struct CursorLook {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<unsigned long> pixels;
    bool Blank() const {
        for (unsigned long p : pixels)
            if ((p >> 24) & 0xFF) return false;
        return true;
    }
    bool operator==(const CursorLook&) const = default;
};

class PlayerPointer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
        ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        int event_base = 0, error_base = 0;
        if (!XFixesQueryExtension(display_, &event_base, &error_base)) GTEST_SKIP() << "no XFIXES on this server";
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }
    std::optional<CursorLook> Cursor() {
        XFixesCursorImage* image = XFixesGetCursorImage(display_);
        if (!image) return std::nullopt;
        CursorLook look{image->width, image->height, image->xhot, image->yhot, {}};
        look.pixels.assign(image->pixels, image->pixels + size_t(image->width) * image->height);
        XFree(image);
        return look;
    }
    // Waits up to timeout_ms for the cursor to be blank (or not); result: it was.
    bool WaitForBlank(bool blank, int timeout_ms) {
        const int64_t deadline = NowMs() + timeout_ms;
        do {
            const std::optional<CursorLook> look = Cursor();
            if (look && look->Blank() == blank) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (NowMs() < deadline);
        return false;
    }
    static bool MoveTo(int x, int y) {
        return std::system((Xdotool() + " mousemove " + std::to_string(x) + " " + std::to_string(y) + " >/dev/null 2>&1")
                               .c_str()) == 0;
    }

    Display* display_ = nullptr;
    TempDir dir_;
};

TEST_F(PlayerPointer, ModeTwoHidesThePointerAtOnceAndShowsItWhileItMoves) {
    // The window opens centred on the screen, under the pointer, which does not move.
    const int screen_w = DisplayWidth(display_, DefaultScreen(display_));
    const int screen_h = DisplayHeight(display_, DefaultScreen(display_));
    ASSERT_TRUE(MoveTo(screen_w / 2, screen_h / 2));
    ColorShowOptions options{.repeat = "stop", .slide_ms = 60000};
    options.main_lines = "opt_hidecursor=2\r\nopt_hc2_hideinterval=3\r\n";
    PlayerProcess player(dir_, {MakeColorShow(dir_, options)});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    ASSERT_TRUE(window->x <= screen_w / 2 && screen_w / 2 < window->x + window->width &&
                window->y <= screen_h / 2 && screen_h / 2 < window->y + window->height);
    // At once: well before the three seconds of stillness the rule waits for later.
    EXPECT_TRUE(WaitForBlank(true, 1500)) << "the pointer did not hide at the start";

    // A move shows it; three still seconds hide it again.
    ASSERT_TRUE(MoveTo(screen_w / 2 + 20, screen_h / 2 + 10));
    EXPECT_TRUE(WaitForBlank(false, 1500)) << "the pointer did not come back when moved";
    const int64_t shown_at = NowMs();
    EXPECT_TRUE(WaitForBlank(true, 6000)) << "the pointer did not hide after standing still";
    EXPECT_GE(NowMs() - shown_at, 2000);
}

// Over the navigation bar the pointer stays when its rest would hide it; off the bar the
// rest hides it as before.
TEST_F(PlayerPointer, TheNavigationBarKeepsThePointer) {
    for (const char* name : {"classic.ini", "classic.png", "classic_play.png"}) {
        std::ifstream f(std::string(KV_DEMO_SKIN_DIR) + "/" + name, std::ios::binary);
        dir_.Write(std::string("colors/navbar/") + name,
                   std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
    }
    ColorShowOptions options{.repeat = "stop", .slide_ms = 60000};
    options.main_lines =
        "opt_hidecursor=2\r\nopt_hc2_hideinterval=1\r\nopt_fcp=1\r\nopt_nav_inifile=navbar\\classic.ini\r\n"
        "opt_nav_showbg=1\r\nopt_cp=Bottom\r\nopt_nav_viewscale=20\r\nopt_newnavbuttons_count=2\r\n"
        "opt_newnavbutton1=home\r\nopt_newnavbutton2=forward\r\n";
    const std::string show = MakeColorShow(dir_, options);
    // The bar's end cell (left of its buttons), 20 % of the window high at its bottom.
    const ToolRun report = RunTool(ToolPath(), {"navbar", show, "--json"}, dir_);
    ASSERT_EQ(report.code, 0) << report.err;
    int left = 0, top = 0, right = 0, bottom = 0;
    const size_t at = report.out.find("\"rect\": [");
    ASSERT_NE(at, std::string::npos) << report.out;
    ASSERT_EQ(std::sscanf(report.out.c_str() + at, "\"rect\": [%d, %d, %d, %d]", &left, &top, &right, &bottom), 4);

    PlayerProcess player(dir_, {show});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    ASSERT_TRUE(WaitForSlide(*window, 0, 10000));
    ASSERT_TRUE(MoveTo(window->x + left + 3, window->y + (top + bottom) / 2));
    ASSERT_TRUE(WaitForBlank(false, 1500)) << "the pointer did not come back when moved";
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_FALSE(WaitForBlank(true, 500)) << "the pointer hid over the navigation bar";

    ASSERT_TRUE(MoveTo(window->x + window->width / 2, window->y + top / 2));
    EXPECT_TRUE(WaitForBlank(true, 5000)) << "the pointer did not hide off the bar";
}

TEST_F(PlayerPointer, TheHandShowsOverClickableObjectsOnly) {
    ColorShowOptions options{.repeat = "stop", .slide_ms = 60000};
    // The first slide's box does something when clicked; the second's does not.
    options.actions = {"runapp(sh -c \"true\")", "", "", ""};
    PlayerProcess player(dir_, {MakeColorShow(dir_, options)});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    ASSERT_TRUE(WaitForSlide(*window, 0, 10000));
    const int cx = window->x + window->width / 2, cy = window->y + window->height / 2;

    // The look of the cursor once it has settled after a move to (x, y).
    const auto look_after_move = [&](int x, int y) {
        MoveTo(x, y);
        std::optional<CursorLook> look, last;
        for (int tries = 0; tries < 50; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            look = Cursor();
            if (look && last && *look == *last && !look->Blank()) break;
            last = look;
        }
        return look;
    };
    const std::optional<CursorLook> over_button = look_after_move(cx, cy);
    ASSERT_TRUE(SendKey(*window, "Right"));
    ASSERT_TRUE(WaitForSlide(*window, 1, 10000));
    const std::optional<CursorLook> over_plain = look_after_move(cx + 15, cy + 5);
    ASSERT_TRUE(over_button && over_plain);
    EXPECT_FALSE(over_button->Blank());
    EXPECT_FALSE(over_plain->Blank());
    EXPECT_FALSE(*over_button == *over_plain) << "the same cursor over a clickable object and over a plain one";
    // Back on the clickable slide, the hand comes back.
    ASSERT_TRUE(SendKey(*window, "Left"));
    ASSERT_TRUE(WaitForSlide(*window, 0, 10000));
    const std::optional<CursorLook> over_button_again = look_after_move(cx, cy);
    ASSERT_TRUE(over_button_again);
    EXPECT_TRUE(*over_button_again == *over_button);
}

}  // namespace
}  // namespace kvtest
