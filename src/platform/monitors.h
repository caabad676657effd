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
};

// Every monitor, the primary one first; empty when the application has no video.
std::vector<TDisplayMonitor> Monitors();

}  // namespace kv
