#include "viewer/window_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/engine_codes.h"
#include "engine/show_loader.h"
#include "foundation/command_line.h"
#include "model/show_options.h"

namespace kv {

namespace {

// The smallest client side a layout gives; smaller requests would make a window that
// cannot be drawn into (and a scale that divides by nothing).
constexpr int32_t kMinClientSide = 10;
// The largest side a show may ask for: a hostile size must not overflow the frame's sums.
constexpr int32_t kMaxClientSide = 65535;

// Nearest integer, halves to the even neighbour.
int32_t RoundHalfEven(double value) {
    const double r = std::nearbyint(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return value < 0 ? INT32_MIN : INT32_MAX;
    return static_cast<int32_t>(r);
}

TRect UnionOfMonitors(const std::vector<TDisplayMonitor>& monitors) {
    TRect area = monitors.front().bounds;
    for (const TDisplayMonitor& m : monitors) {
        area.left = std::min(area.left, m.bounds.left);
        area.top = std::min(area.top, m.bounds.top);
        area.right = std::max(area.right, m.bounds.right);
        area.bottom = std::max(area.bottom, m.bounds.bottom);
    }
    return area;
}

}  // namespace

TLayoutSwitches TLayoutSwitches::FromCommandLine() {
    TLayoutSwitches s;
    s.resize = HasSwitch("resize");
    s.desktop_align = HasSwitch("desktopalign");
    std::string value;
    int32_t number = 0;
    if (SwitchValue("display", 0, value) && ParseDecimalInt32(value, number)) s.display = number;
    return s;
}

TLayoutRequest LayoutRequestFromProject(const TIniFile& project, int32_t screen_width, int32_t screen_height) {
    // The engine's own rule, so that its layout notification asks for the same window.
    const TSlideShowParams params =
        TSlideShowParams::FromOptions(ReadShowOptions(project), screen_width, screen_height);
    return {params.width, params.height, params.window_mode};
}

int ChooseMonitor(const std::vector<TDisplayMonitor>& monitors, int32_t display_switch) {
    const int count = static_cast<int>(monitors.size());
    if (display_switch >= 1 && display_switch <= count) return display_switch - 1;
    for (int i = count - 1; i >= 1; --i)
        if (monitors[size_t(i)].primary) return i;
    return 0;
}

TWindowLayout ComputeWindowLayout(const TLayoutRequest& request, const TLayoutSwitches& switches,
                                  const std::vector<TDisplayMonitor>& monitors, const TRect& frame) {
    const int32_t w = std::clamp(request.width, kMinClientSide, kMaxClientSide);
    const int32_t h = std::clamp(request.height, kMinClientSide, kMaxClientSide);
    const int32_t mode = request.mode == kWindowFullScreen || request.mode == kWindowWithBorder
                             ? request.mode
                             : int32_t(kWindowWithoutBorder);

    TWindowLayout layout;
    layout.full_screen = mode == kWindowFullScreen;
    layout.bordered = mode == kWindowWithBorder;
    layout.resizable = layout.bordered && switches.resize;

    // The frame's thickness on each side; only a bordered window has one.
    TRect edges;
    if (layout.bordered)
        edges = {std::max(frame.left, 0), std::max(frame.top, 0), std::max(frame.right, 0), std::max(frame.bottom, 0)};
    const int32_t frame_w = edges.left + edges.right;
    const int32_t frame_h = edges.top + edges.bottom;

    layout.monitor = ChooseMonitor(monitors, switches.display);
    if (monitors.empty())
        layout.area = {0, 0, layout.full_screen ? w : w + frame_w, layout.full_screen ? h : h + frame_h};
    else if (switches.desktop_align)
        layout.area = UnionOfMonitors(monitors);
    else
        layout.area = monitors[size_t(layout.monitor)].bounds;
    const TRect& area = layout.area;

    int32_t client_w = layout.full_screen ? area.Width() : w;
    int32_t client_h = layout.full_screen ? area.Height() : h;
    if (client_w + frame_w > area.Width() || client_h + frame_h > area.Height()) {
        const double scale = std::min(double(area.Height() - frame_h) / h, double(area.Width() - frame_w) / w);
        client_w = std::max(RoundHalfEven(w * scale), kMinClientSide);
        client_h = std::max(RoundHalfEven(h * scale), kMinClientSide);
    }
    const int32_t outer_w = client_w + frame_w;
    const int32_t outer_h = client_h + frame_h;

    // Integer halving drops the fraction toward zero, also when the window is larger.
    const int32_t left = area.left + (area.Width() - outer_w) / 2;
    const int32_t top = area.top + (area.Height() - outer_h) / 2;
    layout.outer = {left, top, left + outer_w, top + outer_h};
    layout.client = {left + edges.left, top + edges.top, left + edges.left + client_w, top + edges.top + client_h};
    return layout;
}

}  // namespace kv
