// kvplayer end to end on a virtual X server, driven as a user drives it: keys move through
// the show and pause it, a click on a slide's button carries out its action, a button that
// runs a harmless program runs it, and one that wants a shell is refused and runs nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "color_show.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRefusal = "Command line contains prohibited command and will not be performed.";

class PlayerInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
        ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
    }

    // A pointer already in place never "arrives", so the move is not waited for.
    static bool Click(const WindowGeometry& window) {
        const std::string command = Xdotool() + " mousemove " + std::to_string(window.x + window.width / 2) +
                                    " " + std::to_string(window.y + window.height / 2) + " sleep 0.1 click 1 >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // Waits for a file to appear.
    static bool WaitForFile(const std::string& path, int timeout_ms) {
        const int64_t deadline = NowMs() + timeout_ms;
        while (NowMs() < deadline) {
            if (fs::exists(path)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return fs::exists(path);
    }

    TempDir dir_;
};

TEST_F(PlayerInput, KeysMoveThroughTheShowAndPauseIt) {
    // Long slides: nothing changes by itself while the keys are tested.
    const std::string show = MakeColorShow(dir_, {.repeat = "stop", .slide_ms = 60000});
    PlayerProcess player(dir_, {show});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    ASSERT_TRUE(WaitForSlide(*window, 0, 10000));

    struct Step {
        const char* key;
        int slide;
    };
    const Step steps[] = {{"Right", 1}, {"Right", 2}, {"Left", 1}, {"Home", 0}, {"End", 3}, {"Home", 0}, {"Next", 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        ASSERT_TRUE(SendKey(*window, step.key));
        EXPECT_TRUE(WaitForSlide(*window, step.slide, 5000)) << player.Err();
    }
    ASSERT_TRUE(SendKey(*window, "Escape"));
    const auto code = player.WaitExit(10000);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST_F(PlayerInput, SpaceHoldsTheShowAndLetsItGoOn) {
    const int slide_ms = 1500;
    const std::string show = MakeColorShow(dir_, {.repeat = "repeat", .slide_ms = slide_ms});
    PlayerProcess player(dir_, {show});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    ASSERT_TRUE(WaitForSlide(*window, 0, 10000));

    ASSERT_TRUE(SendKey(*window, "space"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Whatever slide the pause caught stays for longer than two slides last.
    const int held = SlideShown(*window);
    ASSERT_GE(held, 0);
    const int64_t until = NowMs() + 2 * slide_ms + 500;
    while (NowMs() < until) ASSERT_EQ(SlideShown(*window), held);

    ASSERT_TRUE(SendKey(*window, "space"));
    EXPECT_TRUE(WaitForSlide(*window, (held + 1) % 4, 2 * slide_ms + 3000));
    ASSERT_TRUE(SendKey(*window, "Escape"));
    EXPECT_TRUE(player.WaitExit(10000));
}

TEST_F(PlayerInput, ButtonsCarryOutTheirActionsButRefuseShells) {
    const std::string ran = dir_ / "ran.txt";
    const std::string shell = dir_ / "shell.txt";
    ColorShowOptions options{.repeat = "stop", .slide_ms = 60000};
    options.actions = {"gotoslide(3)", "runapp(touch " + ran + ")", "runapp(sh -c \"touch " + shell + "\")", ""};
    const std::string show = MakeColorShow(dir_, options);
    PlayerProcess player(dir_, {"-log", show});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    ASSERT_TRUE(WaitForSlide(*window, 0, 10000));
    // Clicks in the first second belong to whatever started the player.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));

    // Slide 1's button goes to slide 3.
    ASSERT_TRUE(Click(*window));
    EXPECT_TRUE(WaitForSlide(*window, 2, 5000)) << player.Err();

    // Slide 3's button wants a shell: the refusal is shown and nothing runs.
    ASSERT_TRUE(Click(*window));
    const int64_t deadline = NowMs() + 5000;
    while (NowMs() < deadline && player.Err().find(kRefusal) == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(player.Err().find(kRefusal), std::string::npos) << player.Err();

    // Slide 2's button runs a harmless program.
    ASSERT_TRUE(SendKey(*window, "Left"));
    ASSERT_TRUE(WaitForSlide(*window, 1, 5000));
    ASSERT_TRUE(Click(*window));
    EXPECT_TRUE(WaitForFile(ran, 5000)) << player.Err();

    EXPECT_FALSE(fs::exists(shell));
    ASSERT_TRUE(SendKey(*window, "Escape"));
    const auto code = player.WaitExit(10000);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace kvtest
