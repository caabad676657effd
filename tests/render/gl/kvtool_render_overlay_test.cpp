// End-to-end: kvtool render draws the overlay above the slide: the show's logo, the dialogs
// asked for with --dialog, and the bars around the slide area over whatever reaches past it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "image/png_codec.h"
#include "render/gl/gl_context.h"
#include "support/tool_run.h"

namespace {

std::string SolidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    auto bitmap = kv::MakeRef<kv::TDirectBitmap>(w, h, kv::PfR8G8B8());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->SetPixel(x, y, {b, g, r, 255});
    std::vector<uint8_t> png = kv::EncodePng(*bitmap);
    return std::string(png.begin(), png.end());
}

constexpr uint32_t kSlideColour = 0x204060, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// A 320 x 240 show drawn at 640 x 360: the slide area is 480 x 360 at x = 80, with black
// bands left and right. The slide is a dark blue box and a red box whose right half reaches
// past the slide's right edge; the dialog "D" is a blue 160 x 120 box in the middle; the
// logo a green 64 x 32 picture, 20 % of the area high (144 x 72 on screen).
class KvtoolRenderOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kv::HeadlessContextAvailable()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here";
        dir_.Write("show/logo.png", SolidPng(64, 32, 0, 255, 0));
    }

    std::string Project(const std::string& logo) {
        return dir_.Write(
            "show/Project.kvl",
            "[Main]\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n" + logo +
                "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n"
                "[Slide1]\r\n"
                "object Box\r\n  GUID={bg}\r\n  Size=320,240\r\n  FitMode=None\r\n  Color1=#204060\r\n"
                "  Antialiased=0\r\nend\r\n"
                "object Box\r\n  GUID={past}\r\n  Size=160,40\r\n  FitMode=None\r\n  Color1=#FF0000\r\n"
                "  Antialiased=0\r\n  object KeyPoint\r\n    Position=100,0\r\n  end\r\nend\r\n"
                "[dialog_D]\r\nDialogPause=1\r\n"
                "object Box\r\n  GUID={dlg}\r\n  Size=160,120\r\n  FitMode=None\r\n  Color1=#0000FF\r\n"
                "  Antialiased=0\r\nend\r\n");
    }

    static std::string Logo(int position, int opacity) {
        return "opt_logo=1\r\nopt_logo_fn=logo.png\r\nopt_logo_size=20\r\nopt_logo_pos=" +
               std::to_string(position) + "\r\nopt_logo_opacity=" + std::to_string(opacity) + "\r\n";
    }

    kvtest::ToolRun Render(const std::string& project, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"render", project,   "--time", "2000",
                                         "--size", "640x360", "-o",     dir_ / "out.png"};
        args.insert(args.end(), more.begin(), more.end());
        return kvtest::RunTool(KV_KVTOOL_PATH, args, dir_);
    }

    kv::TRef<kv::TDirectBitmap> Picture() {
        std::ifstream in(dir_ / "out.png", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return kv::ReadPng(bytes);
    }

    static uint32_t Rgb(const kv::TBitmap& b, int x, int y) {
        kv::TBgra8 p = b.PixelAt(x, y);
        return uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
    }
    // Each channel within 3 of the expected one.
    static bool Near(uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int(a >> shift & 255) - int(b >> shift & 255)) > 3) return false;
        return true;
    }

    kvtest::TempDir dir_;
};

TEST_F(KvtoolRenderOverlay, LogoAtItsPlaceAndOpacity) {
    // Green at 50 % over the slide colour.
    const uint32_t half = (0x20 / 2) << 16 | ((0x40 + 0xFF) / 2) << 8 | (0x60 / 2);
    struct Case {
        int position, opacity;
        int x, y;    // inside the logo
        int ox, oy;  // just outside it, inside the slide area
        uint32_t inside;
    } cases[] = {
        {5, 100, 84, 4, 228, 4, kGreen},           // top left: 80 .. 224 x 0 .. 72
        {7, 50, 555, 355, 410, 355, half},         // bottom right: 416 .. 560 x 288 .. 360
        {4, 0, 320, 150, 320, 140, kSlideColour},  // centre, invisible: 248 .. 392 x 144 .. 216
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        kvtest::ToolRun r = Render(Project(Logo(c.position, c.opacity)));
        ASSERT_EQ(r.code, 0) << r.err;
        auto b = Picture();
        ASSERT_TRUE(b);
        EXPECT_TRUE(Near(Rgb(*b, c.x, c.y), c.inside)) << std::hex << Rgb(*b, c.x, c.y);
        EXPECT_EQ(Rgb(*b, c.ox, c.oy), kSlideColour);
        EXPECT_EQ(Rgb(*b, 40, 180), 0u) << "the band stays black";
    }
}

TEST_F(KvtoolRenderOverlay, DialogUnderTheLogoAndCleanBands) {
    const std::string project = Project(Logo(4, 100));
    kvtest::ToolRun r = Render(project, {"--dialog", "D"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto b = Picture();
    ASSERT_TRUE(b);
    // The dialog: 240 x 180 about the middle (200 .. 440 x 90 .. 270); the logo over it.
    EXPECT_EQ(Rgb(*b, 210, 100), kBlue);
    EXPECT_EQ(Rgb(*b, 430, 260), kBlue);
    EXPECT_EQ(Rgb(*b, 320, 180), kGreen);
    EXPECT_EQ(Rgb(*b, 190, 100), kSlideColour);
    // The red box reaches from x 440 to 680: the part past the slide area is under the band.
    EXPECT_EQ(Rgb(*b, 500, 180), kRed);
    EXPECT_EQ(Rgb(*b, 555, 180), kRed);
    EXPECT_EQ(Rgb(*b, 565, 180), 0u);
    EXPECT_EQ(Rgb(*b, 630, 180), 0u);

    // The same name twice: the second request closes it, as a button would.
    r = Render(project, {"--dialog", "D", "--dialog", "D"});
    ASSERT_EQ(r.code, 0) << r.err;
    b = Picture();
    ASSERT_TRUE(b);
    EXPECT_EQ(Rgb(*b, 210, 100), kSlideColour);

    r = Render(project, {"--dialog", "Nope"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("No dialog Nope"), std::string::npos) << r.err;
}

}  // namespace
