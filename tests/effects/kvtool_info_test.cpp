// kvtool info end to end: a show packed by kvtool pack, a player with the show appended,
// and a loose project, opened and printed through the built program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using kvtest::ToolRun;

// Slide 2 lasts 0 ms (equal ends), slide 3 loops, slide 1 runs a program, slide 4 has an
// effect without any allowed variant (a cut).
const char* const kProject =
    "[Main]\r\n"
    "opt_scr_width=1024\r\nopt_scr_height=768\r\nopt_repeat=Close\r\nopt_manualshow=1\r\n"
    "object TheEffect: AnEffect\r\n  time=1500\r\n"
    "  object e1: dissolve\r\n  end\r\n"
    "end\r\n"
    "[Times]\r\nopt_slidescount=4\r\n"
    "opt_synchpos1=5000\r\nopt_synchpos2=5000\r\nopt_synchpos3=12000\r\nopt_synchpos4=15000\r\n"
    "[Slide1]\r\nslideid=intro \"one\"\r\nPers_RunApp=1\r\nRunAppFN=notes.txt\r\n"
    "[Slide2]\r\nPicture=Pictures\\Lake.jpg\r\nPers_EndAction=\r\n"
    "object TheEffect: AnEffect\r\n  ref=quick\r\nend\r\n"
    "[Slide3]\r\nPers_EndAction=loop\r\n"
    "object TheEffect: AnEffect\r\n  ref=push\r\n  direction=1000\r\n  time=2500\r\nend\r\n"
    "[Slide4]\r\nPers_EndAction=pause\r\n"
    "object TheEffect: AnEffect\r\n  ref=hourhand\r\n  action=00\r\n  direction=1\r\nend\r\n";

// The numbers follow from kProject: index 1 ends where it starts (5000), its visible_end 7500 is
// that end plus next_effect 2500, the push time of slide 3; index 2's loop 4500 is its 7000 ms
// span less that 2500 ms effect; index 0 takes the [Main] dissolve of 1500 ms; index 3 gets a null
// transition.
const char* const kExpectedJson =
    "{\"slides\": 4, \"duration\": 15000, \"repeat\": \"close\", \"design\": [1024, 768], \"timeline\": ["
    "{\"index\": 0, \"id\": \"intro \\\"one\\\"\", \"start\": 0, \"end\": 5000, \"effect\": 1500, "
    "\"next_effect\": 0, \"visible_end\": 5000, \"barrier\": false, \"loop\": 0, \"start_action\": "
    "\"notes.txt\", \"transition\": {\"kind\": \"dissolve\", \"duration\": 1500, \"smoothing\": 0.001}}, "
    "{\"index\": 1, \"id\": \"Lake\", \"start\": 5000, \"end\": 5000, \"effect\": 0, "
    "\"next_effect\": 2500, \"visible_end\": 7500, \"barrier\": true, \"loop\": 0, \"start_action\": null, "
    "\"transition\": null}, "
    "{\"index\": 2, \"id\": \"\", \"start\": 5000, \"end\": 12000, \"effect\": 2500, "
    "\"next_effect\": 0, \"visible_end\": 12000, \"barrier\": true, \"loop\": 4500, \"start_action\": null, "
    "\"transition\": {\"kind\": \"push\", \"duration\": 2500, \"smoothing\": 0.001}}, "
    "{\"index\": 3, \"id\": \"\", \"start\": 12000, \"end\": 15000, \"effect\": 0, "
    "\"next_effect\": 0, \"visible_end\": 15000, \"barrier\": true, \"loop\": 0, \"start_action\": null, "
    "\"transition\": null}]}\n";

// Each test gets a fresh fixture, so its own temporary folder: shows packed under the same name in
// two tests do not meet.
class KvtoolInfo : public ::testing::Test {
protected:
    void SetUp() override {
        kvtool_ = KV_KVTOOL_PATH;
        // An assert in SetUp ends the test before its body runs, so a missing program gives one
        // clear failure instead of a run of failed tool calls.
        ASSERT_TRUE(kvtest::ProgramExists(kvtool_)) << "build kvtool first: " << kvtool_;
    }

    // Every run goes through the one built program with dir_ passed along, so the paths the tests
    // build under dir_ are the ones the tool is given.
    ToolRun Kvtool(const std::vector<std::string>& args) { return kvtest::RunTool(kvtool_, args, dir_); }

    // A folder with the project (and a picture), packed into a show; returns the show path.
    std::string Pack(const std::string& name, const std::string& project,
                     const std::vector<std::string>& extra = {}) {
        // Writes the picture where the project's Slide2 entry Pictures\Lake.jpg points; the
        // expected id "Lake" comes from that entry.
        dir_.Write(name + "/Project.kvl", project);
        dir_.Write(name + "/Pictures/Lake.jpg", "not really a picture");
        // Any extra arguments follow the output path, as the --player call below shows.
        std::vector<std::string> args = {"pack", dir_ / name, "-o", dir_ / (name + ".kvshow")};
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolRun run = Kvtool(args);
        // An EXPECT and not an ASSERT: the path comes back even on failure, and the info call that
        // follows then fails on its own.
        EXPECT_EQ(run.code, 0) << run.err;
        return dir_ / (name + ".kvshow");
    }

    kvtest::TempDir dir_;
    std::string kvtool_;
};

TEST_F(KvtoolInfo, JsonOfAPackedShowAPlayerAndALooseProject) {
    const std::string show = Pack("show", kProject);
    ToolRun run = Kvtool({"info", show, "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, kExpectedJson);

    // The same show appended to a copy of a program, and the loose project itself.
    const std::string player = dir_.Write("player", "#!/bin/sh\nexit 0\n");
    // The show appended to a copy of the small shell script must read back to exactly the same
    // JSON.
    run = Kvtool({"pack", dir_ / "show", "-o", dir_ / "player-show", "--player", player});
    ASSERT_EQ(run.code, 0) << run.err;
    // Here --json comes before the path: the order of flag and path must not change the output.
    run = Kvtool({"info", "--json", dir_ / "player-show"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, kExpectedJson);
    // Reading the loose Project.kvl directly must give the same JSON as both packed forms.
    run = Kvtool({"info", dir_ / "show/Project.kvl", "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, kExpectedJson);
}

TEST_F(KvtoolInfo, TableAndStillShows) {
    ToolRun run = Kvtool({"info", Pack("show", kProject)});
    ASSERT_EQ(run.code, 0) << run.err;
    // Table rows are matched as substrings, with the label padded to a fixed width before its
    // value.
    EXPECT_NE(run.out.find("slides    4\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("repeat    close\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("notes.txt"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Lake"), std::string::npos) << run.out;

    // No slides in a repeating show: it stands still.
    run = Kvtool({"info", Pack("empty", "[Main]\r\nopt_repeat=repeat\r\n"), "--json"});
    // A repeating show with no slides is reported as "stop", with a zero design size.
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "{\"slides\": 0, \"duration\": 0, \"repeat\": \"stop\", \"design\": [0, 0], \"timeline\": []}\n");
}

TEST_F(KvtoolInfo, FailuresAndUsage) {
    // The second sync position (2000) falls before the first (3000), so info fails.
    ToolRun run = Kvtool(
        {"info", Pack("bad", "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=3000\r\nopt_synchpos2=2000\r\n"),
         "--json"});
    // Failure means exit code 1, nothing on standard output, and only the first line of standard
    // error compared.
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "Incorrect time");

    run = Kvtool({"info", dir_ / "missing.kvshow"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "Slideshow File not Found");

    // Usage errors exit with 2: no path, two paths, or an unknown flag.
    EXPECT_EQ(Kvtool({"info"}).code, 2);
    EXPECT_EQ(Kvtool({"info", "a", "b"}).code, 2);
    EXPECT_EQ(Kvtool({"info", "a", "--yaml"}).code, 2);
}

}  // namespace
