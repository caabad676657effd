// kvplayer end to end on a virtual X server: a button's "opendialog(" shows the show's dialog
// over the slide; Esc, the dialog's own "closedialog" button and a second click on the
// opening button each close it; a request while it fades out does nothing; F1 opens help.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "player_test_support.h"

namespace kvtest {
namespace {

constexpr const char* kDialogCaption = "kv dialog test";
constexpr uint32_t kSlide = 0x2040E0, kDialog = 0xF0F0F0, kHelp = 0xE0E020;

class PlayerDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
        ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
        // One long blue slide that is a button opening "D"; "D" is a light 100 x 100 box in
        // the middle that closes it; help is a yellow box at the top left.
        dir_.Write("dialogs/Project.kvl",
                   std::string("[Main]\r\nprojectname=dialogs\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n"
                               "opt_scr_full=0\r\nopt_withoutborder=1\r\nopt_scr_caption=") +
                       kDialogCaption +
                       "\r\nopt_repeat=stop\r\nopt_pausewheninactive=0\r\nopt_scr_hidercolor=0\r\n"
                       "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=600000\r\n"
                       "[Slide1]\r\nobject Box:\r\n  Size=4000,3000\r\n  Color1=#2040E0\r\n"
                       "  Action=opendialog(D)\r\nend\r\n"
                       "[dialog_D]\r\nDialogPause=1\r\n"
                       "object Box:\r\n  GUID={d}\r\n  Size=100,100\r\n  FitMode=None\r\n  Color1=#F0F0F0\r\n"
                       "  Antialiased=0\r\n  Action=closedialog\r\nend\r\n"
                       "[dialog_1_]\r\nhelp=1\r\n"
                       "object Box:\r\n  GUID={h}\r\n  Size=80,60\r\n  FitMode=None\r\n  Color1=#E0E020\r\n"
                       "  Antialiased=0\r\n  object KeyPoint\r\n    Position=-50,-50\r\n  end\r\nend\r\n");
        show_ = dir_ / "dialogs.kvshow";
        const ToolRun pack = RunTool(ToolPath(), {"pack", dir_ / "dialogs", "-o", show_}, dir_);
        ASSERT_EQ(pack.code, 0) << pack.err;
    }

    // The colour at a point of the window (x, y in window pixels).
    static std::optional<uint32_t> At(const WindowGeometry& w, int x, int y) {
        return ScreenPixel(w.x + x, w.y + y);
    }
    // Waits for the point to show the colour.
    static bool WaitFor(const WindowGeometry& w, int x, int y, uint32_t colour, int timeout_ms) {
        const int64_t deadline = NowMs() + timeout_ms;
        while (NowMs() < deadline) {
            const auto c = At(w, x, y);
            if (c && NearColor(*c, colour)) return true;
        }
        return false;
    }
    static bool DialogShown(const WindowGeometry& w, int timeout_ms = 5000) {
        return WaitFor(w, 160, 120, kDialog, timeout_ms);
    }
    static bool DialogGone(const WindowGeometry& w, int timeout_ms = 5000) {
        return WaitFor(w, 160, 120, kSlide, timeout_ms);
    }
    // xdotool steps, with the pointer on the window's point (x, y).
    static bool Pointer(const WindowGeometry& w, int x, int y, const std::string& then) {
        const std::string command = Xdotool() + " mousemove " + std::to_string(w.x + x) + " " +
                                    std::to_string(w.y + y) + " sleep 0.1 " + then + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    TempDir dir_;
    std::string show_;
};

TEST_F(PlayerDialog, OpenCloseByEscButtonAndToggleAndHelpByF1) {
    PlayerProcess player(dir_, {"-log", show_});
    const auto window = FindWindow(kDialogCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    ASSERT_TRUE(DialogGone(*window, 10000)) << "the slide first";
    // Clicks in the first second belong to whatever started the player.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));

    // The slide's button opens the dialog over the slide; Esc closes it, not the player.
    ASSERT_TRUE(Pointer(*window, 40, 120, "click 1"));
    ASSERT_TRUE(DialogShown(*window)) << player.Err();
    EXPECT_TRUE(WaitFor(*window, 40, 120, kSlide, 1000)) << "the slide around it";
    ASSERT_TRUE(SendKey(*window, "Escape"));
    EXPECT_TRUE(DialogGone(*window));
    EXPECT_TRUE(player.Running());

    // Its own "closedialog" button.
    ASSERT_TRUE(Pointer(*window, 40, 120, "click 1"));
    ASSERT_TRUE(DialogShown(*window));
    ASSERT_TRUE(Pointer(*window, 160, 120, "click 1"));
    EXPECT_TRUE(DialogGone(*window));

    // A second click on the button that opened it.
    ASSERT_TRUE(Pointer(*window, 40, 120, "click 1"));
    ASSERT_TRUE(DialogShown(*window));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(Pointer(*window, 40, 120, "click 1"));
    EXPECT_TRUE(DialogGone(*window));

    // A request while it fades out is dropped: once the fade is over it stays closed. Only
    // when both reached the player well within the 200 ms fade can that be seen.
    ASSERT_TRUE(Pointer(*window, 40, 120, "click 1"));
    ASSERT_TRUE(DialogShown(*window));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int64_t before = NowMs();
    ASSERT_TRUE(std::system((Xdotool() + " key --delay 0 Escape click 1 >/dev/null 2>&1").c_str()) == 0);
    const int64_t took = NowMs() - before;
    const bool in_time = took < 150;
    EXPECT_TRUE(DialogGone(*window));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    if (in_time) {
        EXPECT_TRUE(DialogGone(*window, 200)) << "the click during the fade-out opened it again";
    } else {
        std::fprintf(stderr, "note: the request during the fade-out came too late to be judged (%d ms)\n",
                     int(took));
    }

    // F1 opens help.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(SendKey(*window, "F1"));
    EXPECT_TRUE(WaitFor(*window, 80, 60, kHelp, 5000)) << player.Err();
    EXPECT_TRUE(player.Running());

    ASSERT_TRUE(SendKey(*window, "Escape"));  // closes help
    EXPECT_TRUE(WaitFor(*window, 80, 60, kSlide, 5000));
    ASSERT_TRUE(SendKey(*window, "Escape"));  // no dialog: ends the player
    const auto code = player.WaitExit(10000);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace kvtest
