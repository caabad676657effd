// End-to-end: kvtool render of pictures whose keyframes carry colour filters. Between two
// keyframes the drawn colour is the blend of the two tables' colours by the progress of
// the colour group.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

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

std::string KeyPoint(int time, const std::string& filters) {
    return "  object KeyPoint\r\n    Origin=SlideBegin\r\n    Time=" + std::to_string(time) + "\r\n" + filters +
           "  end\r\n";
}

std::string Filter(const std::string& type, const std::string& lines = {}) {
    return "    object Filter:" + type + "\r\n" + lines + "    end\r\n";
}

struct Rgb {
    int r, g, b;
};

class KvtoolRenderGrading : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kv::HeadlessContextAvailable()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here";
        dir_.Write("show/orange.png", SolidPng(64, 64, 200, 100, 50));
        dir_.Write("show/red.png", SolidPng(64, 64, 255, 0, 0));
    }

    // 320 x 240: the orange picture left of the centre (88 ... 152), the red one right of it
    // (168 ... 232), each with two keyframes (0 and 2000 ms) carrying the given filters.
    void WriteShow(const std::string& orange_a, const std::string& orange_b, const std::string& red_a,
                   const std::string& red_b) {
        project_ = dir_.Write(
            "show/Project.kvl",
            "[Main]\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n"
            "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n"
            "[Slide1]\r\n"
            "object Image\r\n  GUID={orange}\r\n  ImageName=orange.png\r\n  FitMode=None\r\n"
            "  Filtering=Nearest\r\n" +
                KeyPoint(0, "    Position=-25,0\r\n" + orange_a) + KeyPoint(2000, "    Position=-25,0\r\n" + orange_b) +
                "end\r\n"
                "object Image\r\n  GUID={red}\r\n  ImageName=red.png\r\n  FitMode=None\r\n  Filtering=Nearest\r\n" +
                KeyPoint(0, "    Position=25,0\r\n" + red_a) + KeyPoint(2000, "    Position=25,0\r\n" + red_b) +
                "end\r\n");
    }

    // The colours at the centres of the two pictures.
    void Render(const std::string& time, Rgb& orange, Rgb& red) {
        kvtest::ToolRun r =
            kvtest::RunTool(KV_KVTOOL_PATH, {"render", project_, "--time", time, "-o", dir_ / "out.png"}, dir_);
        ASSERT_EQ(r.code, 0) << r.err;
        std::ifstream in(dir_ / "out.png", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto b = kv::ReadPng(bytes);
        ASSERT_TRUE(b);
        auto at = [&](int x, int y) {
            kv::TBgra8 p = b->PixelAt(x, y);
            return Rgb{p.r, p.g, p.b};
        };
        orange = at(120, 120);
        red = at(200, 120);
    }

    kvtest::TempDir dir_;
    std::string project_;
};

void ExpectNear(const Rgb& got, const Rgb& want, int tolerance, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

TEST_F(KvtoolRenderGrading, StripsAndVolumesBlendBetweenKeyframes) {
    // Orange: inverted, then plain (strips). Red: hue turned by 180 degrees, then inverted
    // (volume tables on both sides).
    WriteShow(Filter("Invert"), "", Filter("HSL", "      Hue=180\r\n"), Filter("Invert"));
    struct Case {
        const char* time;
        Rgb orange, red;
    } cases[] = {
        {"0", {55, 155, 205}, {1, 252, 255}},
        {"1000", {128, 128, 128}, {0, 254, 255}},  // halfway: the average of the two tables
        {"3000", {200, 100, 50}, {0, 255, 255}},
    };
    for (const Case& c : cases) {
        Rgb orange{}, red{};
        Render(c.time, orange, red);
        ExpectNear(orange, c.orange, 1, std::string("orange at ") + c.time);
        ExpectNear(red, c.red, 1, std::string("red at ") + c.time);
    }
}

TEST_F(KvtoolRenderGrading, TreeReportsTheGrading) {
    WriteShow(Filter("Invert") + Filter("Levels"), "", Filter("HSL", "      Hue=20\r\n      Disable=1\r\n"), "");
    kvtest::ToolRun r =
        kvtest::RunTool(KV_KVTOOL_PATH, {"tree", project_, "--slide", "1", "--time", "500", "--json"}, dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"grade\": {\"form\": 2, \"t\": 0.25, \"a\": [\"Invert\", \"Levels\"], \"b\": []}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"grade\": {\"form\": 0, \"t\": 0, \"a\": [], \"b\": []}"), std::string::npos) << r.out;
    // Objects without filters have no grading to show.
    WriteShow("", "", "", "");
    r = kvtest::RunTool(KV_KVTOOL_PATH, {"tree", project_, "--slide", "1", "--time", "500", "--json"}, dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("\"grade\""), std::string::npos) << r.out;
}

}  // namespace
