// End-to-end: kvtool video on clip files, and kvtool render of a show whose slide plays a
// clip, at chosen times (each frame exact), with the placeholders of missing and broken
// files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "image/bitmap.h"
#include "image/png_codec.h"
#include "render/gl/gl_context.h"
#include "support/tool_run.h"
#include "video/clip_maker.h"

using namespace kvtest;

namespace {

kv::TRef<kv::TDirectBitmap> ReadPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return kv::ReadPng(bytes);
}

// The number painted into a frame drawn at (left, top) with the given width, read on row y.
int NumberAt(const kv::TBitmap& b, int left, int width, int y) {
    std::vector<uint8_t> row(static_cast<size_t>(width), 0);
    for (int x = 0; x < width; ++x) row[size_t(x)] = b.PixelAt(left + x, y).g;
    // Drawn through the video tables: 16 -> 0, 235 -> 255.
    for (auto& v : row) v = v > 128 ? 235 : 16;
    return ReadNumberFromLuma(row.data(), width);
}

std::string Clip(const ClipRecipe& recipe) {
    std::string error;
    std::string bytes = MakeClip(recipe, error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

}  // namespace

TEST(KvtoolVideo, PrintsThePropertiesAndDrawsAFrame) {
    TempDir dir;
    ClipRecipe recipe;
    recipe.codec = "libx264";
    recipe.width = 160;
    recipe.height = 90;
    recipe.frames = 100;
    const std::string file = dir.Write("clip.mp4", Clip(recipe));
    ToolRun run = RunTool(KV_KVTOOL_PATH, {"video", file}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"width\": 160, \"height\": 90, \"fps\": [25, 1], \"frames\": 100, \"duration\": 4000, \"codec\": "
              "\"H264\", \"container\": 3, \"unreliable\": false, \"field_order\": \"progressive\", \"aspect\": 1, "
              "\"format\": \"yuv\"}\n");

    run = RunTool(KV_KVTOOL_PATH, {"video", dir / "missing.mp4"}, dir);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("missing.mp4"), std::string::npos) << run.err;
    run = RunTool(KV_KVTOOL_PATH, {"video", dir.Write("text.mp4", "plain text")}, dir);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("Video load error:"), std::string::npos) << run.err;

    if (!kv::HeadlessContextAvailable()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here";
    for (int n : {0, 37, 99}) {
        run = RunTool(KV_KVTOOL_PATH, {"video", file, "--frame", std::to_string(n), "-o", dir / "f.png"}, dir);
        ASSERT_EQ(run.code, 0) << run.err;
        auto picture = ReadPicture(dir / "f.png");
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Width(), 160);
        EXPECT_EQ(NumberAt(*picture, 0, 160, 45), n);
    }
}

class KvtoolRenderVideo : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kv::HeadlessContextAvailable()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here";
        ClipRecipe recipe;
        recipe.codec = "libx264";
        recipe.frames = 100;  // 4 s at 25 fps, 160 x 96
        dir_.Write("show/clip.mp4", Clip(recipe));
        dir_.Write("show/broken.mp4", "not a video");
    }

    // One slide of 320 x 240 showing the named video at its natural size in the middle.
    std::string Show(const std::string& video_keys) {
        return dir_.Write("show/Project.kvl",
                          "[Main]\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n"
                          "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=8000\r\n"
                          "[Slide1]\r\n"
                          "object Video\r\n  GUID={video}\r\n  FitMode=None\r\n" +
                              video_keys + "end\r\n");
    }

    kv::TRef<kv::TDirectBitmap> Render(const std::string& project, double time) {
        ToolRun run = RunTool(KV_KVTOOL_PATH, {"render", project, "--time", std::to_string(time), "-o", dir_ / "out.png"},
                              dir_);
        EXPECT_EQ(run.code, 0) << run.err;
        return ReadPicture(dir_ / "out.png");
    }

    TempDir dir_;
};

TEST_F(KvtoolRenderVideo, EachTimeShowsItsFrame) {
    const std::string plain = Show("  FileName=clip.mp4\r\n");
    // time -> frame: round(t x 25 / 1000); past the clip's end its last frame stays.
    for (auto [time, frame] : {std::pair{0.0, 0}, {1000.0, 25}, {2520.0, 63}, {3990.0, 99}, {7000.0, 99}}) {
        auto picture = Render(plain, time);
        ASSERT_TRUE(picture);
        EXPECT_EQ(NumberAt(*picture, 80, 160, 120), frame) << "at " << time;
    }
    // Starting later in the slide, half speed, from 1 s into the file.
    const std::string shifted = Show("  FileName=clip.mp4\r\n  StartKVLTime=1000\r\n  FPSMultiplier=0.5\r\n"
                                     "  StartVideoTime=1000\r\n");
    for (auto [time, frame] : {std::pair{500.0, 25}, {3000.0, 50}}) {
        auto picture = Render(shifted, time);
        ASSERT_TRUE(picture);
        EXPECT_EQ(NumberAt(*picture, 80, 160, 120), frame) << "at " << time;
    }
}

TEST_F(KvtoolRenderVideo, MissingAndBrokenFilesShowTheirPlaceholders) {
    for (const char* name : {"nothing.mp4", "broken.mp4"}) {
        auto picture = Render(Show(std::string("  FileName=") + name + "\r\n"), 1000);
        ASSERT_TRUE(picture);
        // The placeholder's dark grey field (with its text) in the middle of the slide.
        int grey = 0, all = 0;
        for (int y = 110; y < 130; ++y)
            for (int x = 120; x < 200; ++x, ++all) {
                const kv::TBgra8 p = picture->PixelAt(x, y);
                grey += std::abs(p.r - 100) < 8 && std::abs(p.g - 100) < 8 && std::abs(p.b - 100) < 8;
            }
        EXPECT_GT(grey, all / 3) << name;
    }
}

TEST_F(KvtoolRenderVideo, PlayingKeepsTheClipInStepWithTheShow) {
    const std::string show = Show("  FileName=clip.mp4\r\n");
    ToolRun run = RunTool(KV_KVTOOL_PATH,
                          {"play", show, "--size", "320x240", "--until", "3000", "--frames-at", "500,1500,2500", "--out", dir_ / "frames"},
                          dir_);
    ASSERT_EQ(run.code, 0) << run.err;
    // The frame on screen at a show time is the frame of that time, give or take the
    // frames the engine draws between two of its passes.
    for (int t : {500, 1500, 2500}) {
        auto picture = ReadPicture(dir_ / ("frames/frame_" + std::to_string(t) + ".png"));
        ASSERT_TRUE(picture) << t;
        EXPECT_NEAR(NumberAt(*picture, 80, 160, 120), t * 25 / 1000, 2) << "at " << t;
    }
}
