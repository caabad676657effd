#pragma once
// A show whose slides can be told apart from outside: four slides, each filled with its own
// colour, in a borderless 320 x 240 window with a caption of its own.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "player_test_support.h"

namespace kvtest {

constexpr const char* kCaption = "kv window test";
// One colour per slide, filling it (a box of the slide's own shape).
constexpr std::array<uint32_t, 4> kSlideColors = {0xE02020, 0x20C020, 0x2040E0, 0xE0E020};

struct ColorShowOptions {
    std::string repeat = "repeat";
    int slide_ms = 2000;
    bool full_screen = false;
    // The action of each slide's filling box ("" for none).
    std::array<std::string, 4> actions = {};
    // More lines of [Main] ("key=value\r\n" each).
    std::string main_lines = {};
    // The lines of each slide's incoming transition ("" for the show's default).
    std::string effect_lines = {};
};

// Packs the show into dir/colors.kvshow; result: its path.
inline std::string MakeColorShow(const TempDir& dir, const ColorShowOptions& o) {
    std::string project =
        "[Main]\r\nprojectname=colors\r\nopt_scr_width=320\r\nopt_scr_height=240\r\nopt_scr_full=" +
        std::string(o.full_screen ? "1" : "0") + "\r\n"
        "opt_withoutborder=1\r\nopt_scr_caption=" +
        std::string(kCaption) + "\r\nopt_repeat=" + o.repeat +
        "\r\nopt_pausewheninactive=0\r\nopt_scr_hidercolor=0\r\n" + o.main_lines + "[Times]\r\nopt_slidescount=4\r\n";
    for (int i = 1; i <= 4; ++i)
        project += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * o.slide_ms) + "\r\n";
    for (size_t i = 0; i < 4; ++i) {
        char color[8];
        std::snprintf(color, sizeof color, "#%06X", kSlideColors[i]);
        project += "[Slide" + std::to_string(i + 1) + "]\r\nslideid=s" + std::to_string(i + 1) +
                   "\r\n";
        if (!o.effect_lines.empty()) project += "object TheEffect: AnEffect\r\n" + o.effect_lines + "end\r\n";
        project += std::string("object Box:\r\n  Size=4000,3000\r\n  Color1=") + color + "\r\n";
        if (!o.actions[i].empty()) project += "  Action=" + o.actions[i] + "\r\n";
        project += "end\r\n";
    }
    dir.Write("colors/Project.kvl", project);
    const std::string show = dir / "colors.kvshow";
    const ToolRun pack = RunTool(ToolPath(), {"pack", dir / "colors", "-o", show}, dir);
    EXPECT_EQ(pack.code, 0) << pack.err;
    return show;
}

// Which slide the centre of the window shows; -1 for none (or not yet drawn).
inline int SlideShown(const WindowGeometry& window) {
    const std::optional<uint32_t> pixel = ScreenPixel(window.x + window.width / 2, window.y + window.height / 2);
    if (!pixel) return -1;
    for (size_t i = 0; i < kSlideColors.size(); ++i)
        if (NearColor(*pixel, kSlideColors[i])) return int(i);
    return -1;
}

// Waits up to timeout_ms for the window to show the slide.
inline bool WaitForSlide(const WindowGeometry& window, int slide, int timeout_ms) {
    const int64_t deadline = NowMs() + timeout_ms;
    while (NowMs() < deadline)
        if (SlideShown(window) == slide) return true;
    return false;
}

}  // namespace kvtest
