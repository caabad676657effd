// End-to-end: kvtool transition between two plain pictures, and kvtool effects.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "image/png_codec.h"
#include "render/gl/gl_context.h"
#include "support/tool_run.h"

namespace {

std::string SolidPng(int w, int h, kv::TBgra8 c) {
    auto bitmap = kv::MakeRef<kv::TDirectBitmap>(w, h, kv::PfR8G8B8());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->SetPixel(x, y, c);
    std::vector<uint8_t> png = kv::EncodePng(*bitmap);
    return std::string(png.begin(), png.end());
}

class KvtoolTransition : public ::testing::Test {
protected:
    void SetUp() override {
        red_ = dir_.Write("red.png", SolidPng(64, 32, {0, 0, 255, 255}));
        blue_ = dir_.Write("blue.png", SolidPng(64, 32, {255, 0, 0, 255}));
    }
    kvtest::ToolRun Kvtool(std::vector<std::string> args) { return kvtest::RunTool(KV_KVTOOL_PATH, args, dir_); }
    kv::TRef<kv::TDirectBitmap> Picture() {
        std::ifstream in(dir_ / "out.png", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return kv::ReadPng(bytes);
    }
    static uint32_t Rgb(const kv::TBitmap& b, int x, int y) {
        const kv::TBgra8 p = b.PixelAt(x, y);
        return uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
    }
    kvtest::TempDir dir_;
    std::string red_, blue_;
};

TEST_F(KvtoolTransition, DrawsTheChangeAtAProgressOrAsAStrip) {
    if (!kv::HeadlessContextAvailable()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here";
    // A push from the right half way: the old picture on the left half, the new on the right.
    kvtest::ToolRun r = Kvtool({"transition", "push:direction=0100", "--progress", "0.5", red_, blue_, "-o", dir_ / "out.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    kv::TRef<kv::TDirectBitmap> px = Picture();
    ASSERT_TRUE(px);
    EXPECT_EQ(px->Width(), 64) << "the first picture's size";
    EXPECT_EQ(px->Height(), 32);
    EXPECT_EQ(Rgb(*px, 10, 16), 0xFF0000u);
    EXPECT_EQ(Rgb(*px, 31, 16), 0xFF0000u);
    EXPECT_EQ(Rgb(*px, 32, 16), 0x0000FFu);
    // Three frames from 0 to 1 of a mosaic, at a size of its own: old, mixed, new.
    r = Kvtool({"transition", "mosaic:cols=4,rows=2,appearence=3,seed=7", "--strip", "3", red_, blue_, "-o",
                dir_ / "out.png", "--size", "40x20"});
    ASSERT_EQ(r.code, 0) << r.err;
    px = Picture();
    ASSERT_TRUE(px);
    EXPECT_EQ(px->Width(), 120);
    EXPECT_EQ(px->Height(), 20);
    EXPECT_EQ(Rgb(*px, 5, 10), 0xFF0000u);
    EXPECT_EQ(Rgb(*px, 115, 10), 0x0000FFu);
    // A picture narrower than the frame stands on the background.
    r = Kvtool({"transition", "dissolve", "--progress", "0", red_, blue_, "-o", dir_ / "out.png", "--size", "64x64",
                "--background", "#00FF00"});
    ASSERT_EQ(r.code, 0) << r.err;
    px = Picture();
    EXPECT_EQ(Rgb(*px, 32, 2), 0x00FF00u);
    EXPECT_EQ(Rgb(*px, 32, 32), 0xFF0000u);
}

// The 3D kinds: a flip shaded by its turn, a page curl as a strip, a swap at half time.
TEST_F(KvtoolTransition, DrawsTheThreeDimensionalKinds) {
    if (!kv::HeadlessContextAvailable()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here";
    kvtest::ToolRun r = Kvtool({"transition", "flip:direction=0100,spin_center=1", "--progress", "0.25", red_, blue_,
                                "-o", dir_ / "out.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    kv::TRef<kv::TDirectBitmap> px = Picture();
    ASSERT_TRUE(px);
    // The old picture in the middle, darkened to round(cos(pi / 4) x 155 + 100) = 210; its
    // left half turned away (the background beside it), its right half towards the eye.
    EXPECT_NEAR(double((Rgb(*px, 32, 16) >> 16) & 255), 210, 2);
    EXPECT_EQ(Rgb(*px, 1, 16), 0x000000u);
    EXPECT_NEAR(double((Rgb(*px, 62, 16) >> 16) & 255), 210, 2);
    r = Kvtool({"transition", "curling:direction=8,radius=0.1,pipe=0,usecolor=1,color=#FFFFFF", "--strip", "9", red_,
                blue_, "-o", dir_ / "out.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    px = Picture();
    ASSERT_TRUE(px);
    EXPECT_EQ(px->Width(), 9 * 64);
    // The first frame the old page whole, the last the new slide; between them the white
    // back of the page somewhere.
    EXPECT_EQ(Rgb(*px, 32, 16), 0xFF0000u);
    EXPECT_EQ(Rgb(*px, 8 * 64 + 32, 16), 0x0000FFu);
    int white = 0;
    for (int x = 64; x < 8 * 64; ++x) white += Rgb(*px, x, 16) == 0xFFFFFFu;
    EXPECT_GT(white, 0);
    r = Kvtool({"transition", "swap:direction=0010", "--progress", "0.5", red_, blue_, "-o", dir_ / "out.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    px = Picture();
    // From the left: the new picture on the left, the old one on the right.
    EXPECT_EQ(Rgb(*px, 10, 16), 0x0000FFu);
    EXPECT_EQ(Rgb(*px, 54, 16), 0xFF0000u);
    r = Kvtool({"effects"});
    EXPECT_NE(r.out.find("direction=8          from the right edge"), std::string::npos) << r.out;
}

TEST_F(KvtoolTransition, RefusesWhatItCannotDraw) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err;
    };
    const Case cases[] = {
        {{"sparkle", "--progress", "0.5"}, 2, "custom transitions need a show"},
        {{"push:direction", "--progress", "0.5"}, 2, "bad EFFECT"},
        {{"push:colour=1", "--progress", "0.5"}, 2, "bad EFFECT"},
        {{"hourhand:action=00", "--progress", "0.5"}, 2, "no variant"},
        {{"mosaic:seed=x", "--progress", "0.5"}, 2, "seed"},
        {{"push", "--progress", "1.5"}, 2, "--progress"},
        {{"push", "--progress", "-0.1"}, 2, "--progress"},
        {{"push"}, 2, "--progress is missing"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"transition"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {red_, blue_, "-o", dir_ / "out.png"});
        kvtest::ToolRun r = Kvtool(args);
        EXPECT_EQ(r.code, c.code) << c.args[0];
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    const std::string broken = dir_.Write("broken.png", "not a picture");
    kvtest::ToolRun r = Kvtool({"transition", "push", "--progress", "0.5", broken, blue_, "-o", dir_ / "out.png"});
    EXPECT_EQ(r.code, 1);
    r = Kvtool({"transition", "push", "--progress", "0.5", red_, dir_ / "missing.png", "-o", dir_ / "out.png"});
    EXPECT_EQ(r.code, 1);
}

TEST_F(KvtoolTransition, EffectsListsEveryKindWithItsVariants) {
    kvtest::ToolRun r = Kvtool({"effects", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* part :
         {"{\"name\": \"dissolve\", \"type\": 1,", "{\"name\": \"swap\", \"type\": 11,",
          "{\"name\": \"push\", \"type\": 7, \"keys\": [{\"name\": \"direction\", \"default\": \"0100\"}], "
          "\"variants\": [{\"key\": \"direction\", \"value\": \"1000\", \"meaning\": \"from the bottom\"}, "
          "{\"key\": \"direction\", \"value\": \"0100\", \"meaning\": \"from the right\"}",
          "{\"key\": \"direction\", \"value\": \"000010000\", \"meaning\": \"clock from twelve o'clock\"}",
          "{\"name\": \"appearence\", \"default\": \"0\"}"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    EXPECT_EQ(r.out.rfind("{\"effects\": [", 0), 0u);
    r = Kvtool({"effects"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("mosaic (type 6)"), std::string::npos);
    EXPECT_EQ(Kvtool({"effects", "--yaml"}).code, 2);
}

}  // namespace
