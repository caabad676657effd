// End-to-end: kvtool render on a loose show with a moving box, a turning picture and a
// masked viewport, at several times of their keyframe animation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "image/bitmap.h"
#include "image/png_codec.h"
#include "render/gl/gl_context.h"
#include "support/tool_run.h"

namespace {

// A PNG of w x h grey (0x80) pixels.
std::string GreyPng(int w, int h) {
    auto bitmap = kv::MakeRef<kv::TDirectBitmap>(w, h, kv::PfR8G8B8());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->SetPixel(x, y, {0x80, 0x80, 0x80, 255});
    std::vector<uint8_t> png = kv::EncodePng(*bitmap);
    return std::string(png.begin(), png.end());
}

constexpr uint32_t kBackground = 0x204060, kRed = 0xFF0000, kGreen = 0x00FF00, kGrey = 0x808080;

class KvtoolRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kv::HeadlessContextAvailable()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here";
        // 320 x 240: a background box; a red box moving from the left to the right; a grey
        // 64 x 32 picture at (160, 180) turning by 90 degrees; a viewport of 80 x 80 at
        // (80, 180) showing green content through a stencil over its left half.
        project_ = dir_.Write(
            "show/Project.kvl",
            "[Main]\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n"
            "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n"
            "[Slide1]\r\n"
            "object Box\r\n  GUID={bg}\r\n  Size=320,240\r\n  FitMode=None\r\n  Color1=#204060\r\n"
            "  Antialiased=0\r\nend\r\n"
            "object Box\r\n  GUID={moving}\r\n  Size=40,40\r\n  FitMode=None\r\n  Color1=#FF0000\r\n"
            "  object KeyPoint\r\n    Origin=SlideBegin\r\n    Time=0\r\n    Position=-50,-50\r\n  end\r\n"
            "  object KeyPoint\r\n    Origin=SlideEnd\r\n    Time=0\r\n    Position=50,-50\r\n  end\r\n"
            "end\r\n"
            "object Image\r\n  GUID={pic}\r\n  ImageName=pic.png\r\n  FitMode=None\r\n"
            "  object KeyPoint\r\n    Origin=SlideBegin\r\n    Time=0\r\n    Position=0,50\r\n    "
            "Angle=0\r\n  end\r\n"
            "  object KeyPoint\r\n    Origin=SlideEnd\r\n    Time=0\r\n    Position=0,50\r\n    Angle=90\r\n "
            " end\r\n"
            "end\r\n"
            "object Viewport\r\n  GUID={vp}\r\n  Size=80,80\r\n  FitMode=None\r\n"
            "  object KeyPoint\r\n    Position=-50,50\r\n  end\r\n"
            "  object MaskStencil\r\n    GUID={stencil}\r\n"
            "    object Box\r\n      GUID={shape}\r\n      Size=40,80\r\n      FitMode=None\r\n"
            "      Color1=#FFFFFF\r\n      Antialiased=0\r\n"
            "      object KeyPoint\r\n        Position=-50,0\r\n      end\r\n    end\r\n"
            "  end\r\n"
            "  object MaskContent\r\n    GUID={content}\r\n"
            "    object Box\r\n      GUID={green}\r\n      Size=80,80\r\n      FitMode=None\r\n"
            "      Color1=#00FF00\r\n      Antialiased=0\r\n    end\r\n"
            "  end\r\n"
            "end\r\n");
        dir_.Write("show/pic.png", GreyPng(64, 32));
    }

    kvtest::ToolRun Render(const std::string& time, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"render", project_, "--time", time, "-o", dir_ / "out.png"};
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

    kvtest::TempDir dir_;
    std::string project_;
};

TEST_F(KvtoolRender, BoxPictureAndMaskAtSeveralTimes) {
    struct Case {
        const char* time;
        int box_x;   // centre of the red box
        bool lying;  // the picture still lies (not yet turned upright)
    } cases[] = {{"0", 80, true}, {"1", 80, true}, {"2000", 160, false}, {"3999", 240, false}};
    for (const Case& c : cases) {
        kvtest::ToolRun r = Render(c.time);
        ASSERT_EQ(r.code, 0) << r.err;
        auto b = Picture();
        ASSERT_TRUE(b);
        ASSERT_EQ(b->Width(), 320);
        ASSERT_EQ(b->Height(), 240);
        SCOPED_TRACE(c.time);
        EXPECT_EQ(Rgb(*b, 5, 5), kBackground);
        // The box: 40 x 40 about (box_x, 60).
        EXPECT_EQ(Rgb(*b, c.box_x, 60), kRed);
        EXPECT_EQ(Rgb(*b, c.box_x - 15, 45), kRed);
        EXPECT_EQ(Rgb(*b, c.box_x - 25, 60), kBackground);
        EXPECT_EQ(Rgb(*b, c.box_x + 25, 60), kBackground);
        // The picture: 64 x 32 lying at the start, 32 x 64 upright at the end; at 2000 ms
        // it is turned by 45 degrees and covers neither test point's far end.
        EXPECT_EQ(Rgb(*b, 160, 180), kGrey);
        if (std::string(c.time) != "2000") {
            EXPECT_EQ(Rgb(*b, 188, 180), c.lying ? kGrey : kBackground);
            EXPECT_EQ(Rgb(*b, 160, 208), c.lying ? kBackground : kGrey);
        } else {
            EXPECT_EQ(Rgb(*b, 188, 180), kBackground);
            EXPECT_EQ(Rgb(*b, 160, 208), kBackground);
        }
        // The viewport: green through the stencil's left half, nothing through the right.
        EXPECT_EQ(Rgb(*b, 50, 180), kGreen);
        EXPECT_EQ(Rgb(*b, 100, 180), kBackground);
    }
}

TEST_F(KvtoolRender, SizeScalesTheFrameAndBarsFillTheRest) {
    kvtest::ToolRun r = Render("2000", {"--size", "640x360"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto b = Picture();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Width(), 640);
    ASSERT_EQ(b->Height(), 360);
    // 320 x 240 fitted into 640 x 360: 480 x 360 at x = 80; black bars left and right.
    EXPECT_EQ(Rgb(*b, 40, 180), 0u);
    EXPECT_EQ(Rgb(*b, 600, 180), 0u);
    EXPECT_EQ(Rgb(*b, 90, 10), kBackground);
    EXPECT_EQ(Rgb(*b, 80 + 240, 90), kRed) << "the box in the middle, scaled by 1.5";
}

// Pictures made from their names are drawn as the player makes them, not as missing files:
// a preset mask (white), the mask of the grey picture (grey) and a text picture
// (transparent until text is drawn: the background shows through).
TEST_F(KvtoolRender, GeneratedPicturesAreMadeNotMissing) {
    auto image = [](const std::string& guid, const std::string& name, const std::string& position) {
        return "object Image\r\n  GUID={" + guid + "}\r\n  ImageName=" + name +
               "\r\n  FitMode=None\r\n  object KeyPoint\r\n    Position=" + position + "\r\n  end\r\nend\r\n";
    };
    std::string project =
        "[Main]\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n"
        "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n"
        "[Slide1]\r\n"
        "object Box\r\n  GUID={bg}\r\n  Size=320,240\r\n  FitMode=None\r\n  Color1=#204060\r\n"
        "  Antialiased=0\r\nend\r\n";
    project += image("preset", "PresetedMask:64:64:0:0:0", "-50,-50");
    project += image("mask", "Mask: pic.png", "50,-50");
    project += image("text", "Text: hello", "0,50");
    project_ = dir_.Write("gen/Project.kvl", project);
    dir_.Write("gen/pic.png", GreyPng(64, 32));
    kvtest::ToolRun r = Render("2000");
    ASSERT_EQ(r.code, 0) << r.err;
    auto b = Picture();
    ASSERT_TRUE(b);
    // Slide centre (160, 120); positions are percent of half the slide.
    EXPECT_EQ(Rgb(*b, 80, 60), 0xFFFFFFu) << "preset mask";
    EXPECT_EQ(Rgb(*b, 100, 75), 0xFFFFFFu) << "preset mask";
    EXPECT_EQ(Rgb(*b, 240, 60), kGrey) << "mask of the grey picture";
    EXPECT_EQ(Rgb(*b, 160, 180), kBackground) << "text picture";
    EXPECT_EQ(Rgb(*b, 150, 175), kBackground) << "text picture";
}

TEST_F(KvtoolRender, FailuresAndUsage) {
    kvtest::ToolRun r = kvtest::RunTool(
        KV_KVTOOL_PATH, {"render", dir_ / "none.kvshow", "--time", "0", "-o", dir_ / "x.png"}, dir_);
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.empty());
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {{{"render", project_, "-o", "x.png"}, "--time is missing"},
                 {{"render", project_, "--time", "0"}, "-o OUT.png is missing"},
                 {{"render", project_, "--time", "0", "-o", "x.png", "--size", "0x10"}, "--size needs WxH"},
                 {{"render", "--time", "0", "-o", "x.png"}, "SHOW is missing"}};
    for (const Case& c : cases) {
        r = kvtest::RunTool(KV_KVTOOL_PATH, c.args, dir_);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// The frame kvtool renders of a show at 2000 ms; null (with the failure reported) when
// it cannot.
kv::TRef<kv::TDirectBitmap> RenderAt2000(const kvtest::TempDir& dir, const std::string& project) {
    const kvtest::ToolRun r =
        kvtest::RunTool(KV_KVTOOL_PATH, {"render", project, "--time", "2000", "-o", dir / "out.png"}, dir);
    EXPECT_EQ(r.code, 0) << r.err;
    if (r.code != 0) return nullptr;
    std::ifstream in(dir / "out.png", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return kv::ReadPng(bytes);
}

// A level-of-detail bias of whole levels draws a smaller copy: a checkerboard of single
// pixels drawn at its own size keeps its pixels without a bias and turns grey with one.
TEST(KvtoolRenderMip, LodBiasChoosesASmallerCopy) {
    if (!kv::HeadlessContextAvailable()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here";
    kvtest::TempDir dir;
    auto bitmap = kv::MakeRef<kv::TDirectBitmap>(64, 64, kv::PfR8G8B8());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            bitmap->SetPixel(x, y, {v, v, v, 255});
        }
    const std::vector<uint8_t> png = kv::EncodePng(*bitmap);
    dir.Write("show/checker.png", std::string(png.begin(), png.end()));
    for (const int bias : {0, 1}) {
        SCOPED_TRACE(bias);
        const std::string project = dir.Write(
            "show/Project.kvl",
            "[Main]\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n"
            "[Slide1]\r\nobject Image\r\n  GUID={pic}\r\n  ImageName=checker.png\r\n  FitMode=None\r\n  MipLodBias=" +
                std::to_string(bias) + "\r\nend\r\n");
        const auto out = RenderAt2000(dir, project);
        ASSERT_TRUE(out);
        // The picture's middle: neighbouring pixels differ fully at level 0, not at all at level 1.
        int spread = 0;
        for (int x = 150; x < 170; ++x) {
            const int a = out->PixelAt(x, 120).g, b = out->PixelAt(x + 1, 120).g;
            spread = std::max(spread, std::abs(a - b));
        }
        if (bias == 0)
            EXPECT_GT(spread, 200);
        else
            EXPECT_LT(spread, 40);
    }
}

// "Blur" softens an object's edges: a white box on black keeps hard edges without it and
// spreads into its surroundings with it, in the middle still white.
TEST(KvtoolRenderBlur, BlurSoftensTheObjectsEdges) {
    if (!kv::HeadlessContextAvailable()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here";
    kvtest::TempDir dir;
    for (const int blur : {0, 3}) {
        SCOPED_TRACE(blur);
        const std::string project = dir.Write(
            "show/Project.kvl",
            "[Main]\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n"
            "[Slide1]\r\n"
            "object Box\r\n  GUID={bg}\r\n  Size=320,240\r\n  FitMode=None\r\n  Color1=#000000\r\n  Antialiased=0\r\nend\r\n"
            "object Box\r\n  GUID={white}\r\n  Size=100,100\r\n  FitMode=None\r\n  Color1=#FFFFFF\r\n  Antialiased=0\r\n"
            "  object KeyPoint\r\n    Blur=" + std::to_string(blur) + "\r\n  end\r\nend\r\n");
        const auto out = RenderAt2000(dir, project);
        ASSERT_TRUE(out);
        // The box spans x 110 … 210 at y 120.
        const int centre = out->PixelAt(160, 120).g, outside = out->PixelAt(213, 120).g,
                  inside = out->PixelAt(207, 120).g;
        EXPECT_GT(centre, 200);
        if (blur == 0) {
            EXPECT_EQ(outside, 0);
            EXPECT_EQ(inside, 255);
        } else {
            EXPECT_GT(outside, 20) << "no light spreads past the edge";
            EXPECT_LT(inside, 235) << "the edge stays hard";
        }
    }
}

}  // namespace
