// End-to-end: kvtool picture makes "Button: " names from a show's theme: a container holds
// the description as the entry PathToButtons + theme + "\", a show on disk as "theme.ini"
// in that folder; "aqua" is the player's own when the show has none.

#include <gtest/gtest.h>

#include "package/show_builder.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

// A 24-bit bottom-up BMP of w x h pixels of one colour.
std::string Bmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // Rows pad to a multiple of 4 bytes: 12 pixels take 36 bytes, and 11 pixels take 33, padded to
    // 36.
    const int row = (w * 3 + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header.
    const int size = 54 + row * h;
    std::string s(size_t(size), '\0');
    auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i) s[size_t(at + i)] = char((v >> (8 * i)) & 0xFF);
    };
    s[0] = 'B';
    s[1] = 'M';
    // The fields are file size, pixel offset, header size, width, a positive height (which makes
    // the rows bottom-up), one plane, 24 bits and image size.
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
            // Pixels are stored blue, green, red.
            s[at] = char(b);
            s[at + 1] = char(g);
            s[at + 2] = char(r);
        }
    return s;
}

const char* kProject =
    "[Main]\r\nopt_scr_width=640\r\nopt_scr_height=480\r\nPathToButtons=buttons\\\r\n"
    "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n[Slide1]\r\n";

// Each of the three states cuts nine pieces, given as file, left, top, right, bottom; they reach x
// = 12 and y = 20, so an 11-pixel-wide skin falls one short.
std::string Description(const std::string& skin) {
    std::string d;
    for (const char* state : {"NormalState", "HoverState", "ClickState"}) {
        d += std::string("[") + state + "]\r\n";
        d += "LeftTop=" + skin + ",0,0,4,4\r\nTop=" + skin + ",4,0,5,4\r\nRightTop=" + skin + ",8,0,12,4\r\n";
        d += "Right=" + skin + ",8,4,12,16\r\nRightBottom=" + skin + ",8,16,12,20\r\nBottom=" + skin + ",4,16,5,20\r\n";
        d += "LeftBottom=" + skin + ",0,16,4,20\r\nLeft=" + skin + ",0,4,4,16\r\nCenter=" + skin + ",4,4,5,16\r\n";
    }
    return d + "[TextParams]\r\nColor=#FFFFFF\r\n";
}

class KvtoolButton : public ::testing::Test {
protected:
    kvtest::ToolRun Picture(const std::string& show, const std::string& name) {
        // kvtool runs inside dir_; its stdout is expected to be the picture's size as WxH.
        return kvtest::RunTool(KV_KVTOOL_PATH, {"picture", show, name}, dir_);
    }
    kvtest::TempDir dir_;
};

TEST_F(KvtoolButton, ThemesOfLooseShowsAndContainers) {
    dir_.Write("loose/Project.kvl", kProject);
    dir_.Write("loose/buttons/mine/theme.ini", Description("skin.bmp"));
    dir_.Write("loose/buttons/mine/skin.bmp", Bmp(12, 20, 200, 40, 40));
    dir_.Write("loose/buttons/small/theme.ini", Description("small.bmp"));
    dir_.Write("loose/buttons/small/small.bmp", Bmp(11, 20, 200, 40, 40));  // a pixel narrower

    // Here the container's entry for the theme folder itself holds the description, with a blue
    // skin instead of the loose show's red one.
    const std::string packed = kvtest::PackedShow(
        {{"Project.kvl", kProject},
         {"buttons\\mine\\", Description("skin.bmp")},
         {"buttons\\mine\\skin.bmp", Bmp(12, 20, 40, 40, 200)}},
        kv::TPackMode::kDeflated);
    const std::string container = dir_.Write("packed.kvshow", packed);

    const struct {
        std::string show, name, out;
    } cases[] = {
        {dir_ / "loose/Project.kvl", "Button: mine:1:120:0:0:0", "120x20\n"},
        {dir_ / "loose/Project.kvl", "Button: MINE:0:30:90:0:0", "30x20\n"},
        {dir_ / "loose/Project.kvl", "Button: small:0:30:0:0:0", "30x20\n"},  // the error picture
        {dir_ / "loose/Project.kvl", "Button: aqua:2:100:0:0:0", "100x64\n"},  // the player's own
        {dir_ / "loose/Project.kvl", "Button: nothing:0:50:0:0:0", "1x1\n"},
        {dir_ / "loose/Project.kvl", "Button: mine:0:99999:0:0:0", "1x1\n"},  // past the limits
        {container, "Button: mine:1:64:0:0:0", "64x20\n"},
    };
    // Every case exits 0, even the refused ones, which print 1x1; the width comes from the name
    // and the height from the skin.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = Picture(c.show, c.name);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace
