#pragma once
// The monitors of the display, as full-screen windows and window layouts need them.

#include <string>
#include <vector>

#include "foundation/geometry.h"

namespace kv {

struct TDisplayMonitor {
    int index = 0;  // as SetFullScreen and TForm::MonitorIndex count
    std::string name;
    TRect bounds;     // the whole monitor in screen coordinates
    TRect work_area;  // without the desktop's panels and docks
    bool primary = false;
    int refresh_rate = 0;  // Hz; 0 when unknown
    double vertical_dpi = 0;  // pixels per inch, as the window system reports it; 0 when unknown
};

// Every monitor, as the window system lists its displays; empty when the application has
// no video. The primary monitor is the first one listed (the window system lists the one
// the user made primary first), wherever it lies on the desktop. This is the one list of
// monitors: the render layer's monitor list is made from it.
std::vector<TDisplayMonitor> Monitors();

}  // namespace kv
