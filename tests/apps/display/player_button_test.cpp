// A themed button in kvplayer's window: the normal skin, the hover skin while the pointer
// is over it, and the normal one again when it leaves (the pictures were all made on
// preload; the change only swaps them).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "player_test_support.h"

namespace kvtest {
namespace {

constexpr const char* kButtonCaption = "kv button test";
constexpr uint32_t kNormal = 0xC82828, kHover = 0x28C828, kPressed = 0x2828C8;

// A 24-bit BMP of 12 x 20 pixels of one colour (0xRRGGBB).
std::string SkinBmp(uint32_t rgb) {
    // The row length is rounded up to a multiple of 4 bytes, as BMP rows are padded. Here 12 * 3 =
    // 36 needs no padding, so size = 54 + 36 * 20 = 774: a 14-byte file header, a 40-byte info
    // header, then the pixels.
    const int w = 12, h = 20, row = (w * 3 + 3) / 4 * 4, size = 54 + row * h;
    std::string s(size_t(size), '\0');
    auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i) s[size_t(at + i)] = char((v >> (8 * i)) & 0xFF);
    };
    // The string starts zero-filled, so compression and the other unset header fields stay 0. A
    // positive height at offset 22 stores the rows bottom-up, which makes no difference for a
    // single colour.
    s[0] = 'B';
    s[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    s[26] = 1;
    s[28] = 24;
    put32(34, row * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(54 + y * row + x * 3);
            // BMP stores each pixel as blue, green, red, so 0xC82828 becomes the bytes 28 28 C8.
            s[at] = char(rgb & 0xFF);
            s[at + 1] = char((rgb >> 8) & 0xFF);
            s[at + 2] = char((rgb >> 16) & 0xFF);
        }
    return s;
}

// Each of the nine cells names the file and four coordinates in the 12 x 20 picture. The corners
// are 4 x 4, and the top, bottom and centre take the one-pixel column from 4 to 5.
std::string Cells(const std::string& f) {
    return "LeftTop=" + f + ",0,0,4,4\r\nTop=" + f + ",4,0,5,4\r\nRightTop=" + f + ",8,0,12,4\r\nRight=" + f +
           ",8,4,12,16\r\nRightBottom=" + f + ",8,16,12,20\r\nBottom=" + f + ",4,16,5,20\r\nLeftBottom=" + f +
           ",0,16,4,20\r\nLeft=" + f + ",0,4,4,16\r\nCenter=" + f + ",4,4,5,16\r\n";
}

std::string MakeButtonShow(const TempDir& dir) {
    dir.Write("btn/Project.kvl",
              std::string("[Main]\r\nprojectname=button\r\nopt_scr_width=320\r\nopt_scr_height=240\r\nopt_scr_full=0\r\n"
                          "opt_withoutborder=1\r\nopt_scr_caption=") +
                  kButtonCaption +
                  "\r\nopt_repeat=stop\r\nopt_pausewheninactive=0\r\nopt_scr_hidercolor=0\r\nPathToButtons=buttons\\\r\n"
                  "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=60000\r\n"
                  "[Slide1]\r\nslideid=s1\r\nobject Button:\r\n  GUID={b}\r\n  Theme=plain\r\n  BtnMinWidth=0\r\n"
                  "  Action=gotoslide(1)\r\nend\r\n");
    dir.Write("btn/buttons/plain/theme.ini", "[NormalState]\r\n" + Cells("normal.bmp") + "[HoverState]\r\n" +
                                                  Cells("hover.bmp") + "[ClickState]\r\n" + Cells("pressed.bmp"));
    dir.Write("btn/buttons/plain/normal.bmp", SkinBmp(kNormal));
    dir.Write("btn/buttons/plain/hover.bmp", SkinBmp(kHover));
    dir.Write("btn/buttons/plain/pressed.bmp", SkinBmp(kPressed));
    const std::string show = dir / "button.kvshow";
    const ToolRun pack = RunTool(ToolPath(), {"pack", dir / "btn", "-o", show}, dir);
    // EXPECT rather than ASSERT, because this function returns a value. A failed pack is recorded
    // and the path is still returned.
    EXPECT_EQ(pack.code, 0) << pack.err;
    return show;
}

bool MoveTo(int x, int y) {
    return std::system((Xdotool() + " mousemove " + std::to_string(x) + " " + std::to_string(y) + " >/dev/null 2>&1")
                           .c_str()) == 0;
}

bool WaitForColour(int x, int y, uint32_t rgb, int timeout_ms) {
    const int64_t deadline = NowMs() + timeout_ms;
    // A do-while takes one reading even with a zero timeout. The loop polls without sleeping.
    do {
        const std::optional<uint32_t> pixel = ScreenPixel(x, y);
        if (pixel && NearColor(*pixel, rgb)) return true;
    } while (NowMs() < deadline);
    return false;
}

TEST(PlayerButton, HoverShowsTheHoverSkin) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
    TempDir dir;
    // The pointer is parked in the corner before the window appears, so the button starts without
    // hover.
    ASSERT_TRUE(MoveTo(0, 0));
    PlayerProcess player(dir, {MakeButtonShow(dir)});
    const auto window = FindWindow(kButtonCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    // The square button fills the window's height in its middle.
    const int cx = window->x + window->width / 2, cy = window->y + window->height / 2;
    // If the centre lies within 40 pixels of the corner, the parked pointer could already hover
    // the button, so hover could not be told apart.
    if (cx < 40 && cy < 40) GTEST_SKIP() << "the window lies under the pointer's corner";
    EXPECT_TRUE(WaitForColour(cx, cy, kNormal, 10000)) << "the normal skin was not shown";
    ASSERT_TRUE(MoveTo(cx, cy));
    EXPECT_TRUE(WaitForColour(cx, cy, kHover, 5000)) << "the hover skin was not shown";
    // Going back to the corner is what makes the pointer leave the button.
    ASSERT_TRUE(MoveTo(0, 0));
    EXPECT_TRUE(WaitForColour(cx, cy, kNormal, 5000)) << "the normal skin did not come back";
}

}  // namespace
}  // namespace kvtest
