/*
 * Tests how the viewer places its window. ComputeWindowLayout takes a requested size and mode, the
 * command-line switches, a monitor list and the frame thickness, and returns the outer, client and
 * area rectangles, the chosen monitor and the style flags. ChooseMonitor is checked separately.
 * LayoutRequestFromProject is checked against the engine's own reading of the same options, and
 * TLayoutSwitches against the process command line. Each test is table-driven, and SCOPED_TRACE
 * names the failing case.
 */
#include "viewer/window_layout.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <string>
#include <vector>

#include "config/ini.h"
#include "engine/engine_codes.h"
#include "engine/show_loader.h"
#include "foundation/command_line.h"
#include "model/show_options.h"

namespace kv {
namespace {

// The work area equals the bounds, so every expected rectangle below is measured against the whole
// monitor. TRect is {left, top, right, bottom}.
TDisplayMonitor Monitor(int index, TRect bounds, bool primary = false) {
    TDisplayMonitor m;
    m.index = index;
    m.bounds = bounds;
    m.work_area = bounds;
    m.primary = primary;
    return m;
}

const std::vector<TDisplayMonitor> kOneFullHd = {Monitor(0, {0, 0, 1920, 1080}, true)};
// A second, smaller monitor to the right of the first.
const std::vector<TDisplayMonitor> kTwo = {Monitor(0, {0, 0, 1920, 1080}, true), Monitor(1, {1920, 0, 3200, 1024})};

TEST(WindowLayout, WindowsAreShrunkToTheirAreaKeepingTheirShapeAndCentred) {
    struct Case {
        const char* name;
        TLayoutRequest request;
        std::vector<TDisplayMonitor> monitors;
        TRect frame;
        TRect outer, client;
    };
    // Frames are {left, top, right, bottom} thickness. In the first case the client is 800x600, so
    // the outer window is 808x634, centred at ((1920-808)/2, (1080-634)/2) = (556, 223). A square
    // INT32_MAX request is limited by the height, giving a 1046x1046 client and a 1054-wide outer
    // window at (1920-1054)/2 = 433. Tiny sizes are clamped to 10x10, so (1920-10)/2 = 955 and
    // (5-10)/2 = -2.
    const std::vector<Case> cases = {
        {"fits: centred, the frame around the client area",
         {800, 600, kWindowWithBorder}, kOneFullHd, {4, 30, 4, 4},
         {556, 223, 1364, 857}, {560, 253, 1360, 853}},
        {"bordered and too large: the height decides, frame included",
         {2000, 1500, kWindowWithBorder}, kOneFullHd, {4, 30, 4, 4},
         // scale (1080 - 34) / 1500: 1394.67 x 1046 -> 1395 x 1046; 517 / 2 -> 258
         {258, 0, 1661, 1080}, {262, 30, 1657, 1076}},
        {"borderless and too wide: the width decides",
         {3840, 1000, kWindowWithoutBorder}, kOneFullHd, {4, 30, 4, 4},
         {0, 290, 1920, 790}, {0, 290, 1920, 790}},
        {"a half rounds to the even neighbour (500.5 -> 500)",
         {1001, 1000, kWindowWithoutBorder}, {Monitor(0, {0, 0, 1000, 500}, true)}, {},
         {250, 0, 750, 500}, {250, 0, 750, 500}},
        {"a half rounds to the even neighbour (501.5 -> 502)",
         {1003, 1000, kWindowWithoutBorder}, {Monitor(0, {0, 0, 1000, 500}, true)}, {},
         {249, 0, 751, 500}, {249, 0, 751, 500}},
        {"a hostile size is shrunk like any other, without overflow",
         {INT32_MAX, INT32_MAX, kWindowWithBorder}, kOneFullHd, {4, 30, 4, 4},
         {433, 0, 1487, 1080}, {437, 30, 1483, 1076}},
        {"tiny sizes count as 10",
         {0, -5, kWindowWithoutBorder}, kOneFullHd, {},
         {955, 535, 965, 545}, {955, 535, 965, 545}},
        {"never below 10 even on a smaller area; halving goes toward zero",
         {3, 3, kWindowWithoutBorder}, {Monitor(0, {0, 0, 5, 5}, true)}, {},
         {-2, -2, 8, 8}, {-2, -2, 8, 8}},
        {"no monitors: the window as asked, at the origin",
         {800, 600, kWindowWithBorder}, {}, {4, 30, 4, 4},
         {0, 0, 808, 634}, {4, 30, 804, 630}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Default switches are used, so only the request, the monitors and the frame decide the
        // result.
        const TWindowLayout l = ComputeWindowLayout(c.request, {}, c.monitors, c.frame);
        EXPECT_EQ(l.outer, c.outer);
        EXPECT_EQ(l.client, c.client);
        // The client area keeps the requested shape within a pixel.
        if (c.request.width >= 10 && c.request.height >= 10) {
            // Rounding the width by up to one pixel shifts the ratio by at most 1/height. Clamped
            // sizes are skipped because clamping to 10 changes the shape.
            EXPECT_NEAR(double(l.client.Width()) / l.client.Height(), double(c.request.width) / c.request.height,
                        1.0 / l.client.Height());
        }
    }
}

TEST(WindowLayout, BorderStyleAndFullScreenFollowTheModeAndTheResizeSwitch) {
    struct Case {
        int32_t mode;
        bool resize;
        bool bordered, resizable, full_screen;
    };
    // The resize switch makes only a bordered window resizable. Full screen is the only mode that
    // is neither bordered nor windowed.
    const std::vector<Case> cases = {
        {kWindowWithBorder, true, true, true, false},    {kWindowWithBorder, false, true, false, false},
        {kWindowWithoutBorder, true, false, false, false}, {kWindowFullScreen, true, false, false, true},
        {7, false, false, false, false},  // an unknown mode is a window without a border
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " resize " << c.resize);
        TLayoutSwitches switches;
        switches.resize = c.resize;
        // An 800x600 request fits the monitor, so these cases test style only, not shrinking.
        const TWindowLayout l = ComputeWindowLayout({800, 600, c.mode}, switches, kOneFullHd, {4, 30, 4, 4});
        EXPECT_EQ(l.bordered, c.bordered);
        EXPECT_EQ(l.resizable, c.resizable);
        EXPECT_EQ(l.full_screen, c.full_screen);
        // Only a bordered window has a frame.
        EXPECT_EQ(l.outer == l.client, !c.bordered);
    }
    // Full screen covers the monitor whatever size was asked for.
    const TWindowLayout full = ComputeWindowLayout({800, 600, kWindowFullScreen}, {}, kOneFullHd, {4, 30, 4, 4});
    // Full screen ignores the requested 800x600 and takes the monitor's bounds.
    EXPECT_EQ(full.client, (TRect{0, 0, 1920, 1080}));
}

TEST(WindowLayout, TheAreaIsTheChosenMonitorOrWithDesktopAlignAllOfThem) {
    struct Case {
        const char* name;
        bool desktop_align;
        int32_t display;
        int32_t mode;
        int monitor;
        TRect area, client;
    };
    // With desktop_align the area is the union {0,0,3200,1080}, so an 800x600 window sits at
    // ((3200-800)/2, (1080-600)/2) = (1200, 240). Display 2 is the second monitor (index 1), which
    // places the window at 1920+(1280-800)/2 = 2160 and (1024-600)/2 = 212. Display 3 does not
    // exist, so the layout falls back to the primary.
    const std::vector<Case> cases = {
        {"full screen spans every monitor", true, 0, kWindowFullScreen, 0,
         {0, 0, 3200, 1080}, {0, 0, 3200, 1080}},
        {"a window is centred on all of them", true, 0, kWindowWithoutBorder, 0,
         {0, 0, 3200, 1080}, {1200, 240, 2000, 840}},
        {"display 2", false, 2, kWindowWithoutBorder, 1,
         {1920, 0, 3200, 1024}, {2160, 212, 2960, 812}},
        {"display 2 full screen", false, 2, kWindowFullScreen, 1,
         {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}},
        {"a display that does not exist: the primary", false, 3, kWindowWithoutBorder, 0,
         {0, 0, 1920, 1080}, {560, 240, 1360, 840}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLayoutSwitches switches;
        switches.desktop_align = c.desktop_align;
        switches.display = c.display;
        const TWindowLayout l = ComputeWindowLayout({800, 600, c.mode}, switches, kTwo, {});
        EXPECT_EQ(l.monitor, c.monitor);
        EXPECT_EQ(l.area, c.area);
        EXPECT_EQ(l.client, c.client);
    }
}

TEST(WindowLayout, ChooseMonitorTakesTheSwitchElseSearchesThePrimaryFromTheLast) {
    struct Case {
        std::vector<bool> primary;
        int32_t display;
        int expected;
    };
    // A display value from 1 to the monitor count selects that monitor (index display-1). Zero,
    // negative or too-large values search from the last monitor down for a primary. An empty list,
    // or a search that finds none, yields 0. For example, {false, true} with display -1 finds
    // index 1.
    const std::vector<Case> cases = {
        {{}, 0, 0},
        {{}, 1, 0},
        {{false, false, true, false}, 0, 2},
        {{false, true, true}, 0, 2},   // the search starts at the last one
        {{true, false, false}, 0, 0},  // none from the second on: the first
        {{false, false}, 0, 0},
        {{false, false, true}, 1, 0},  // the switch wins over the primary
        {{false, false, true}, 3, 2},
        {{true, false}, 3, 0},  // beyond the list
        {{false, true}, -1, 1},
    };
    for (const Case& c : cases) {
        std::vector<TDisplayMonitor> monitors;
        for (size_t i = 0; i < c.primary.size(); ++i)
            monitors.push_back(Monitor(int(i), {int32_t(i) * 100, 0, int32_t(i) * 100 + 100, 100}, c.primary[i]));
        EXPECT_EQ(ChooseMonitor(monitors, c.display), c.expected)
            << c.primary.size() << " monitors, display " << c.display;
    }
}

TEST(WindowLayout, TheProjectAsksForTheWindowTheEngineWillAskFor) {
    struct Case {
        const char* main;
        TLayoutRequest expected;
    };
    // An empty [Main] means full screen at the passed 1920x1080 screen size. Mode 1 ignores the
    // written size. With opt_scr_full=0 and no size the window is 640x480, and it gets a border
    // only when opt_withoutborder=0.
    const std::vector<Case> cases = {
        {"", {1920, 1080, kWindowFullScreen}},
        {"opt_scr_full=1\nopt_scr_width=800\nopt_scr_height=600", {1920, 1080, kWindowFullScreen}},
        {"opt_scr_full=0\nopt_scr_width=800\nopt_scr_height=600", {800, 600, kWindowWithoutBorder}},
        {"opt_scr_full=0\nopt_withoutborder=0\nopt_scr_width=800\nopt_scr_height=600", {800, 600, kWindowWithBorder}},
        {"opt_scr_full=0", {640, 480, kWindowWithoutBorder}},
        // A screen-sized window has no border and the screen's size ...
        {"opt_scr_full=2\nopt_withoutborder=0\nopt_scr_width=800\nopt_scr_height=600",
         {1920, 1080, kWindowWithoutBorder}},
        // ... and a design-sized one the design size, also without a border.
        {"opt_scr_full=3\nopt_withoutborder=0\nopt_scr_width=800\nopt_scr_height=600",
         {800, 600, kWindowWithoutBorder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        auto project = MakeRef<TIniFile>();
        project->LoadFromUtf8(std::string("[Main]\n") + c.main + "\n");
        const TLayoutRequest r = LayoutRequestFromProject(*project, 1920, 1080);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
        EXPECT_EQ(r.mode, c.expected.mode);
        // The same project read the way the engine reads it must give the same size and mode, so
        // the window laid out by the viewer matches what the engine later asks for.
        const TSlideShowParams engine = TSlideShowParams::FromOptions(ReadShowOptions(*project), 1920, 1080);
        EXPECT_EQ(r.width, engine.width);
        EXPECT_EQ(r.height, engine.height);
        EXPECT_EQ(r.mode, engine.window_mode);
    }
}

TEST(WindowLayout, SwitchesAreReadFromTheCommandLine) {
    // The command line is process-wide, so the text is saved here and restored at the end for the
    // tests that follow.
    const std::string saved = CommandLineText();
    struct Case {
        const char* line;
        bool resize, desktop_align;
        int32_t display;
    };
    // Switch names match regardless of case ("-Resize"). A non-numeric or missing display value
    // leaves display at 0.
    const std::vector<Case> cases = {
        {"kvplayer", false, false, 0},
        {"kvplayer -Resize -display 2", true, false, 2},
        {"kvplayer -desktopalign -display two", false, true, 0},
        {"kvplayer -display", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        InitCommandLine(c.line);
        const TLayoutSwitches s = TLayoutSwitches::FromCommandLine();
        EXPECT_EQ(s.resize, c.resize);
        EXPECT_EQ(s.desktop_align, c.desktop_align);
        EXPECT_EQ(s.display, c.display);
    }
    InitCommandLine(saved);
}

}  // namespace
}  // namespace kv
