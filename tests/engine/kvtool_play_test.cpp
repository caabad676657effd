// End-to-end: kvtool play on a loose show, as a user runs it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <vector>

#include "image/bitmap.h"
#include "image/png_codec.h"
#include "render/backends/back_ends.h"
#include "support/tool_run.h"

namespace {

class KvtoolPlay : public ::testing::Test {
protected:
    // Three slides of 600 ms; end_action: slide 2's end action ("" for none).
    std::string Show(const std::string& end_action, const std::string& repeat = "stop") {
        return dir_.Write("show/Project.kvl",
                          "[Main]\r\nopt_scr_width=640\r\nopt_scr_height=360\r\nopt_repeat=" + repeat +
                              "\r\n[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=600\r\nopt_synchpos2=1200\r\n"
                              "opt_synchpos3=1800\r\n[Slide1]\r\n[Slide2]\r\nPers_EndAction=" + end_action +
                              "\r\n[Slide3]\r\n");
    }
    kvtest::ToolRun Play(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"play"};
        all.insert(all.end(), args.begin(), args.end());
        return kvtest::RunTool(KV_KVTOOL_PATH, all, dir_);
    }
    static std::vector<std::string> Lines(const std::string& out) {
        std::vector<std::string> lines;
        for (size_t at = 0; at < out.size();) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            lines.push_back(out.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }

    kvtest::TempDir dir_;
};

TEST_F(KvtoolPlay, PlaysToTheEndAndPrintsEveryNotification) {
    const kvtest::ToolRun r = Play({Show(""), "--size", "320x180"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "{\"event\": \"layout\", \"width\": 320, \"height\": 180, \"mode\": 0}");
    EXPECT_NE(r.out.find("{\"event\": \"first_frame\"}\n"), std::string::npos);
    EXPECT_NE(r.out.find("{\"event\": \"position\", \"time\": 0, \"duration\": 1800, \"ended\": false}"),
              std::string::npos);
    EXPECT_EQ(lines.back(), "{\"event\": \"position\", \"time\": 1800, \"duration\": 1800, \"ended\": true}");
}

TEST_F(KvtoolPlay, StopsAtABarrierAndAtUntil) {
    kvtest::ToolRun r = Play({Show("pause"), "--size", "320x180"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out).back(), "{\"event\": \"barrier\", \"time\": 1200}");
    EXPECT_NE(r.err.find("play: stopped: the show stands at a barrier"), std::string::npos) << r.err;

    // A repeating show ends only at --until (show time), here from a start time.
    r = Play({Show("", "repeat"), "--size", "320x180", "--start", "2500", "--until", "3000"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"time\": 2500,"), std::string::npos);
    EXPECT_EQ(r.out.find("\"ended\": true"), std::string::npos);
    EXPECT_NE(r.err.find("play: stopped: show time reached --until"), std::string::npos) << r.err;

    // Paused on the way: the tool ends once the show stands, before its end.
    r = Play({Show(""), "--size", "320x180", "--pause-at", "300"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"time\": 3"), std::string::npos);
    EXPECT_EQ(r.out.find("\"ended\": true"), std::string::npos);

    r = Play({Show(""), "--frames-at", "100"});
    EXPECT_EQ(r.code, 2);  // --frames-at needs --out
}

// Shows whose time stands at 0 ms or loops below --until: the wall clock ends the run at
// --until plus 10 s, and the tool says why it stopped.
TEST_F(KvtoolPlay, UntilIsBoundedByTheWallClock) {
    struct Case {
        const char* what;
        std::string project;
    };
    const std::vector<Case> cases = {
        {"no slides", "[Main]\r\nopt_scr_width=64\r\nopt_scr_height=36\r\nopt_repeat=stop\r\n[Times]\r\nopt_slidescount=0\r\n"},
        {"a slide count of -5", "[Main]\r\nopt_scr_width=64\r\nopt_scr_height=36\r\nopt_repeat=stop\r\n[Times]\r\nopt_slidescount=-5\r\n"},
        {"a 1 ms slide that loops",
         "[Main]\r\nopt_scr_width=64\r\nopt_scr_height=36\r\nopt_repeat=stop\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=1\r\n[Slide1]\r\n"
         "Pers_EndAction=loop\r\n"},
    };
    // The cases run side by side, each in its own folder.
    std::vector<std::unique_ptr<kvtest::TempDir>> dirs;
    std::vector<std::future<kvtest::ToolRun>> runs;
    const auto begin = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        dirs.push_back(std::make_unique<kvtest::TempDir>());
        const kvtest::TempDir& dir = *dirs.back();
        const std::string project = dir.Write("show/Project.kvl", c.project);
        runs.push_back(std::async(std::launch::async, [&dir, project] {
            return kvtest::RunTool(KV_KVTOOL_PATH, {"play", project, "--size", "64x36", "--until", "300"}, dir);
        }));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const kvtest::ToolRun r = runs[i].get();
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("play: stopped: the wall clock ran --until plus 10 s"), std::string::npos) << r.err;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 60.0);
}

TEST_F(KvtoolPlay, WritesTheFramesNearestTheAskedTimes) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    const std::string out = dir_.Write("frames/.keep", "");
    const std::string folder = std::filesystem::path(out).parent_path().string();
    const kvtest::ToolRun r = Play({Show(""), "--size", "160x90", "--frames-at", "300,1500", "--out", folder});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* name : {"frame_300.png", "frame_1500.png"}) {
        const std::filesystem::path file = std::filesystem::path(folder) / name;
        ASSERT_TRUE(std::filesystem::exists(file)) << name;
        EXPECT_GT(std::filesystem::file_size(file), 50u) << name;
    }
}

// Three slides of 1000 ms filled with red, green and blue; the change into each is given
// by effect ("quick" for a cut, else an effect with its time); slide 1 may end in a barrier.
std::string ColorShow(const kvtest::TempDir& dir, const std::string& effect, const std::string& slide1_end = "") {
    const char* colors[] = {"#FF0000", "#00FF00", "#0000FF"};
    std::string project =
        "[Main]\r\nopt_scr_width=160\r\nopt_scr_height=90\r\nopt_repeat=stop\r\n"
        "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=1000\r\nopt_synchpos2=2000\r\nopt_synchpos3=3000\r\n";
    for (int i = 0; i < 3; ++i) {
        project += "[Slide" + std::to_string(i + 1) + "]\r\n";
        if (i == 0 && !slide1_end.empty()) project += "Pers_EndAction=" + slide1_end + "\r\n";
        project += "object TheEffect: AnEffect\r\n" + effect + "end\r\n";
        project += "object Box:\r\n  Size=4000,3000\r\n  Color1=" + std::string(colors[i]) + "\r\nend\r\n";
    }
    return dir.Write("colors/Project.kvl", project);
}

// The slide a written frame shows by its centre's colour: 0 red, 1 green, 2 blue, -1 other.
int SlideOfFrame(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kv::TRef<kv::TDirectBitmap> b = kv::ReadPng(bytes);
    if (!b) return -1;
    const kv::TBgra8 p = b->PixelAt(b->Width() / 2, b->Height() / 2);
    if (p.r > 200 && p.g < 50 && p.b < 50) return 0;
    if (p.g > 200 && p.r < 50 && p.b < 50) return 1;
    if (p.b > 200 && p.r < 50 && p.g < 50) return 2;
    return -1;
}

TEST_F(KvtoolPlay, TheFrameWrittenForATimeIsTheFrameOfThatShowTime) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    const std::string show = ColorShow(dir_, "  ref=quick\r\n");
    struct Case {
        std::string start;
        std::vector<std::pair<int, int>> frames;  // time, slide
    } cases[] = {
        // A slide stands still until the next: its last frame stands for every time up to
        // the boundary, where the earlier slide still shows.
        {"0", {{500, 0}, {1000, 0}, {1500, 1}, {1900, 1}, {2500, 2}}},
        // Started on a boundary: the second slide comes right after it.
        {"1000", {{1500, 1}, {1900, 1}, {2500, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + c.start);
        const std::string folder = dir_ / ("frames" + c.start);
        std::string times;
        for (const auto& [time, slide] : c.frames) times += (times.empty() ? "" : ",") + std::to_string(time);
        const kvtest::ToolRun r = Play({show, "--start", c.start, "--frames-at", times, "--out", folder});
        ASSERT_EQ(r.code, 0) << r.err;
        for (const auto& [time, slide] : c.frames)
            EXPECT_EQ(SlideOfFrame(folder + "/frame_" + std::to_string(time) + ".png"), slide) << time << " ms";
    }
}

TEST_F(KvtoolPlay, AtAPauseBarrierTheEndingSlideStaysDrawn) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    for (const std::string effect : {"  ref=quick\r\n", "  ref=push\r\n  direction=1000\r\n  time=400\r\n"}) {
        SCOPED_TRACE(effect);
        const std::string show = ColorShow(dir_, effect, "pause");
        const std::string folder = dir_ / "barrier";
        const kvtest::ToolRun r = Play({show, "--frames-at", "1000", "--out", folder});
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_EQ(Lines(r.out).back(), "{\"event\": \"barrier\", \"time\": 1000}");
        EXPECT_EQ(SlideOfFrame(folder + "/frame_1000.png"), 0);
    }
}

// Mid-change both slides show, through the transition: a push from the right, an opening
// circle and a slide-based change with both slides' pictures, in the frames of a played
// show and of kvtool render. (The boxes fill a 4:3 part of each slide.)
TEST_F(KvtoolPlay, MidChangeBothSlidesShowThroughTheTransition) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    // Points as fractions of the frame (the slide area is narrower than the frame).
    auto colour_at = [](const std::string& file, double fx, double fy) {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        kv::TRef<kv::TDirectBitmap> b = kv::ReadPng(bytes);
        if (!b) return -1;
        const kv::TBgra8 p = b->PixelAt(int(fx * b->Width()), int(fy * b->Height()));
        if (p.r > 200 && p.g < 50 && p.b < 50) return 0;
        if (p.g > 200 && p.r < 50 && p.b < 50) return 1;
        return -1;
    };
    struct Case {
        const char* effect;
        std::vector<std::pair<std::pair<double, double>, int>> points;  // (x, y), slide
    } cases[] = {
        {"  ref=push\r\n  direction=0100\r\n  time=800\r\n", {{{0.2, 0.5}, 0}, {{0.9, 0.5}, 1}}},
        {"  ref=shapes\r\n  action=01\r\n  direction=100\r\n  time=800\r\n", {{{0.5, 0.5}, 1}, {{0.15, 0.05}, 0}}},
        // Slide-based: a content slide whose pictures are the outgoing slide, standing, and
        // the incoming one coming in from the right over it.
        {"  ref=curtain\r\n  time=800\r\n  object content: slide\r\n    checked=1\r\n    CustomEffTime=800\r\n"
         "    object Image:\r\n      ImageName=SlideEffectBuffer\r\n      ReplaceWithEffectBuffer=1\r\n"
         "      FitMode=None\r\n    end\r\n"
         "    object Image:\r\n      ImageName=SlideEffectBuffer\r\n      ReplaceWithEffectBuffer=2\r\n"
         "      FitMode=None\r\n"
         "      object KeyPoint:\r\n        Origin=SlideBegin\r\n        Time=0\r\n        Position=100,0\r\n      end\r\n"
         "      object KeyPoint:\r\n        Origin=SlideEnd\r\n        Time=0\r\n        Position=0,0\r\n      end\r\n"
         "    end\r\n  end\r\n",
         {{{0.2, 0.5}, 0}, {{0.9, 0.5}, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        const std::string show = ColorShow(dir_, c.effect);
        const std::string folder = dir_ / "mid";
        kvtest::ToolRun r = Play({show, "--size", "320x180", "--until", "1500", "--frames-at", "1400", "--out", folder});
        ASSERT_EQ(r.code, 0) << r.err;
        r = kvtest::RunTool(KV_KVTOOL_PATH, {"render", show, "--time", "1400", "-o", dir_ / "render.png"}, dir_);
        ASSERT_EQ(r.code, 0) << r.err;
        // Rendered at the time itself: the slides where the change puts them half way.
        for (const auto& [point, slide] : c.points)
            EXPECT_EQ(colour_at(dir_ / "render.png", point.first, point.second), slide) << "rendered";
        // Played: the last frame before the time (how long before depends on the machine)
        // shows both slides, neither whole.
        int shown[2] = {0, 0};
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                const int slide = colour_at(folder + "/frame_1400.png", (x + 0.5) / 40, (y + 0.5) / 20);
                if (slide >= 0) ++shown[slide];
            }
        EXPECT_GT(shown[0], 0) << "played";
        EXPECT_GT(shown[1], 0) << "played";
    }
}

// The 3D changes mid-way in a played show and in kvtool render: a flip shows one slide,
// narrowed and shaded by its turn; a swap both slides side by side; a curl the outgoing
// page rolling off the incoming slide.
TEST_F(KvtoolPlay, MidChangeThreeDimensionalTransitions) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    auto pixel_at = [](const std::string& file, double fx, double fy) {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        kv::TRef<kv::TDirectBitmap> b = kv::ReadPng(bytes);
        if (!b) return kv::TBgra8{};
        return b->PixelAt(int(fx * b->Width()), int(fy * b->Height()));
    };
    // A slide's colour, possibly shaded: 0 red, 1 green, -1 neither.
    auto slide_of = [](kv::TBgra8 p) {
        if (p.r > 60 && p.g < 30 && p.b < 30) return 0;
        if (p.g > 60 && p.r < 30 && p.b < 30) return 1;
        return -1;
    };
    const std::string folder = dir_ / "mid3d";
    // The flip from the right, 800 ms into slide 2 from 1000 ms on: at 1350 ms the old
    // slide is nearly edge-on and darkened.
    {
        const std::string show = ColorShow(dir_, "  ref=flip\r\n  direction=0100\r\n  time=800\r\n");
        kvtest::ToolRun r = Play({show, "--size", "320x180", "--until", "1500", "--frames-at", "1350", "--out", folder});
        ASSERT_EQ(r.code, 0) << r.err;
        r = kvtest::RunTool(KV_KVTOOL_PATH, {"render", show, "--time", "1200", "-o", dir_ / "render.png"}, dir_);
        ASSERT_EQ(r.code, 0) << r.err;
        // Rendered a quarter of the way: the old slide shaded to 210 in the middle.
        const kv::TBgra8 mid = pixel_at(dir_ / "render.png", 0.5, 0.5);
        EXPECT_EQ(slide_of(mid), 0);
        EXPECT_NEAR(mid.r, 210, 3);
        const kv::TBgra8 played = pixel_at(folder + "/frame_1350.png", 0.5, 0.5);
        EXPECT_EQ(slide_of(played), 0) << "played";
        EXPECT_LT(played.r, 250) << "played: shaded by the turn";
        EXPECT_EQ(slide_of(pixel_at(folder + "/frame_1350.png", 0.2, 0.5)), -1) << "played: narrowed";
    }
    // The swap from the right at half time: the old slide on the left, the new on the right.
    {
        const std::string show = ColorShow(dir_, "  ref=swap\r\n  direction=0100\r\n  time=800\r\n");
        kvtest::ToolRun r = kvtest::RunTool(KV_KVTOOL_PATH, {"render", show, "--time", "1400", "-o", dir_ / "render.png"}, dir_);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(slide_of(pixel_at(dir_ / "render.png", 0.3, 0.5)), 0);
        EXPECT_EQ(slide_of(pixel_at(dir_ / "render.png", 0.7, 0.5)), 1);
    }
    // A curl from the right edge half way: the incoming slide uncovered on the right, the
    // outgoing page still lying on the left.
    {
        const std::string show =
            ColorShow(dir_, "  ref=curling\r\n  action=10\r\n  direction=8\r\n  radius=0.05\r\n  time=800\r\n");
        kvtest::ToolRun r = kvtest::RunTool(KV_KVTOOL_PATH, {"render", show, "--time", "1400", "-o", dir_ / "render.png"}, dir_);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(slide_of(pixel_at(dir_ / "render.png", 0.3, 0.5)), 0);
        EXPECT_EQ(slide_of(pixel_at(dir_ / "render.png", 0.75, 0.5)), 1);
    }
}

}  // namespace
