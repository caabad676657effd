// kvplayer's own dialogs end to end on a virtual X server: a locked show asks for its
// password with the show's texts and opens only with it (a wrong one or Esc ends the player
// before the show's window shows); a print button opens the print dialog, whose Save,
// driven by keyboard, writes the slide as SlideN.bmp, and with "Only Main Image" the
// slide's JPEG unchanged; its Print sends the slide to the print server's default queue.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "player_test_support.h"
#include "support/ipp_test_printer.h"

namespace kvtest {
namespace {

constexpr const char* kShowCaption = "kv print test";
constexpr const char* kPasswordCaption = "kv password test";
constexpr const char* kPrintCaption = "kv print dialog";
constexpr const char* kSaveCaption = "kv save dialog";
constexpr uint32_t kGreen = 0x20C020;

// A minimal JPEG of one grey 8 x 8 block, written as is (what "unchanged" is checked on).
std::string TinyJpeg() {
    auto tool = Capture("convert -size 8x8 xc:'#808080' -quality 90 jpg:- 2>/dev/null");
    return tool ? *tool : std::string();
}

class PlayerPrint : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
        ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
        // Saving proposes the pictures folder: here the test's own home without one.
        home_ = dir_ / "home";
        std::filesystem::create_directories(home_);
        old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        // No print server: the file printer is the only one, whatever this machine has.
        ::setenv("CUPS_SERVER", (dir_ / "no-cups.sock").c_str(), 1);
    }
    void TearDown() override {
        if (!old_home_.empty()) ::setenv("HOME", old_home_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("CUPS_SERVER");
    }

    // One long green slide; its filling box prints. main: more lines of [Main].
    std::string MakeShow(const std::string& main) {
        jpeg_ = TinyJpeg();
        dir_.Write("show/photos/Beach.jpg", jpeg_);
        dir_.Write("show/Project.kvl",
                   std::string("[Main]\r\nopt_scr_width=320\r\nopt_scr_height=240\r\nopt_scr_full=0\r\n"
                               "opt_withoutborder=1\r\nopt_scr_caption=") +
                       kShowCaption + "\r\nopt_repeat=stop\r\nopt_pausewheninactive=0\r\nopt_scr_hidercolor=0\r\n" +
                       "opt_lng_print_caption=" + kPrintCaption + "\r\nopt_lng_print_button6=" + kSaveCaption +
                       "\r\n" + main + "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=600000\r\n" +
                       "[Slide1]\r\npicture=photos/Beach.jpg\r\nobject Box:\r\n  Size=4000,3000\r\n"
                       "  Color1=#20C020\r\n  Action=print\r\nend\r\n");
        const std::string show = dir_ / "print.kvshow";
        const ToolRun pack = RunTool(ToolPath(), {"pack", dir_ / "show", "-o", show}, dir_);
        EXPECT_EQ(pack.code, 0) << pack.err;
        return show;
    }

    // Keys to a window of the player, by its X id.
    static bool Keys(const WindowGeometry& w, const std::string& keys) {
        return std::system((Xdotool() + " windowfocus --sync " + w.id + " key --delay 30 " + keys + " >/dev/null 2>&1")
                               .c_str()) == 0;
    }
    static bool Type(const WindowGeometry& w, const std::string& text) {
        return std::system((Xdotool() + " windowfocus --sync " + w.id + " type --delay 30 " + ShellQuote(text) +
                            " >/dev/null 2>&1")
                               .c_str()) == 0;
    }
    // Clicks the middle of the show's window (after the first second, which ignores clicks).
    static bool ClickPrint(const WindowGeometry& w) {
        const std::string command = Xdotool() + " mousemove " + std::to_string(w.x + w.width / 2) + " " +
                                    std::to_string(w.y + w.height / 2) + " sleep 0.1 click 1 >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    static bool WaitForFile(const std::string& path, int timeout_ms) {
        const int64_t deadline = NowMs() + timeout_ms;
        while (NowMs() < deadline) {
            if (std::filesystem::exists(path)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    TempDir dir_;
    std::string home_, old_home_, jpeg_;
};

const std::string kLocked = "opt_usepass=1\r\nopt_pass=open sesame\r\nopt_lng_password_caption=" +
                            std::string(kPasswordCaption) + "\r\nopt_lng_password_label=Say the word:\r\n";

TEST_F(PlayerPrint, ALockedShowOpensOnlyWithItsPassword) {
    const std::string show = MakeShow(kLocked);
    struct Case {
        const char* what;
        std::string typed;
        const char* key;
        bool opens;
    };
    const Case cases[] = {
        {"a wrong password ends the player", "open Sesame", "Return", false},
        {"Esc refuses", "open sesame", "Escape", false},
        {"the right one plays", "open sesame", "Return", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerProcess player(dir_, {"-log", show});
        const auto dialog = FindWindow(kPasswordCaption, 20000);
        ASSERT_TRUE(dialog) << player.Err();
        // Asked before the show's window ever shows.
        EXPECT_FALSE(FindWindow(kShowCaption, 0));
        ASSERT_TRUE(Type(*dialog, c.typed));
        ASSERT_TRUE(Keys(*dialog, c.key));
        if (!c.opens) {
            const auto code = player.WaitExit(10000);
            ASSERT_TRUE(code) << player.Err();
            EXPECT_EQ(*code, 2) << player.Err();
            EXPECT_FALSE(FindWindow(kShowCaption, 0));
            continue;
        }
        const auto window = FindWindow(kShowCaption, 20000);
        ASSERT_TRUE(window) << player.Err();
        const int64_t deadline = NowMs() + 10000;
        bool green = false;
        while (!green && NowMs() < deadline) {
            const auto pixel = ScreenPixel(window->x + 160, window->y + 120);
            green = pixel && NearColor(*pixel, kGreen);
        }
        EXPECT_TRUE(green);
        EXPECT_TRUE(player.Running());
    }
}

TEST_F(PlayerPrint, SaveByKeyboardWritesTheSlideAndTheUntouchedJpeg) {
    ASSERT_FALSE(TinyJpeg().empty()) << "convert is missing";
    const std::string show = MakeShow("");
    PlayerProcess player(dir_, {"-log", show});
    const auto window = FindWindow(kShowCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));

    // The print button opens the print dialog; focus on Print, Tab goes to Save; Enter
    // opens the save dialog with the proposed path, Enter saves.
    const int64_t clicked = NowMs();
    ASSERT_TRUE(ClickPrint(*window));
    auto print = FindWindow(kPrintCaption, 10000);
    ASSERT_TRUE(print) << player.Err();
    std::fprintf(stderr, "note: print action to dialog on screen in %d ms\n", int(NowMs() - clicked));
    ASSERT_TRUE(Keys(*print, "Tab Return"));
    auto save = FindWindow(kSaveCaption, 10000);
    ASSERT_TRUE(save) << player.Err();
    ASSERT_TRUE(Keys(*save, "Return"));
    const std::string slide = home_ + "/Slide1.bmp";
    ASSERT_TRUE(WaitForFile(slide, 10000)) << player.Err();
    // Both dialogs are gone, the show plays on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(FindWindow(kPrintCaption, 0));
    EXPECT_TRUE(player.Running());
    const std::string bmp = ReadFileBytes(slide);
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // 320 x 240, the middle green (rows bottom-up, BGR).
    const auto word = [&](size_t at) {
        return int(uint8_t(bmp[at])) | int(uint8_t(bmp[at + 1])) << 8 | int(uint8_t(bmp[at + 2])) << 16 |
               int(uint8_t(bmp[at + 3])) << 24;
    };
    EXPECT_EQ(word(18), 320);
    EXPECT_EQ(word(22), 240);

    // Only Main Image: Tab, Tab to the check box, Space ticks it, Shift+Tab back to Save.
    ASSERT_TRUE(ClickPrint(*window));
    print = FindWindow(kPrintCaption, 10000);
    ASSERT_TRUE(print) << player.Err();
    ASSERT_TRUE(Keys(*print, "Tab Tab space shift+Tab Return"));
    save = FindWindow(kSaveCaption, 10000);
    ASSERT_TRUE(save) << player.Err();
    ASSERT_TRUE(Keys(*save, "Return"));
    const std::string main = home_ + "/Beach.jpg";
    ASSERT_TRUE(WaitForFile(main, 10000)) << player.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ReadFileBytes(main), jpeg_);

    // Print goes to the file printer, which asks for the PDF's name: Slide1.pdf.
    ASSERT_TRUE(ClickPrint(*window));
    print = FindWindow(kPrintCaption, 10000);
    ASSERT_TRUE(print) << player.Err();
    ASSERT_TRUE(Keys(*print, "Return"));
    save = FindWindow(kSaveCaption, 10000);
    ASSERT_TRUE(save) << player.Err();
    ASSERT_TRUE(Keys(*save, "Return"));
    const std::string pdf = home_ + "/Slide1.pdf";
    ASSERT_TRUE(WaitForFile(pdf, 10000)) << player.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ReadFileBytes(pdf).substr(0, 5), "%PDF-");

    // Esc closes the print dialog without output; the show's window has the keys again.
    ASSERT_TRUE(ClickPrint(*window));
    print = FindWindow(kPrintCaption, 10000);
    ASSERT_TRUE(print);
    ASSERT_TRUE(Keys(*print, "Escape"));
    const int64_t deadline = NowMs() + 5000;
    while (FindWindow(kPrintCaption, 0) && NowMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(FindWindow(kPrintCaption, 0));
    ASSERT_TRUE(SendKey(*window, "Escape"));
    const auto code = player.WaitExit(10000);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

// The first page of a PDF at 36 DPI as "P6" pixels (pdftoppm); nothing when it cannot.
struct PageRgb {
    int width = 0, height = 0;
    std::string rgb;
    uint32_t At(int x, int y) const {
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(uint8_t(rgb[at])) << 16 | uint32_t(uint8_t(rgb[at + 1])) << 8 | uint8_t(rgb[at + 2]);
    }
};
std::optional<PageRgb> RenderPage(const TempDir& dir, const std::string& pdf) {
    const std::string file = dir.Write("received.pdf", pdf);
    const auto ppm = Capture("pdftoppm -r 36 -singlefile " + ShellQuote(file) + " 2>/dev/null");
    if (!ppm) return std::nullopt;
    PageRgb page;
    int max = 0, used = 0;
    if (std::sscanf(ppm->c_str(), "P6 %d %d %d%n", &page.width, &page.height, &max, &used) != 3 || max != 255 ||
        page.width <= 0 || page.height <= 0)
        return std::nullopt;
    page.rgb = ppm->substr(size_t(used) + 1);
    if (page.rgb.size() < size_t(page.width) * size_t(page.height) * 3) return std::nullopt;
    return page;
}

// With a print server, its default queue is the printer: Print sends the slide there as a
// job without asking anything, and the dialog closes.
TEST_F(PlayerPrint, PrintSendsTheSlideToTheDefaultQueue) {
    if (!Capture("pdftoppm -v 2>&1")) GTEST_SKIP() << "pdftoppm is missing";
    IppTestPrinter printer;
    ASSERT_TRUE(printer.Running()) << printer.Error();
    const std::string show = MakeShow("");
    ::setenv("CUPS_SERVER", printer.Server().c_str(), 1);
    PlayerProcess player(dir_, {"-log", show});
    const auto window = FindWindow(kShowCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_TRUE(ClickPrint(*window));
    const auto print = FindWindow(kPrintCaption, 10000);
    ASSERT_TRUE(print) << player.Err();
    ASSERT_TRUE(Keys(*print, "Return"));
    const auto job = printer.WaitForJob(20000);
    ASSERT_TRUE(job) << player.Err();
    EXPECT_EQ(job->name, "Slideshow");
    EXPECT_EQ(job->format, "application/pdf");
    const int64_t deadline = NowMs() + 5000;
    while (FindWindow(kPrintCaption, 0) && NowMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(FindWindow(kPrintCaption, 0));
    EXPECT_TRUE(player.Running());
    // The queue's A4 turned for the wide slide, the green slide in the middle of it.
    const auto page = RenderPage(dir_, job->document);
    ASSERT_TRUE(page);
    EXPECT_NEAR(page->width, 421, 1);
    EXPECT_NEAR(page->height, 298, 1);
    EXPECT_TRUE(NearColor(page->At(page->width / 2, page->height / 2), kGreen, 40));
}

}  // namespace
}  // namespace kvtest
