// kvplayer's message boxes on a virtual X server with no window manager, as a kiosk has
// them: they take the keyboard (Enter and Esc answer them), stand over the player's window,
// and never keep the player from ending by SIGINT or SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "color_show.h"

namespace kvtest {
namespace {

constexpr const char* kErrorCaption = "Slideshow Error";

class PlayerBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
        ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
        if (!Capture("xwininfo -version 2>&1")) GTEST_SKIP() << "xwininfo is missing";
    }
    // Keys go to whichever window has the keyboard: nobody points at the box.
    static bool PressKey(const std::string& key) {
        return std::system((Xdotool() + " key " + key + " >/dev/null 2>&1").c_str()) == 0;
    }
    TempDir dir_;
};

TEST_F(PlayerBoxes, ErrorBoxAnswersEnterAndEsc) {
    for (const std::string key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        PlayerProcess player(dir_, {dir_ / "missing.kvshow"}, true);
        const auto box = WaitForTopLevel(kErrorCaption, "", 20000);
        ASSERT_TRUE(box) << player.Err();
        // The box takes the keyboard a moment after it is mapped: a key pressed before that
        // goes elsewhere, so it is pressed again until the box answers.
        std::optional<int> code;
        for (int tries = 0; tries < 10 && !code; ++tries) {
            ASSERT_TRUE(PressKey(key));
            code = player.WaitExit(1000);
        }
        ASSERT_TRUE(code) << "the box did not answer " << key;
        EXPECT_EQ(*code, 2);
        for (int tries = 0; tries < 100 && WaitForTopLevel(kErrorCaption, "", 0); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The refusal box stands over the player's window, centred across it (SDL puts it a
// third of the way down), and Enter answers it.
TEST_F(PlayerBoxes, RefusalBoxStandsOverThePlayersWindowAndAnswersEnter) {
    ColorShowOptions options{.repeat = "stop", .slide_ms = 60000};
    options.actions = {"runapp(sh -c \"true\")", "", "", ""};
    PlayerProcess player(dir_, {MakeColorShow(dir_, options)}, true);
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    ASSERT_TRUE(WaitForSlide(*window, 0, 10000));
    // Clicks in the first second belong to whatever started the player.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const std::string click = Xdotool() + " mousemove " + std::to_string(window->x + window->width / 2) + " " +
                              std::to_string(window->y + window->height / 2) + " sleep 0.1 click 1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(click.c_str()), 0);

    // The refusal box has no caption; it is the one other window the player shows.
    std::optional<ScreenWindow> box;
    const int64_t deadline = NowMs() + 10000;
    while (!box && NowMs() < deadline) {
        for (const ScreenWindow& w : ShownTopLevelWindows())
            if (w.name.empty() && std::strtoul(w.id.c_str(), nullptr, 16) != std::strtoul(window->id.c_str(), nullptr, 10))
                box = w;
        if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(box) << player.Err();
    // The box is mapped first and then moved over the window: on a busy machine it can be
    // seen for a moment where it was mapped, so its place is read again until it settles.
    const int64_t placed_by = NowMs() + 3000;
    while (std::abs((box->x + box->width / 2) - (window->x + window->width / 2)) > 2 && NowMs() < placed_by) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const ScreenWindow& w : ShownTopLevelWindows())
            if (w.id == box->id) box = w;
    }
    EXPECT_NEAR(box->x + box->width / 2, window->x + window->width / 2, 2)
        << "box " << box->x << "," << box->y << " " << box->width << "x" << box->height;
    EXPECT_GE(box->y, window->y) << "box " << box->x << "," << box->y << " " << box->width << "x" << box->height;
    EXPECT_LE(box->y + box->height, window->y + window->height)
        << "box " << box->x << "," << box->y << " " << box->width << "x" << box->height;

    ASSERT_TRUE(PressKey("Return"));
    bool gone = false;
    for (int tries = 0; tries < 100 && !gone; ++tries) {
        gone = true;
        for (const ScreenWindow& w : ShownTopLevelWindows())
            if (w.id == box->id) gone = false;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "Enter did not answer the box";
    EXPECT_TRUE(player.Running());
    ASSERT_TRUE(SendKey(*window, "Escape"));
    const auto code = player.WaitExit(10000);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST_F(PlayerBoxes, SignalsEndThePlayerWhileABoxIsOpen) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        PlayerProcess player(dir_, {"-log", dir_ / "missing.kvshow"}, true);
        ASSERT_TRUE(WaitForTopLevel(kErrorCaption, "", 20000)) << player.Err();
        player.Signal(number);
        const auto code = player.WaitExit(10000);
        ASSERT_TRUE(code) << "the open box kept the player alive";
        EXPECT_EQ(*code, 128 + number);
        // The log's last words were written, and the box went with the player (once the
        // server has noticed that its client is gone).
        EXPECT_NE(player.Err().find("Program stoped"), std::string::npos) << player.Err();
        bool gone = false;
        for (int tries = 0; tries < 100 && !gone; ++tries) {
            gone = !WaitForTopLevel(kErrorCaption, "", 0);
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(gone) << "the box outlived the player";
    }
}

TEST_F(PlayerBoxes, ASignalClosesAPlayingShowTheOrdinaryWay) {
    PlayerProcess player(dir_, {"-log", MakeColorShow(dir_, {.repeat = "repeat", .slide_ms = 60000})});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    player.Signal(SIGTERM);
    const auto code = player.WaitExit(10000);
    ASSERT_TRUE(code) << "SIGTERM did not end the player";
    EXPECT_EQ(*code, 128 + SIGTERM);
    EXPECT_NE(player.Err().find("Program stoped"), std::string::npos) << player.Err();
}

TEST_F(PlayerBoxes, ShowWithoutSlidesIsRefusedAndEnds) {
    for (const std::string times : {"[Times]\r\nopt_slidescount=0\r\n", ""}) {
        SCOPED_TRACE(times);
        dir_.Write("empty/Project.kvl", "[Main]\r\nopt_scr_width=320\r\nopt_scr_height=240\r\nopt_repeat=close\r\n" + times);
        const ToolRun pack = RunTool(ToolPath(), {"pack", dir_ / "empty", "-o", dir_ / "empty.kvshow"}, dir_);
        ASSERT_EQ(pack.code, 0) << pack.err;
        PlayerProcess player(dir_, {"-log", dir_ / "empty.kvshow"});
        const auto code = player.WaitExit(20000);
        ASSERT_TRUE(code) << "the player never ended";
        EXPECT_EQ(*code, 2);
        EXPECT_NE(player.Err().find("No Slides in Presentation"), std::string::npos) << player.Err();
    }
}

TEST_F(PlayerBoxes, LogAndErrorLinesEndWhereTheyShould) {
    PlayerProcess player(dir_, {"-log", dir_ / "missing.kvshow"});
    const auto code = player.WaitExit(20000);
    ASSERT_TRUE(code);
    const std::string err = player.Err();
    EXPECT_NE(err.find("Slideshow File not Found\n\"" + (dir_ / "missing.kvshow") + "\"\n"), std::string::npos)
        << err;
    EXPECT_EQ(err.find('\r'), std::string::npos) << "a bare carriage return overprints a terminal's line";
}

}  // namespace
}  // namespace kvtest
