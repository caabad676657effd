/*
 * Turns the project's section "Main" into a TShowOptions value, keeping each field's declared
 * default when its key is absent, and derives from those options the window a show asks for.
 * ApplyScreenSaverMode writes into the project, so it must run before ReadShowOptions for its
 * forced values to be seen. The repeat keyword is parsed and named here in both directions, and
 * slide section names are built from zero-based indexes.
 */
#include "model/show_options.h"

#include <algorithm>

#include "config/case_fold.h"
#include "config/ini.h"
#include "model/layout.h"

namespace kv {

// Matching is by SameName; "repeat" itself and any unknown or empty text fall through to kRepeat,
// so a misspelt keyword never fails the read.
TRepeatMode ParseRepeatMode(std::string_view text) {
    if (SameName(text, "close")) return TRepeatMode::kClose;
    if (SameName(text, "stop")) return TRepeatMode::kStop;
    return TRepeatMode::kRepeat;
}

// kRepeat breaks out of the switch instead of returning, so a value outside the three enumerators
// also ends at "repeat".
const char* RepeatModeName(TRepeatMode mode) {
    switch (mode) {
        case TRepeatMode::kClose:
            return "close";
        case TRepeatMode::kStop:
            return "stop";
        case TRepeatMode::kRepeat:
            break;
    }
    return "repeat";
}

// Swaps the lowest and third bytes: the stored colour has red lowest, the pixel has red in bits
// 16-23. Example: 0x000000FF (red) becomes 0x00FF0000; the top byte is dropped, so alpha is 0.
uint32_t TShowOptions::BackgroundPixel() const {
    const uint32_t c = hider_color;
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Without a section "Main" every default stands and the caption is the default project name.
TShowOptions ReadShowOptions(const TIniFile& project) {
    TShowOptions o;
    const TIniSection* main = project.Section("Main");
    if (!main) {
        o.caption = o.project_name;
        return o;
    }
    const TIniSection& m = *main;
    o.full_screen = m.ReadInteger("opt_scr_full", o.full_screen);
    o.without_border = m.ReadFlag("opt_withoutborder", o.without_border);
    o.project_name = m.ReadText("projectname", o.project_name);
    // The caption falls back to the project name just read, so projectname must be read first;
    // caption_written records whether the key itself was there, which the read value alone cannot
    // tell.
    o.caption = m.ReadText("opt_scr_caption", o.project_name);
    o.caption_written = m.FindKey("opt_scr_caption") != nullptr;
    o.design_width = m.ReadInteger("opt_scr_width", 0);
    o.design_height = m.ReadInteger("opt_scr_height", 0);
    o.fixed_size = m.ReadFlag("opt_scr_fullfixedsize", false);
    // has_ratio stays false both when the key is absent and when ParseIniReal rejects its value,
    // so ratio means something only with has_ratio.
    if (const TIniItem* ratio = m.FindKey("opt_scr_ratio")) {
        if (auto v = ParseIniReal(ratio->Value())) {
            o.has_ratio = true;
            o.ratio = *v;
        }
    }
    o.minor_version = m.ReadInteger("MinorVersion", o.minor_version);
    // Written as a signed decimal by some authoring versions: keep the 32 bits.
    o.hider_color = uint32_t(m.ReadInt64("opt_scr_hidercolor", 0));
    o.unsharp_amount = float(m.ReadReal("opt_scr_unsharpamount", 0));
    o.no_exclusive = m.ReadFlag("opt_scr_noexclusive", false);
    o.pause_when_inactive = m.ReadFlag("opt_pausewheninactive", true);
    o.repeat = ParseRepeatMode(m.ReadText("opt_repeat", "repeat"));
    o.manual_show = m.ReadFlag("opt_manualshow", false);
    o.screen_saver = m.ReadFlag("opt_ssaver", false);
    o.control_panel = m.ReadFlag("opt_fcp", false);
    o.hide_cursor = m.ReadInteger("opt_hidecursor", 0);
    o.hide_cursor_interval = m.ReadInteger("opt_hc2_hideinterval", 0);
    o.exe_name = m.ReadText("opt_exefn");
    o.project_file_path = m.ReadText("ProjectFilePath");
    o.path_to_buttons = m.ReadText("PathToButtons");
    o.custom_dialogs = m.ReadInteger("opt_customdialogscount", 0);
    o.logo_file = m.ReadText("opt_logo_fn");
    // The logo is on only when its flag is set and a file name is given; logo_file keeps its value
    // either way.
    o.logo = m.ReadFlag("opt_logo", false) && !o.logo_file.empty();
    o.logo_position = m.ReadInteger("opt_logo_pos", 0);
    // A value that is no number is the default; the opacity is a percentage.
    o.logo_opacity = std::clamp(FiniteOr(m.ReadReal("opt_logo_opacity", 100), 100), 0.0, 100.0);
    o.logo_offset = FiniteOr(m.ReadReal("opt_logo_offset", 0), 0);
    o.logo_size = FiniteOr(m.ReadReal("opt_logo_size", 10), 10);
    o.deterministic_effects = m.ReadFlag(kDeterministicEffectsKey, false);
    o.effects_seed = m.ReadInteger(kEffectsSeedKey, 0);
    return o;
}

// The file name is what follows the last slash or backslash (the whole path when there is none),
// and it must be longer than ".scr", so a bare ".scr" is no screen saver. "Main" is created when
// missing, and opt_ssaver is written in both cases, clearing a stored true.
bool ApplyScreenSaverMode(TIniFile& project, const std::string& program_path) {
    const size_t slash = program_path.find_last_of("/\\");
    const std::string_view file =
        std::string_view(program_path).substr(slash == std::string::npos ? 0 : slash + 1);
    const bool saver = file.size() > 4 && SameName(file.substr(file.size() - 4), ".scr");
    TIniSection* main = project.SectionOrCreate("Main");
    main->WriteFlag("opt_ssaver", saver);
    if (saver) {
        main->WriteFlag("opt_fcp", false);
        main->WriteInteger("opt_hidecursor", 1);
        main->WriteInteger("opt_scr_full", 1);
        main->WriteText("opt_repeat", "repeat");
    }
    return saver;
}

// Widening to int64 before adding one keeps INT32_MAX from overflowing; index 0 gives "Slide1".
std::string SlideSectionName(int32_t index) {
    return "Slide" + std::to_string(int64_t(index) + 1);
}

// Only full_screen 0 and 3 take the design size, 640 x 480 where it is 0 or negative; other modes
// keep the screen size passed in. A border is possible only in mode 0. Example: mode 3 without a
// design width gives 640 x 480 and, has_border being false, kWindowWithoutBorder.
TSlideShowParams TSlideShowParams::FromOptions(const TShowOptions& o, int32_t screen_width, int32_t screen_height) {
    TSlideShowParams p;
    p.project_name = o.project_name;
    p.full_screen = o.full_screen;
    p.has_border = o.full_screen == 0 && !o.without_border;
    p.caption = o.caption.empty() ? o.project_name : o.caption;
    p.width = screen_width;
    p.height = screen_height;
    if (o.full_screen == 0 || o.full_screen == 3) {
        p.width = o.design_width > 0 ? o.design_width : 640;
        p.height = o.design_height > 0 ? o.design_height : 480;
    }
    p.window_mode = o.full_screen == 1 ? kWindowFullScreen : p.has_border ? kWindowWithBorder : kWindowWithoutBorder;
    return p;
}

}  // namespace kv
