/*
 * Reads the navigation bar's options from the project's Main section, with their defaults. It also
 * maps anchor and button names to their enum values, indices and actions.
 */
#include "navbar/nav_options.h"

#include <algorithm>

#include "config/case_fold.h"
#include "config/ini.h"

namespace kv {

namespace {

// Ordered as TNavAnchor's enumerators, so an index converts straight to the enum.
constexpr std::array<std::string_view, 9> kAnchorNames = {
    "Left-Top", "Top", "Right-Top", "Right", "Right-Bottom", "Bottom", "Left-Bottom", "Left", "Center"};

}  // namespace

TNavAnchor ParseNavAnchor(std::string_view text) {
    for (size_t i = 0; i < kAnchorNames.size(); ++i)
        if (SameName(text, kAnchorNames[i])) return TNavAnchor(i);
    // Unknown text, empty included, falls back to the centre.
    return TNavAnchor::kCenter;
}

const char* NavAnchorName(TNavAnchor anchor) {
    const size_t i = size_t(anchor);
    // A value outside the table gives "Center" instead of reading past its end.
    return i < kAnchorNames.size() ? kAnchorNames[i].data() : "Center";
}

int NavButtonIndex(std::string_view name) {
    for (size_t i = 0; i < kNavButtonNames.size(); ++i)
        if (kNavButtonNames[i] == name) return int(i);
    return -1;
}

TKvlActionInfo NavButtonAction(std::string_view name) {
    // In the order of kNavButtonNames, so a name's index picks its action.
    static constexpr TKvlActionKind kKinds[] = {kActionGotoSlide, kActionPrevSlide, kActionNextSlide,
                                                kActionPause,     kActionPrint,     kActionHelp,
                                                kActionExit};
    const int i = NavButtonIndex(name);
    if (i < 0) return {};
    return TKvlActionInfo{kKinds[i], 0, {}};
}

TNavOptions ReadNavOptions(const TIniFile& project) {
    TNavOptions o;
    const TIniSection* m = project.Section("Main");
    // Without a Main section every option keeps its default.
    if (!m) return o;
    o.enabled = m->ReadFlag("opt_fcp", false);
    o.description = m->ReadText("opt_nav_inifile");
    o.show_background = m->ReadFlag("opt_nav_showbg", false);
    o.hue = m->ReadInteger("opt_nav_hue", 0);
    o.view_scale = m->ReadReal("opt_nav_viewscale", 10);
    o.use_video_scale = m->ReadFlag("opt_nav_usevideoscale", false);
    o.offset = m->ReadReal("opt_nav_offset", 0);
    o.anchor = ParseNavAnchor(m->ReadText("opt_cp", "Center"));
    // The count is clamped to 0..256, so a negative count reads no names and a huge one reads at
    // most 256. The numbered keys start at 1.
    const int32_t count = std::clamp(m->ReadInteger("opt_newnavbuttons_count", 0), 0, kMaxNavButtonNames);
    for (int32_t i = 1; i <= count; ++i)
        o.buttons.push_back(ReadIniText(m->FindNumberedKey("opt_newnavbutton", i)));
    o.hide = m->ReadFlag("opt_hidenavbar", false);
    o.hide_interval_s = m->ReadInteger("opt_nav_hideinterval", 0);
    o.hide_fade_ms = m->ReadInteger("opt_nav_hidefadeout", 1000);
    o.show_fade_ms = m->ReadInteger("opt_nav_fadein", 500);
    o.window_area = m->ReadFlag("opt_nav_wndbottom", true);
    o.video_exit = m->ReadFlag("opt_nav_videoexit", true);
    return o;
}

}  // namespace kv
