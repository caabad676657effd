#pragma once
// The project's options of the navigation bar (section "Main"), the names of its buttons
// and the action each of them carries.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/action.h"

namespace kv {

class TIniFile;

// Where the classic bar sits in its area (opt_cp).
enum class TNavAnchor : int32_t {
    kLeftTop,
    kTop,
    kRightTop,
    kRight,
    kRightBottom,
    kBottom,
    kLeftBottom,
    kLeft,
    kCenter,
};

struct TNavOptions {
    bool enabled = false;                     // opt_fcp
    std::string description;                  // opt_nav_inifile
    bool show_background = false;             // opt_nav_showbg
    int32_t hue = 0;                          // opt_nav_hue, degrees
    double view_scale = 10;                   // opt_nav_viewscale, percent of the area height
    bool use_video_scale = false;             // opt_nav_usevideoscale
    double offset = 0;                        // opt_nav_offset, percent of the half-extent
    TNavAnchor anchor = TNavAnchor::kCenter;  // opt_cp
    std::vector<std::string> buttons;         // opt_newnavbutton1.. (opt_newnavbuttons_count of them)
    bool hide = false;                        // opt_hidenavbar
    int32_t hide_interval_s = 0;              // opt_nav_hideinterval
    int32_t hide_fade_ms = 1000;              // opt_nav_hidefadeout
    int32_t show_fade_ms = 500;               // opt_nav_fadein
    bool window_area = true;                  // opt_nav_wndbottom
    bool video_exit = true;                   // opt_nav_videoexit
};

// The most button names read (a count beyond it is an author's slip or a hostile file).
inline constexpr int32_t kMaxNavButtonNames = 256;

TNavOptions ReadNavOptions(const TIniFile& project);
// "Left-Top" ... "Center" without regard to case; anything else is the centre.
TNavAnchor ParseNavAnchor(std::string_view text);
const char* NavAnchorName(TNavAnchor anchor);

// The seven button names, exactly as written (case-sensitive).
inline constexpr std::array<std::string_view, 7> kNavButtonNames = {"home",  "backward", "forward", "pause",
                                                                    "print", "help",     "exit"};
// The index of a button name in kNavButtonNames, -1 when it is none of them.
int NavButtonIndex(std::string_view name);
// What pressing the named button does; kind 0 for a name that is no button.
TKvlActionInfo NavButtonAction(std::string_view name);

}  // namespace kv
