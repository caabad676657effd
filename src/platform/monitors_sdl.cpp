/*
 * Builds the monitor list from SDL's video displays, giving each display whose bounds SDL can
 * report its name, work area, refresh rate and vertical DPI where SDL knows them.
 */
#include <SDL.h>

#include "platform/monitors.h"
#include "platform/sdl_internal.h"

namespace kv {

std::vector<TDisplayMonitor> Monitors() {
    std::vector<TDisplayMonitor> monitors;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return monitors;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds, usable;
        // A display without bounds is left out, while m.index keeps SDL's own number, so list
        // positions and indexes can then differ.
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        // Without a usable area, the work area is the whole monitor.
        if (SDL_GetDisplayUsableBounds(i, &usable) != 0) usable = bounds;
        TDisplayMonitor m;
        m.index = i;
        const char* name = SDL_GetDisplayName(i);
        m.name = name ? name : "";
        m.bounds = sdl::RectOf(bounds);
        m.work_area = sdl::RectOf(usable);
        // SDL lists the primary display first.
        m.primary = monitors.empty();
        SDL_DisplayMode mode{};
        if (SDL_GetCurrentDisplayMode(i, &mode) == 0) m.refresh_rate = mode.refresh_rate;
        float vdpi = 0;
        if (SDL_GetDisplayDPI(i, nullptr, nullptr, &vdpi) == 0 && vdpi > 0) m.vertical_dpi = vdpi;
        monitors.push_back(m);
    }
    return monitors;
}

}  // namespace kv
