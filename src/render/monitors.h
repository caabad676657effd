#pragma once
// TMonitorList: the process-wide list of monitors (the drawing context is T3DScreen,
// render/screen.h). A platform layer installs the source of monitor information (the
// window system's displays); without one a single monitor "DISPLAY" is reported, which is
// what a machine without a display renders for.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "render/types.h"

namespace kv {

struct TMonitor {
    uintptr_t handle = 0;
    int number = 0;
    TRect bounds;
    TRect work_area;
    bool primary = false;
    std::string device_name;
    int refresh_rate = 0;  // Hz; 0 when unknown
};

class TMonitorList {
public:
    using TSource = std::function<std::vector<TMonitor>()>;

    // Size of the monitor reported when no source is installed.
    static constexpr int32_t kDefaultWidth = 1920, kDefaultHeight = 1080;

    // The monitors, queried on first use and after Refresh().
    std::vector<TMonitor> Monitors();
    int MonitorCount() { return int(Monitors().size()); }
    // The monitor with the largest overlap with a rectangle (the first one on ties, 0 when
    // none overlaps).
    int MonitorIndexOf(const TRect& rect);
    void Refresh();
    // Installs the source of monitor information (nothing restores the default).
    void SetSource(TSource source);

private:
    std::mutex lock_;
    TSource source_;
    std::vector<TMonitor> monitors_;
    bool valid_ = false;
};

TMonitorList& MonitorList();

// Makes TMonitorList list the platform layer's monitors (platform/monitors.h), the one list of
// the window system's displays.
void UseDisplayMonitors();

// The single monitor used without a monitor source.
TMonitor DefaultMonitor();

}  // namespace kv
