#pragma once
// The show-level options of a project's section "Main" that the model, the engine and the
// viewer read, in one place with their defaults, and the screen-saver forcing that rewrites
// some of them before anyone reads them.

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

class TIniFile;

// What the show does when it reaches its end.
enum class TRepeatMode : int32_t { kRepeat = 0, kClose = 1, kStop = 2 };

// "repeat", "close" or "stop" in any letter case; anything else repeats.
TRepeatMode ParseRepeatMode(std::string_view text);
// The keyword of a mode, as the project writes it.
const char* RepeatModeName(TRepeatMode mode);

// Keys that decide how transitions are drawn at random: off, each run draws afresh; on, the
// pool's order and the random patterns (the mosaic's) come from the stored seed.
inline constexpr std::string_view kDeterministicEffectsKey = "opt_deterministic_effects";
inline constexpr std::string_view kEffectsSeedKey = "opt_effects_seed";

struct TShowOptions {
    int32_t full_screen = 1;               // opt_scr_full: 0 window, 1 full, 2 screen-sized, 3 design-sized
    bool without_border = true;            // opt_withoutborder
    std::string project_name = "KvlShow";  // projectname
    std::string caption;                   // opt_scr_caption (the project name when missing)
    bool caption_written = false;          // opt_scr_caption is there
    int32_t design_width = 0;              // opt_scr_width (0 when missing: the slide geometry's default)
    int32_t design_height = 0;             // opt_scr_height
    bool fixed_size = false;               // opt_scr_fullfixedsize
    bool has_ratio = false;                // opt_scr_ratio present and readable
    double ratio = 0;                      // opt_scr_ratio
    int32_t minor_version = 13;            // MinorVersion
    uint32_t hider_color = 0;              // opt_scr_hidercolor as written: red in the lowest byte
    float unsharp_amount = 0;              // opt_scr_unsharpamount
    bool no_exclusive = false;             // opt_scr_noexclusive
    bool pause_when_inactive = true;       // opt_pausewheninactive
    TRepeatMode repeat = TRepeatMode::kRepeat;  // opt_repeat
    bool manual_show = false;                   // opt_manualshow
    bool screen_saver = false;                  // opt_ssaver
    bool control_panel = false;                 // opt_fcp: the navigation bar
    int32_t hide_cursor = 0;                    // opt_hidecursor: 0 never, 1 at once, 2 after the interval
    int32_t hide_cursor_interval = 0;           // opt_hc2_hideinterval, seconds
    std::string exe_name;                       // opt_exefn: the name the show is known by
    std::string project_file_path;              // ProjectFilePath
    std::string path_to_buttons;                // PathToButtons
    int32_t custom_dialogs = 0;                 // opt_customdialogscount
    bool logo = false;                          // opt_logo (only with a logo file)
    std::string logo_file;                      // opt_logo_fn
    int32_t logo_position = 0;                  // opt_logo_pos
    double logo_opacity = 100;                  // opt_logo_opacity, percent
    double logo_offset = 0;                     // opt_logo_offset, percent of the half window
    double logo_size = 10;                      // opt_logo_size, percent of the slide area height
    bool deterministic_effects = false;         // see kDeterministicEffectsKey
    int32_t effects_seed = 0;                   // see kEffectsSeedKey

    // The background behind the slides as a pixel value: red, green and blue in their
    // usual places (0x00RRGGBB), alpha 0.
    uint32_t BackgroundPixel() const;
};

// Reads the options of section "Main" (keys without regard to case).
TShowOptions ReadShowOptions(const TIniFile& project);

// How the show's window is laid out.
enum TKvlWindowMode : int32_t {
    kWindowFullScreen = 0,
    kWindowWithBorder = 1,
    kWindowWithoutBorder = 2,
};

// The window a show asks for, from its options: full screen (the primary screen's size),
// or a window of the design size (640 x 480 without one) with or without a border.
struct TSlideShowParams {
    std::string project_name = "KvlShow";
    int32_t full_screen = 1;
    bool has_border = false;
    std::string caption;
    int32_t width = 0, height = 0;  // the window's client size
    int32_t window_mode = 0;        // TKvlWindowMode

    // screen: the primary screen's size.
    static TSlideShowParams FromOptions(const TShowOptions& options, int32_t screen_width, int32_t screen_height);
};

// A program whose file name ends in ".scr" (any case) runs as a screen saver: the document
// is made to say so (full screen, repeating, pointer hidden, no navigation bar) whatever
// the author chose; any other program clears the screen-saver option. True in screen-saver
// mode.
bool ApplyScreenSaverMode(TIniFile& project, const std::string& program_path);

// The name of the section that describes slide index (counting from 0): "Slide" + (i + 1).
std::string SlideSectionName(int32_t index);

}  // namespace kv
