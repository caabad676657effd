#pragma once
// The frame the player shows at a show time, drawn headless (kvtool render, print, save).

#include <cstdint>
#include <string>
#include <vector>

#include "package/show_locator.h"
#include "render/pixel_buffer.h"

namespace kvtool {

// At width × height (the show's design size unless has_size), with the named dialogs of
// the show open on top, and with the navigation bar as a pointer move shows it (for a
// display of `dpi`) when navigation_bar. Raises when the show cannot be drawn.
kv::TPixelBuffer DrawShowFrame(kv::TKvlShowLocator& show, double time, bool has_size, int32_t width, int32_t height,
                               const std::vector<std::string>& dialogs = {}, bool navigation_bar = false,
                               double dpi = 96);

}  // namespace kvtool
