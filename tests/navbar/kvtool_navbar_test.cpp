// kvtool navbar end to end: where a loose project's bar lands, the video layout for a size
// and a density, a bar too narrow for its window, and an author's mistake.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using kvtest::ToolRun;

const std::string kSkins = std::string(KV_TEST_DATA_DIR) + "/../../demo/show/navbar/";

class KvtoolNavbar : public ::testing::Test {
protected:
    // Fails early if the tool was not built, then copies each demo skin file into the temporary
    // show's navbar directory, where the projects' opt_nav_inifile paths point.
    void SetUp() override {
        ASSERT_TRUE(kvtest::ProgramExists(KV_KVTOOL_PATH));
        for (const char* name : {"classic.ini", "classic.png", "classic_play.png", "video.ini",
                                 "video_back.png", "video_line.png", "video_slider.png", "video_normal.png",
                                 "video_hover.png", "video_click.png"}) {
            std::ifstream f(kSkins + name, std::ios::binary);
            dir_.Write(std::string("show/navbar/") + name,
                       std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
        }
    }
    // Writes a one-slide project with CRLF lines. It always asks for home, Forward and exit, and
    // opt_synchpos1=4500000 ms is the 75 minutes the video test relies on. The caller adds the
    // navigation lines; the path written is returned.
    std::string Project(const std::string& nav_lines) {
        return dir_.Write(
            "show/Project.kvl",
            "[Main]\r\nopt_scr_width=800\r\nopt_scr_height=600\r\nopt_fcp=1\r\n" + nav_lines +
                "opt_newnavbuttons_count=3\r\nopt_newnavbutton1=home\r\nopt_newnavbutton2=Forward\r\n"
                "opt_newnavbutton3=exit\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4500000\r\n"
                "[Slide1]\r\n");
    }
    // Runs kvtool with dir_ as the directory it works in and collects its exit code, standard
    // output and error text.
    ToolRun Kvtool(const std::vector<std::string>& args) {
        return kvtest::RunTool(KV_KVTOOL_PATH, args, dir_);
    }
    kvtest::TempDir dir_;
};

TEST_F(KvtoolNavbar, ClassicBarAtItsAnchor) {
    const std::string project =
        Project("opt_nav_inifile=navbar\\classic.ini\r\nopt_cp=right-bottom\r\nopt_nav_offset=2\r\n");
    // --json prints the bar's placement, scale, image size and one rectangle per button; the test
    // looks for fragments, so key order and other fields do not matter.
    const ToolRun run = Kvtool({"navbar", project, "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    // 8 + (2 + 36 + 36 + 2) + 8 by 40, drawn 60 high (10 % of 600): 138 x 60, its corner 2 %
    // of the half-extent in from the window's.
    for (const char* part :
         {"\"style\": \"classic\"", "\"rect\": [654, 534, 792, 594]", "\"image\": [92, 40]", "\"scale\": 1.5",
          "\"too_narrow\": false", "{\"name\": \"home\", \"action\": 7, \"rect\": [669, 540, 717, 588]}",
          "{\"name\": \"exit\", \"action\": 1, \"rect\": [723, 540, 771, 588]}"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    // "Forward" differs in case from the supported name, so only home and exit get rectangles.
    EXPECT_EQ(run.out.find("Forward"), std::string::npos) << "a name with a capital is no button";
}

TEST_F(KvtoolNavbar, VideoLayoutForSizeAndDensity) {
    const std::string project = Project("opt_nav_inifile=navbar\\video.ini\r\n");
    ToolRun run = Kvtool({"navbar", project, "--json", "--size", "1280x720", "--dpi", "192"});
    ASSERT_EQ(run.code, 0) << run.err;
    // s = 2; 75 minutes: the long format. T0 = 8 + 64 x 1 + 12; D1 = 1280 - 14 - 180 - 6 - 64 -
    // 8 = 1008; T1 = D1 - 26 x 18.
    for (const char* part :
         {"\"style\": \"video\"", "\"rect\": [0, 624, 1280, 720]", "\"exit_rect\": [1184, 0, 1280, 96]",
          "\"scale\": 2", "\"track\": [84, 540]", "\"volume\": [1086, 1266]",
          "{\"name\": \"play\", \"action\": 5, \"rect\": [8, 640, 72, 704]}",
          "{\"name\": \"exit\", \"action\": 1, \"rect\": [1200, 16, 1264, 80]}"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    // A 200 x 150 window is too small for the video bar. The tool still succeeds but sets
    // too_narrow and warns on standard error.
    run = Kvtool({"navbar", project, "--json", "--size", "200x150"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("\"too_narrow\": true"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("does not fit"), std::string::npos) << run.err;
}

TEST_F(KvtoolNavbar, AuthorMistakeIsReportedAndFails) {
    // The description's only action has 3 bounds values, the mistake the classic bar tests raise
    // from SetShownButtons.
    dir_.Write("show/navbar/broken.ini",
               "[Action-home]\r\nBtnTextureNormalBounds=0,0,20\r\n[Objects]\r\nCount=1\r\n");
    const ToolRun run = Kvtool({"navbar", Project("opt_nav_inifile=navbar\\broken.ini\r\n")});
    EXPECT_EQ(run.code, 1);
    // rfind with position 0 checks that the error text starts with the message, not just that it
    // contains it.
    EXPECT_EQ(run.err.rfind("Bounds should contains 4 values. For example: BtnTextureNormalBounds=0,0,20,20. "
                            "But KVL found only 3 values.",
                            0),
              0u)
        << run.err;
}

}  // namespace
