// kvplayer end to end on a virtual X server: a text takes its hover colour while the pointer
// is over it and its pressed colour while the button is held, from one picture.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "player_test_support.h"

namespace kvtest {
namespace {

constexpr const char* kTextCaption = "kv text test";
constexpr uint32_t kNormal = 0x2040E0, kHover = 0xE0E020, kPressed = 0x20C020;

// One slide: a full block character as high as the slide, in three colours.
std::string MakeTextShow(const TempDir& dir) {
    const std::string project =
        "\xEF\xBB\xBF[Main]\r\nprojectname=text\r\nopt_scr_width=320\r\nopt_scr_height=240\r\nopt_scr_full=0\r\n"
        "opt_withoutborder=1\r\nopt_scr_caption=" + std::string(kTextCaption) +
        "\r\nopt_repeat=stop\r\nopt_pausewheninactive=0\r\nopt_scr_hidercolor=0\r\n"
        "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=60000\r\n"
        "[Slide1]\r\nslideid=s1\r\nobject Text:\r\n  Text=\xE2\x96\x88\r\n  TextColor=#2040E0\r\n"
        "  TextColorHover=#E0E020\r\n  TextColorClick=#20C020\r\n  Action=gotoslide(1)\r\n"
        "  object KeyPoint:\r\n    Origin=SlideBegin\r\n    Time=0\r\n    ScaleX=100\r\n    ScaleY=100\r\n  end\r\n"
        "end\r\n";
    dir.Write("text/Project.kvl", project);
    const std::string show = dir / "text.kvshow";
    const ToolRun pack = RunTool(ToolPath(), {"pack", dir / "text", "-o", show}, dir);
    EXPECT_EQ(pack.code, 0) << pack.err;
    return show;
}

bool WaitForColor(int x, int y, uint32_t color, int timeout_ms) {
    const int64_t deadline = NowMs() + timeout_ms;
    while (NowMs() < deadline) {
        const auto pixel = ScreenPixel(x, y);
        if (pixel && NearColor(*pixel, color)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool Pointer(const std::string& what) {
    return std::system((Xdotool() + " " + what + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(PlayerText, HoverAndPressedColoursFollowThePointer) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
    TempDir dir;
    const std::string show = MakeTextShow(dir);
    ASSERT_TRUE(Pointer("mousemove 0 0"));
    PlayerProcess player(dir, {show});
    const auto window = FindWindow(kTextCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    const int cx = window->x + window->width / 2, cy = window->y + window->height / 2;
    ASSERT_TRUE(WaitForColor(cx, cy, kNormal, 10000)) << std::hex << ScreenPixel(cx, cy).value_or(0);
    // Clicks in the first second belong to whatever started the player.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));

    ASSERT_TRUE(Pointer("mousemove " + std::to_string(cx) + " " + std::to_string(cy)));
    EXPECT_TRUE(WaitForColor(cx, cy, kHover, 5000)) << std::hex << ScreenPixel(cx, cy).value_or(0);
    ASSERT_TRUE(Pointer("mousedown 1"));
    EXPECT_TRUE(WaitForColor(cx, cy, kPressed, 5000)) << std::hex << ScreenPixel(cx, cy).value_or(0);
    ASSERT_TRUE(Pointer("mouseup 1"));
    ASSERT_TRUE(Pointer("mousemove 0 0"));
    EXPECT_TRUE(WaitForColor(cx, cy, kNormal, 5000)) << std::hex << ScreenPixel(cx, cy).value_or(0);

    ASSERT_TRUE(SendKey(*window, "Escape"));
    EXPECT_TRUE(player.WaitExit(10000));
}

}  // namespace
}  // namespace kvtest
