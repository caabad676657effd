#pragma once
// Where the main window goes for a show: the window a show asks for (its client size and
// mode: full screen, with a border, without one) placed on a monitor, or across all of
// them, shrunk to fit when it is larger than its area, and centred.
//
// Plain functions of plain values, so that every case can be tested without a display.

#include <cstdint>
#include <vector>

#include "foundation/geometry.h"
#include "platform/monitors.h"

namespace kv {

class TIniFile;

// The command-line switches that change the layout.
struct TLayoutSwitches {
    bool resize = false;        // "resize": a bordered window can be resized
    bool desktop_align = false; // "desktopalign": the area is every monitor together
    int32_t display = 0;        // "display": 1-based monitor number; 0 when not given

    static TLayoutSwitches FromCommandLine();
};

// What the show asks for: the client size and the TKvlWindowMode.
struct TLayoutRequest {
    int32_t width = 640;
    int32_t height = 480;
    int32_t mode = 0;
};

struct TWindowLayout {
    bool bordered = false;
    bool resizable = false;
    bool full_screen = false;   // mode 0
    int monitor = 0;            // index into the monitor list of the target area
    TRect area;                 // the target area (a monitor, or the union of all)
    TRect outer;                // the window with its frame, in screen coordinates
    TRect client;               // the client area, in screen coordinates
};

// The request a project makes before the engine has opened it: the same rule as the
// engine's layout notification, so the window never changes size when the show opens.
// screen: the primary screen's size.
TLayoutRequest LayoutRequestFromProject(const TIniFile& project, int32_t screen_width, int32_t screen_height);

// The monitor a layout uses: the one numbered by the switch when it exists, else the
// primary one (searched from the last monitor down to the second; the first when none of
// those is primary). Index into monitors; 0 when the list is empty.
int ChooseMonitor(const std::vector<TDisplayMonitor>& monitors, int32_t display_switch);

// Lays a request out. frame: the extra size of a bordered window's frame (left, top,
// right, bottom thickness); used for mode 1 only. Width and height below 10 count as 10.
TWindowLayout ComputeWindowLayout(const TLayoutRequest& request, const TLayoutSwitches& switches,
                                  const std::vector<TDisplayMonitor>& monitors, const TRect& frame);

}  // namespace kv
