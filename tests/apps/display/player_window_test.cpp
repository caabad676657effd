// kvplayer end to end on a virtual X server: it opens its show in a window, plays the
// slides in order and on time, starts where the command line says, ends by the show's
// end action or by Esc, and reports shows it cannot open.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "color_show.h"

namespace kvtest {
namespace {

constexpr int kSlideMs = 2000;

struct Sighting {
    int slide;
    int64_t at_ms;      // since the first sighting of any slide
    int64_t before_ms;  // the sample before it, which still showed the slide before
};

// Watches the centre of the window until the player ends (or timeout_ms), noting each
// change of the slide shown.
std::vector<Sighting> WatchSlides(PlayerProcess& player, const WindowGeometry& window, int timeout_ms) {
    std::vector<Sighting> seen;
    int64_t first = -1, last = -1;
    const int64_t deadline = NowMs() + timeout_ms;
    while (NowMs() < deadline && player.Running()) {
        const int slide = SlideShown(window);
        const int64_t now = NowMs();
        if (slide >= 0 && (seen.empty() || seen.back().slide != slide)) {
            if (first < 0) first = last = now;
            seen.push_back({slide, now - first, last - first});
        }
        last = now;
    }
    return seen;
}

class PlayerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
        ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
    }
    TempDir dir_;
};

TEST_F(PlayerWindow, DemoShowAppearsWithItsFirstSlideAndEscEndsIt) {
    PlayerProcess player(dir_, {"-log", DemoShowPath()});
    ASSERT_TRUE(player.Started());
    const auto window = FindWindow("kvplayer demo", 20000);
    ASSERT_TRUE(window) << player.Err();
    // The design size fits the virtual screen: the window has it.
    EXPECT_EQ(window->width, 1280);
    EXPECT_EQ(window->height, 720);
    // The first slide is a picture, not the black of an empty window.
    bool drawn = false;
    std::optional<uint32_t> pixel;
    for (int tries = 0; tries < 50 && !drawn; ++tries) {
        pixel = ScreenPixel(window->x + window->width / 2, window->y + window->height / 2);
        drawn = pixel && !NearColor(*pixel, 0x000000, 8);
    }
    EXPECT_TRUE(drawn) << "window " << window->x << "," << window->y << " " << window->width << "x" << window->height
                       << " pixel " << (pixel ? std::to_string(*pixel) : "unread") << player.Err();
    ASSERT_TRUE(SendKey(*window, "Escape"));
    const auto code = player.WaitExit(10000);
    ASSERT_TRUE(code) << "still running after Esc";
    EXPECT_EQ(*code, 0) << player.Err();
    EXPECT_NE(player.Err().find("Main window: first frame on screen after"), std::string::npos) << player.Err();
}

TEST_F(PlayerWindow, SlidesFollowInOrderOnTimeAndCloseEndsTheProgram) {
    const std::string show = MakeColorShow(dir_, {.repeat = "close", .slide_ms = kSlideMs});
    PlayerProcess player(dir_, {show});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    EXPECT_EQ(window->width, 320);
    EXPECT_EQ(window->height, 240);
    const std::vector<Sighting> seen = WatchSlides(player, *window, 4 * kSlideMs + 15000);

    std::vector<int> order;
    for (const Sighting& s : seen) order.push_back(s.slide);
    ASSERT_EQ(order, (std::vector<int>{0, 1, 2, 3})) << player.Err();
    // Each change comes one slide length after the one before. A change happened between
    // the sample before its sighting and the sighting: a loaded machine samples late, so the
    // longest gap the samples allow is held against the lower bound, the sightings' gap
    // against the upper.
    for (size_t i = 1; i < seen.size(); ++i) {
        const int64_t longest = seen[i].at_ms - seen[i - 1].before_ms;
        const int64_t gap = seen[i].at_ms - seen[i - 1].at_ms;
        EXPECT_GT(longest, kSlideMs - 500) << "slide " << i + 1;
        EXPECT_LT(gap, kSlideMs + 1500) << "slide " << i + 1;
    }
    // "close" at the end ends the program by itself, successfully.
    const auto code = player.WaitExit(10000);
    ASSERT_TRUE(code) << "still running after the end of the show";
    EXPECT_EQ(*code, 0) << player.Err();
}

TEST_F(PlayerWindow, SlideSwitchStartsAtThatSlide) {
    const std::string show = MakeColorShow(dir_, {.repeat = "repeat"});
    PlayerProcess player(dir_, {"-slide", "3", show});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    int first = -1;
    for (int tries = 0; tries < 100 && first < 0; ++tries)
        first = SlideShown(*window);
    EXPECT_EQ(first, 2);
    ASSERT_TRUE(SendKey(*window, "Escape"));
    const auto code = player.WaitExit(10000);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST_F(PlayerWindow, FullScreenFitsTheSlidesInsideOrCoversWithThem) {
    // A 4:3 show on the 16:9 screen: fitted, bars stand left and right; "-cover" fills it.
    const std::string show = MakeColorShow(dir_, {.repeat = "repeat", .slide_ms = 60000, .full_screen = true});
    for (const bool cover : {false, true}) {
        SCOPED_TRACE(cover ? "cover" : "fit");
        std::vector<std::string> args{"-log", show};
        if (cover) args.push_back("-cover");
        PlayerProcess player(dir_, args);
        const auto window = FindWindow(kCaption, 20000);
        ASSERT_TRUE(window) << player.Err();
        EXPECT_EQ(window->width, 1920);
        EXPECT_EQ(window->height, 1080);
        ASSERT_TRUE(WaitForSlide(*window, 0, 10000)) << player.Err();
        const auto edge = ScreenPixel(window->x + 40, window->y + window->height / 2);
        ASSERT_TRUE(edge);
        if (cover)
            EXPECT_TRUE(NearColor(*edge, kSlideColors[0])) << *edge;
        else
            EXPECT_TRUE(NearColor(*edge, 0x000000, 8)) << *edge;
        ASSERT_TRUE(SendKey(*window, "Escape"));
        EXPECT_TRUE(player.WaitExit(10000));
    }
}

TEST_F(PlayerWindow, ShowsThatCannotBeOpenedAreReportedWithBothPaths) {
    const std::string not_a_show = dir_.Write("notes.txt", "these are notes, not a show\n");
    struct Case {
        std::string path;
        std::string text;
    };
    const std::vector<Case> cases = {
        {dir_ / "missing.kvshow", "Slideshow File not Found"},
        {not_a_show, "Can`t Load Show"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PlayerProcess player(dir_, {c.path});
        const auto code = player.WaitExit(20000);
        ASSERT_TRUE(code);
        EXPECT_NE(*code, 0);
        const std::string second = c.path.substr(0, c.path.rfind('.')) + ".kvshow";
        // The box's line break is a carriage return, or a line feed where the box is drawn.
        // A name that already ends in ".kvshow" is the only one tried: it is named once.
        const std::string err = player.Err();
        const std::string paths =
            second == c.path ? "\"" + c.path + "\"" : "\"" + c.path + "\" or \"" + second + "\"";
        EXPECT_TRUE(err.find(c.text + "\r" + paths) != std::string::npos ||
                    err.find(c.text + "\n" + paths) != std::string::npos)
            << err;
    }
}

}  // namespace
}  // namespace kvtest
