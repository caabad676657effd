// End-to-end: kvtool tree on a loose show, as a user runs it.

#include <gtest/gtest.h>

#include "support/tool_run.h"

namespace {

using Result = kvtest::ToolRun;

// A 24-bit bottom-up BMP of w x h grey pixels.
std::string Bmp(int w, int h) {
    const int row = (w * 3 + 3) / 4 * 4;
    const int size = 54 + row * h;
    std::string b(size_t(size), '\0');
    auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i) b[size_t(at + i)] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1;
    b[28] = 24;
    put32(34, row * h);
    // Every pixel byte is 0x80, grey in all three channels.
    for (int i = 54; i < size; ++i) b[size_t(i)] = char(0x80);
    return b;
}

class KvtoolTree : public ::testing::Test {
protected:
    void SetUp() override {
        // Slide 2 holds a 320x240 frame moved to 50,0 with an image that gains its action at 1000
        // ms, and a box with HideMode=3.
        project_ = dir_.Write("show/Project.kvl",
                              "[Main]\r\nopt_scr_width=640\r\nopt_scr_height=480\r\n"
                              "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=4000\r\nopt_synchpos2=8000\r\n"
                              "[Slide2]\r\n"
                              "object Frame\r\n  GUID={f}\r\n  Size=320,240\r\n  FitMode=None\r\n"
                              "  object KeyPoint\r\n    Position=50,0\r\n  end\r\n"
                              "  object Image\r\n    GUID={i}\r\n    ImageName=pic.bmp\r\n    FitMode=None\r\n"
                              "    Action=OpenDialog(\"About\")\r\n    DeltaTime1=1000\r\n  end\r\n"
                              "end\r\n"
                              "object Box\r\n  GUID={hidden}\r\n  Size=10,10\r\n  HideMode=3\r\nend\r\n");
        dir_.Write("show/pic.bmp", Bmp(40, 20));
    }

    // The arguments split at blanks (no argument here holds one).
    Result Kvtool(const std::string& args) {
        std::vector<std::string> list;
        for (size_t at = 0; at < args.size();) {
            size_t end = args.find(' ', at);
            if (end == std::string::npos) end = args.size();
            // Empty pieces are dropped, so repeated blanks give no empty arguments.
            if (end > at) list.push_back(args.substr(at, end - at));
            at = end + 1;
        }
        return kvtest::RunTool(KV_KVTOOL_PATH, list, dir_);
    }

    kvtest::TempDir dir_;
    std::string project_;
};

// Builds one object's JSON exactly as kvtool prints it, with opacity, scale, angle and centre
// fixed at their defaults.
std::string Object(const char* kind, const char* cls, const char* guid, bool alive, bool visible, const char* pos,
                   const char* size, const char* corners, const char* action, const std::string& children) {
    return std::string("{\"kind\": \"") + kind + "\", \"class\": \"" + cls + "\", \"guid\": \"" + guid +
           "\", \"alive\": " + (alive ? "true" : "false") + ", \"visible\": " + (visible ? "true" : "false") +
           ", \"opacity\": 100, \"pos\": [" + pos + "], \"scale\": [100, 100], \"angle\": [0, 0, 0], \"center\": [0, 0]" +
           ", \"size\": [" + size + "], \"corners\": [" + corners + "], \"action\": " + action + ", \"children\": [" +
           children + "]}";
}

TEST_F(KvtoolTree, JsonTreeAndHit) {
    // At 500 ms the image is not yet alive, since DeltaTime1 is 1000; it sits at the frame's
    // centre, 480,240, hence corners 460..500 by 230..250.
    const std::string image_dead = Object("Image", "TKvlImage", "{i}", false, true, "0, 0, 0", "40, 20",
                                          "[460, 230], [500, 230], [500, 250], [460, 250]",
                                          "{\"type\": 15, \"param\": 0, \"text\": \"About\"}", "");
    const std::string frame = Object("Frame", "TKvlBox", "{f}", true, true, "50, 0, 0", "320, 240",
                                     "[320, 120], [640, 120], [640, 360], [320, 360]", "null", image_dead);
    // The box is fitted into the slide (PlaceInto) and hidden on both sides.
    const std::string box = Object("Box", "TKvlBox", "{hidden}", true, false, "0, 0, 0", "10, 10",
                                   "[80, 0], [560, 0], [560, 480], [80, 480]", "null", "");
    Result r = Kvtool("tree " + project_ + " --slide 2 --time 500 --json");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"slide\": 2, \"time\": 500, \"size\": [640, 480], \"objects\": [" + frame + ", " + box + "]}\n");

    // From DeltaTime1 on the image is alive and takes the click; the hidden box above it
    // does not.
    r = Kvtool("tree " + project_ + " --slide 2 --time 1500 --json --hit 480,240");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"guid\": \"{i}\", \"alive\": true"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"hit\": {\"kind\": \"Image\", \"guid\": \"{i}\", \"action\": {\"type\": 15, \"param\": 0, "
                         "\"text\": \"About\"}}}\n"),
              std::string::npos)
        << r.out;
    // 10,10 lies outside the frame and the image; the only object covering it is the hidden box,
    // so the hit is null.
    r = Kvtool("tree " + project_ + " --slide 2 --time 1500 --json --hit 10,10");
    EXPECT_NE(r.out.find("\"hit\": null}"), std::string::npos) << r.out;

    // Without --json, the same tree prints as indented text lines, followed by a hit line.
    r = Kvtool("tree " + project_ + " --slide 2 --time 1500 --hit 480,240");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "Slide 2 at 1500 ms, 640x480\n"
              "  Frame TKvlBox {f} alive visible opacity=100 pos=50,0,0 size=320x240 corners=320,120 640,120 640,360 320,360\n"
              "    Image TKvlImage {i} alive visible opacity=100 pos=0,0,0 size=40x20 corners=460,230 500,230 500,250 460,250"
              " action=OpenDialog(\"About\")\n"
              "  Box TKvlBox {hidden} alive hidden opacity=100 pos=0,0,0 size=10x10 corners=80,0 560,0 560,480 80,480\n"
              "hit: Image {i} action 15 0 About\n");
}

TEST_F(KvtoolTree, Errors) {
    // Argument errors exit with 2 and content errors with 1; every case leaves stdout empty.
    const struct {
        std::string args;
        int code;
        const char* err;
    } cases[] = {
        {"tree " + project_ + " --time 0", 2, "--slide is missing"},
        {"tree " + project_ + " --slide 0 --time 0", 2, "--slide needs"},
        {"tree " + project_ + " --slide 1 --time x", 2, "--time needs"},
        {"tree " + project_ + " --slide 1 --time 0 --hit 5", 2, "--hit needs"},
        {"tree " + project_ + " --slide 3 --time 0", 1, "No slide 3"},
        {"tree " + project_ + " --slide 1 --time 0", 1, "No slide 1"},  // counted but without a section
        {"tree " + (dir_ / "none.kvl") + " --slide 1 --time 0", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Kvtool(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST_F(KvtoolTree, ShadowedObjectsNameTheirShadowPicture) {
    const std::string project =
        dir_.Write("shadow/Project.kvl",
                   "[Main]\r\nopt_scr_width=640\r\nopt_scr_height=480\r\n"
                   "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n"
                   "[Slide1]\r\n"
                   "object Image\r\n  GUID={i}\r\n  ImageName=pic.bmp\r\n  FitMode=None\r\n  ShadowEnable=1\r\nend\r\n"
                   "object Box\r\n  GUID={b}\r\n  Size=10,10\r\nend\r\n");
    dir_.Write("shadow/pic.bmp", Bmp(40, 20));
    Result r = Kvtool("tree " + project + " --slide 1 --time 0 --json");
    ASSERT_EQ(r.code, 0) << r.err;
    // The whole picture, no margins, the border colour's alpha, blur 16 x sqrt(40 x 20) / 400.
    const std::string prefix = "\"shadow\": \"Shadow: 0:0:40:20:0:0:255:1.13137";
    const size_t at = r.out.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.out;
    // Searching again after the match proves that only one object, the image, has a shadow entry.
    EXPECT_EQ(r.out.find("\"shadow\"", at + 1), std::string::npos);  // the box casts none
    // 11 skips the prefix's opening part, the quoted key, colon, blank and opening quote, so the
    // name starts at the shadow picture's text.
    const size_t start = at + 11, end = r.out.find('"', start);
    const std::string name = r.out.substr(start, end - start);
    const std::string tail = ":0:8:255:255:0:pic.bmp";  // spread, fill mode, alphas, level, source
    ASSERT_GT(name.size(), tail.size());
    EXPECT_EQ(name.substr(name.size() - tail.size()), tail);

    // kvtool picture makes it: the blur border ceil(2.5 x 2.13) = 6 on each side.
    r = kvtest::RunTool(KV_KVTOOL_PATH, {"picture", project, name}, dir_);
    // 40 + 2 x 6 = 52 and 20 + 2 x 6 = 32.
    EXPECT_EQ(r.out, "52x32\n");
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
