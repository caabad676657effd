// kvplayer's navigation bars end to end on a virtual X server, with the demo show's skins:
// the classic bar appears at its anchor on a pointer move, hides after the rest, stays while
// hovered, moves on with forward and shows the play picture while paused; the video-style
// bar's slider advances, play pauses it, a click on the track seeks, and exit ends the
// player; "-dpi" sizes the video-style bar. Where the bars land comes from kvtool navbar.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "color_show.h"
#include "support/scoped_env.h"
#include "support/stereo_wav.h"

namespace kvtest {
namespace {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Cx() const { return (left + right) / 2; }
    int Cy() const { return (top + bottom) / 2; }
};

// The rectangle after `key` in kvtool navbar's JSON ("\"rect\": [" or a button's).
std::optional<Box> FindBox(const std::string& json, const std::string& key) {
    const size_t at = json.find(key);
    if (at == std::string::npos) return std::nullopt;
    const size_t open = json.find('[', at + key.size() - 1);
    Box b;
    if (open == std::string::npos ||
        std::sscanf(json.c_str() + open, "[%d, %d, %d, %d]", &b.left, &b.top, &b.right, &b.bottom) != 4)
        return std::nullopt;
    return b;
}

// The colours of a run of screen pixels (x .. x + width - 1 on row y), read at once.
std::vector<uint32_t> ScreenRow(int x, int y, int width) {
    std::vector<uint32_t> row;
    const auto text = Capture("import -silent -window root -crop " + std::to_string(width) + "x1+" +
                              std::to_string(x) + "+" + std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
    if (!text) return row;
    // After the comment line, one line per pixel holding its colour as "#RRGGBB".
    size_t at = text->find('\n');
    while (at != std::string::npos) {
        const size_t hash = text->find('#', at);
        if (hash == std::string::npos || hash + 7 > text->size()) break;
        row.push_back(static_cast<uint32_t>(std::strtoul(text->substr(hash + 1, 6).c_str(), nullptr, 16)));
        at = text->find('\n', hash);
    }
    return row;
}

bool Bright(uint32_t c) {
    return ((c >> 16) & 255) > 200 && ((c >> 8) & 255) > 200 && (c & 255) > 150;
}

class PlayerNavbar : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
        ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
        for (const char* name : {"classic.ini", "classic.png", "classic_play.png", "video.ini",
                                 "video_back.png", "video_line.png", "video_slider.png", "video_normal.png",
                                 "video_hover.png", "video_click.png"}) {
            std::ifstream f(std::string(KV_DEMO_SKIN_DIR) + "/" + name, std::ios::binary);
            dir_.Write(std::string("colors/navbar/") + name,
                       std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
        }
    }
    // The packed show and kvtool navbar's report of it.
    std::string MakeShow(const ColorShowOptions& options) {
        show_ = MakeColorShow(dir_, options);
        const ToolRun run = RunTool(ToolPath(), {"navbar", show_, "--json"}, dir_);
        EXPECT_EQ(run.code, 0) << run.err;
        return run.out;
    }
    static std::optional<uint32_t> At(const WindowGeometry& w, int x, int y) {
        return ScreenPixel(w.x + x, w.y + y);
    }
    static bool MoveTo(const WindowGeometry& w, int x, int y, const std::string& then = "") {
        const std::string command = Xdotool() + " mousemove " + std::to_string(w.x + x) + " " +
                                    std::to_string(w.y + y) + " " + then + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    // Waits for the point to show (or stop showing) the colour.
    static bool WaitFor(const WindowGeometry& w, int x, int y, uint32_t colour, bool shown, int timeout_ms) {
        const int64_t deadline = NowMs() + timeout_ms;
        do {
            const auto c = At(w, x, y);
            if (c && NearColor(*c, colour) == shown) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (NowMs() < deadline);
        return false;
    }
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    TempDir dir_;
    std::string show_;
};

TEST_F(PlayerNavbar, ClassicBarAppearsHidesStaysWhileHoveredAndActs) {
    ColorShowOptions options{.repeat = "stop", .slide_ms = 60000};
    options.main_lines =
        "opt_fcp=1\r\nopt_nav_inifile=navbar\\classic.ini\r\nopt_nav_showbg=1\r\nopt_cp=Bottom\r\n"
        "opt_nav_viewscale=20\r\nopt_newnavbuttons_count=3\r\nopt_newnavbutton1=home\r\nopt_newnavbutton2="
        "pause\r\n"
        "opt_newnavbutton3=forward\r\nopt_hidenavbar=1\r\nopt_nav_hideinterval=1\r\nopt_nav_hidefadeout="
        "200\r\n"
        "opt_nav_fadein=100\r\n";
    const std::string report = MakeShow(options);
    const auto bar = FindBox(report, "\"rect\": [");
    const auto pause = FindBox(report, "\"name\": \"pause\"");
    const auto forward = FindBox(report, "\"name\": \"forward\"");
    ASSERT_TRUE(bar && pause && forward) << report;
    // 20 % of 240, at the bottom edge, centred.
    EXPECT_EQ(bar->bottom - bar->top, 48);
    EXPECT_EQ(bar->bottom, 240);
    EXPECT_EQ(bar->left + bar->right, 320);

    PlayerProcess player(dir_, {"-log", show_});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    ASSERT_TRUE(WaitForSlide(*window, 0, 10000));
    // The bar's end cell, left of the buttons: the slide's colour while the bar hides.
    const int cell_x = bar->left + 3, cell_y = bar->Cy();
    const uint32_t red = kSlideColors[0];
    ASSERT_TRUE(WaitFor(*window, cell_x, cell_y, red, true, 5000)) << "hidden at the start";
    ASSERT_TRUE(MoveTo(*window, 100, 60));
    ASSERT_TRUE(MoveTo(*window, 120, 80));
    EXPECT_TRUE(WaitFor(*window, cell_x, cell_y, red, false, 3000)) << "shown after a move";
    EXPECT_TRUE(WaitFor(*window, cell_x, cell_y, red, true, 4000)) << "hidden after the rest";
    // Hovered, it stays.
    ASSERT_TRUE(MoveTo(*window, forward->Cx(), forward->Cy()));
    ASSERT_TRUE(WaitFor(*window, cell_x, cell_y, red, false, 3000));
    Sleep(2000);
    EXPECT_FALSE(WaitFor(*window, cell_x, cell_y, red, true, 300)) << "a hovered bar never hides";
    // Forward moves on.
    ASSERT_TRUE(MoveTo(*window, forward->Cx(), forward->Cy(), "click 1"));
    EXPECT_TRUE(WaitForSlide(*window, 1, 5000));
    // Pause: the pause picture's right bar (bright) gives way to the play picture there.
    const int px = pause->left + (pause->right - pause->left) * 20 / 32;
    const int py = pause->top + (pause->bottom - pause->top) * 10 / 32;
    ASSERT_TRUE(MoveTo(*window, pause->Cx(), pause->Cy()));
    Sleep(300);
    const auto before = At(*window, px, py);
    ASSERT_TRUE(before);
    EXPECT_TRUE(Bright(*before)) << std::hex << *before;
    ASSERT_TRUE(MoveTo(*window, pause->Cx(), pause->Cy(), "click 1"));
    bool play_look = false;
    for (int tries = 0; tries < 100 && !play_look; ++tries, Sleep(20)) {
        const auto c = At(*window, px, py);
        play_look = c && !Bright(*c);
    }
    EXPECT_TRUE(play_look) << "the play picture while paused";
    // The click on the bar reached no slide object and the player goes on.
    EXPECT_EQ(player.WaitExit(100), std::nullopt);
}

TEST_F(PlayerNavbar, VideoBarAdvancesPausesSeeksAndExits) {
    ColorShowOptions options{.repeat = "stop", .slide_ms = 10000};
    options.main_lines =
        "opt_fcp=1\r\nopt_nav_inifile=navbar\\video.ini\r\nopt_nav_usevideoscale=1\r\nopt_nav_viewscale="
        "10\r\n"
        "opt_newnavbuttons_count=2\r\nopt_newnavbutton1=backward\r\nopt_newnavbutton2=forward\r\n";
    const std::string report = MakeShow(options);
    ASSERT_NE(report.find("\"style\": \"video\""), std::string::npos) << report;
    const auto bar = FindBox(report, "\"rect\": [");
    const auto exit_button = FindBox(report, "\"name\": \"exit\"");
    const auto play = FindBox(report, "\"name\": \"play\"");
    int t0 = 0, t1 = 0;
    const size_t track = report.find("\"track\": [");
    ASSERT_TRUE(bar && exit_button && play && track != std::string::npos) << report;
    ASSERT_EQ(std::sscanf(report.c_str() + track, "\"track\": [%d, %d]", &t0, &t1), 2);

    PlayerProcess player(dir_, {"-log", show_});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    ASSERT_TRUE(WaitForSlide(*window, 0, 10000));
    // The slider: the first bright pixel along the track.
    auto slider = [&]() {
        const std::vector<uint32_t> row = ScreenRow(window->x + t0, window->y + bar->Cy(), t1 - t0);
        for (size_t i = 0; i < row.size(); ++i)
            if (Bright(row[i])) return t0 + int(i);
        return -1;
    };
    const int first = slider();
    Sleep(2500);
    const int later = slider();
    EXPECT_GE(first, t0) << "the slider on the track";
    EXPECT_GT(later, first) << "the slider advances while the show plays";
    // Play pauses: the slider stands.
    ASSERT_TRUE(MoveTo(*window, play->Cx(), play->Cy(), "click 1"));
    Sleep(400);
    const int paused = slider();
    Sleep(1000);
    EXPECT_EQ(slider(), paused) << "paused";
    // A click near the track's end seeks into the last slide.
    ASSERT_TRUE(MoveTo(*window, t1 - 10, bar->Cy(), "click 1"));
    EXPECT_TRUE(WaitForSlide(*window, 3, 5000));
    // Exit, top right, ends the player.
    ASSERT_TRUE(MoveTo(*window, exit_button->Cx(), exit_button->Cy(), "click 1"));
    const auto code = player.WaitExit(10000);
    ASSERT_TRUE(code) << "still running after exit";
    EXPECT_EQ(*code, 0) << player.Err();
}

// "-dpi N" stands in for the display's density: the video-style bar, sized by the density,
// is twice as tall at 48 as at 24, where kvtool navbar says it lands for that density.
TEST_F(PlayerNavbar, TheDpiSwitchSizesTheVideoBar) {
    ColorShowOptions options{.repeat = "stop", .slide_ms = 60000};
    options.main_lines = "opt_fcp=1\r\nopt_nav_inifile=navbar\\video.ini\r\n";
    MakeShow(options);
    struct Density {
        const char* dpi;
        Box rect;
    } densities[] = {{"24", {}}, {"48", {}}};
    for (Density& d : densities) {
        const ToolRun run = RunTool(ToolPath(), {"navbar", show_, "--json", "--dpi", d.dpi}, dir_);
        ASSERT_EQ(run.code, 0) << run.err;
        const auto rect = FindBox(run.out, "\"rect\": [");
        ASSERT_TRUE(rect) << run.out;
        d.rect = *rect;
    }
    const Box small = densities[0].rect, large = densities[1].rect;
    ASSERT_EQ(large.bottom - large.top, 2 * (small.bottom - small.top));
    ASSERT_EQ(large.bottom, 240);
    ASSERT_GT(small.top - large.top, 4);
    // A row inside the taller bar, above the shorter one.
    const int y = large.top + 2;
    for (const Density& d : densities) {
        PlayerProcess player(dir_, {show_, "-dpi", d.dpi});
        const auto window = FindWindow(kCaption, 20000);
        ASSERT_TRUE(window) << player.Err();
        ASSERT_TRUE(WaitForSlide(*window, 0, 10000));
        Sleep(300);
        const std::vector<uint32_t> row = ScreenRow(window->x + large.left, window->y + y, large.right - large.left);
        ASSERT_EQ(int(row.size()), large.right - large.left);
        int bar = 0;
        for (uint32_t c : row) bar += !NearColor(c, kSlideColors[0]);
        if (d.rect.top <= y)
            EXPECT_GT(bar, int(row.size()) * 3 / 4) << "no bar at " << d.dpi << " dots per inch";
        else
            EXPECT_EQ(bar, 0) << "a bar above its place at " << d.dpi << " dots per inch";
        player.Signal(SIGTERM);
        EXPECT_TRUE(player.WaitExit(10000)) << player.Err();
    }
}

// The volume set on the bar stays: the engine keeps it on its player, pass after pass.
TEST_F(PlayerNavbar, VideoBarVolumeHoldsOnTheSoundCard) {
    dir_.Write("colors/tone.wav", LevelWav(20000, 8000));
    ColorShowOptions options{.repeat = "stop", .slide_ms = 10000};
    options.main_lines =
        "opt_fcp=1\r\nopt_nav_inifile=navbar\\video.ini\r\nopt_nav_usevideoscale=1\r\nopt_nav_viewscale="
        "10\r\nopt_newnavbuttons_count=1\r\nopt_newnavbutton1=forward\r\nopt_syncmode=1\r\n"
        "object Music\r\nobject TMusicItem\r\nFileName=tone.wav\r\nDuration=20000\r\nVolume=100\r\nend\r\nend\r\n";
    const std::string report = MakeShow(options);
    const auto bar = FindBox(report, "\"rect\": [");
    int v0 = 0, v1 = 0;
    const size_t volume = report.find("\"volume\": [");
    ASSERT_TRUE(bar && volume != std::string::npos) << report;
    ASSERT_EQ(std::sscanf(report.c_str() + volume, "\"volume\": [%d, %d]", &v0, &v1), 2);

    const std::string raw_path = dir_ / "card.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", raw_path.c_str());
    PlayerProcess player(dir_, {"-log", show_});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    ASSERT_TRUE(WaitForSlide(*window, 0, 10000));
    Sleep(1000);
    // The left end of the volume track: silence.
    ASSERT_TRUE(MoveTo(*window, v0 + 1, bar->Cy(), "click 1"));
    Sleep(2000);
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitExit(10000)) << player.Err();

    const std::vector<int16_t> left = LeftChannel(ReadFileBytes(raw_path));
    ASSERT_GT(left.size(), 2u * 44100u) << "the card was given under two seconds of sound";
    bool heard = false;
    for (int16_t v : left) heard = heard || std::abs(v) > 2000;
    EXPECT_TRUE(heard) << "the tone before the click";
    // The last half second the card was given (the output's ring holds less than that).
    int loud = 0;
    for (size_t i = left.size() - 22050; i < left.size(); ++i) loud += std::abs(left[i]) > 200;
    EXPECT_EQ(loud, 0) << "the tone came back after the volume was set to nothing";
}

}  // namespace
}  // namespace kvtest
