// End-to-end: kvtool picture and the texts of kvtool tree on a loose show.

#include <gtest/gtest.h>

#include <png.h>

#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

struct Png {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

// A file that cannot be read gives a Png of width 0, which callers use as a failure mark.
Png ReadPng(const std::string& path) {
    Png p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGBA;
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed RGBA rows.
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) return {};
    p.w = int(image.width);
    p.h = int(image.height);
    return p;
}

class KvtoolPicture : public ::testing::Test {
protected:
    void SetUp() override {
        // Slide 2 holds one text object whose text uses the SlideIndex and SlidesCount
        // placeholders.
        dir_.Write("show/Project.kvl",
                   "\xEF\xBB\xBF[Main]\r\nopt_scr_width=640\r\nopt_scr_height=480\r\n"
                   "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=4000\r\nopt_synchpos2=8000\r\n"
                   "[Slide2]\r\n"
                   "object Text\r\n  GUID={t}\r\n  Text=Slide <%SlideIndex%>\xE2\x80\xA8of <%SlidesCount%>\r\n"
                   "  object KeyPoint\r\n    ScaleX=20\r\n    ScaleY=20\r\n  end\r\nend\r\n");
    }
    kvtest::ToolRun Kvtool(const std::vector<std::string>& args) {
        return kvtest::RunTool(KV_KVTOOL_PATH, args, dir_);
    }
    kvtest::TempDir dir_;
};

TEST_F(KvtoolPicture, TextNamesArePicturesOfTheirOwn) {
    const std::string png = dir_ / "text.png";
    const auto r = Kvtool({"picture", dir_ / "show/Project.kvl", "Text: DejaVu Sans:0.01:0:0:Bold:1:1:0:\"<H>i\"", "-o", png});
    ASSERT_EQ(r.code, 0) << r.err;
    const Png p = ReadPng(png);
    ASSERT_GT(p.w, 10);
    EXPECT_EQ(r.out, std::to_string(p.w) + "x" + std::to_string(p.h) + "\n");
    // White everywhere, the coverage in the alpha (straight alpha).
    int opaque = 0, clear = 0;
    // Only the red byte is checked for white; with straight alpha the colour stays 255 while the
    // alpha carries coverage.
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        EXPECT_EQ(p.rgba[i], 255);
        opaque += p.rgba[i + 3] == 255;
        clear += p.rgba[i + 3] == 0;
    }
    // More than 20 fully opaque and 20 fully clear pixels show that real glyph coverage was drawn.
    EXPECT_GT(opaque, 20);
    EXPECT_GT(clear, 20);
}

TEST_F(KvtoolPicture, AMissingFileGivesThePlaceholderAndFails) {
    const std::string png = dir_ / "missing.png";
    const auto r = Kvtool({"picture", dir_ / "show/Project.kvl", "nothere.jpg", "-o", png});
    // The exit code is 1 when the source file is missing, yet the placeholder picture is still
    // written.
    EXPECT_EQ(r.code, 1);
    EXPECT_GT(ReadPng(png).w, 0) << "the placeholder is written";
    // Without a picture name the arguments are incomplete, which gives exit code 2.
    EXPECT_EQ(Kvtool({"picture", dir_ / "show/Project.kvl"}).code, 2);
}

TEST_F(KvtoolPicture, TreeListsTheExpandedLinesAndThePictureOfTexts) {
    const auto r = Kvtool({"tree", dir_ / "show/Project.kvl", "--slide", "2", "--time", "100", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    // At slide 2 of 2, the placeholders expand and the text splits into two lines.
    EXPECT_NE(r.out.find("\"lines\": [\"Slide 2\", \"of 2\"]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"picture\": \"Text: :"), std::string::npos) << r.out;
}

}  // namespace
