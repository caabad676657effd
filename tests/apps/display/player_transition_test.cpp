// The player's window in the middle of a change: both slides on the screen at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "color_show.h"

namespace kvtest {
namespace {

// The colours of one row of the screen, from x over width pixels.
std::vector<uint32_t> ScreenRow(int x, int y, int width) {
    std::vector<uint32_t> row;
    auto text = Capture("import -silent -window root -crop " + std::to_string(width) + "x1+" + std::to_string(x) + "+" +
                        std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
    if (!text) return row;
    for (size_t at = text->find('\n'); at != std::string::npos; at = text->find('\n', at + 1)) {
        const size_t hash = text->find('#', at);
        if (hash == std::string::npos || hash + 7 > text->size()) break;
        row.push_back(static_cast<uint32_t>(std::strtoul(text->substr(hash + 1, 6).c_str(), nullptr, 16)));
        at = hash;
    }
    return row;
}

TEST(PlayerTransition, MidChangeNeitherSlideShowsWhole) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
    TempDir dir;
    // Changes of 4 s by a push from the right into slides of 5 s: most of the time both show.
    const std::string show = MakeColorShow(
        dir, {.repeat = "close", .slide_ms = 5000, .effect_lines = "  ref=push\r\n  direction=0100\r\n  time=4000\r\n"});
    PlayerProcess player(dir, {show});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    // The first change comes in from the show's background; the one into the second slide
    // starts about 5 s in: look for 20 s, however fast the screen is read.
    bool both = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!both && std::chrono::steady_clock::now() < until) {
        const std::vector<uint32_t> row = ScreenRow(window->x, window->y + window->height / 2, window->width);
        int shown[4] = {0, 0, 0, 0};
        for (uint32_t c : row)
            for (size_t s = 0; s < 4; ++s) shown[s] += NearColor(c, kSlideColors[s]) ? 1 : 0;
        // Two slides, a fifth of the row each at least.
        int slides = 0;
        for (int n : shown) slides += n > window->width / 5 ? 1 : 0;
        both = slides >= 2;
    }
    EXPECT_TRUE(both) << "no frame showed two slides side by side" << player.Err();
}

// A flip on the screen: mid-turn a slide shows darkened by the turn, narrower than the
// window.
TEST(PlayerTransition, MidFlipASlideTurnsShaded) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
    TempDir dir;
    const std::string show = MakeColorShow(
        dir, {.repeat = "close", .slide_ms = 5000, .effect_lines = "  ref=flip\r\n  direction=0100\r\n  time=4000\r\n"});
    PlayerProcess player(dir, {show});
    const auto window = FindWindow(kCaption, 20000);
    ASSERT_TRUE(window) << player.Err();
    // A slide's colour times a grey well below white (the flip shades by |cos| of its turn).
    auto shaded = [](uint32_t c) {
        for (uint32_t s : kSlideColors) {
            const double g = double((c >> 16) & 255) / double((s >> 16) & 255);
            if (!(g > 0.35 && g < 0.85)) continue;
            const uint32_t want = uint32_t(((s >> 16) & 255) * g) << 16 | uint32_t(((s >> 8) & 255) * g) << 8 |
                                  uint32_t((s & 255) * g);
            if (NearColor(c, want, 12)) return true;
        }
        return false;
    };
    bool seen = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen && std::chrono::steady_clock::now() < until) {
        const std::vector<uint32_t> row = ScreenRow(window->x, window->y + window->height / 2, window->width);
        int dark = 0, lit = 0;
        for (uint32_t c : row) {
            dark += shaded(c) ? 1 : 0;
            for (uint32_t s : kSlideColors) lit += NearColor(c, s) ? 1 : 0;
        }
        // Shaded across a fifth of the row at least, and not the whole width of a slide.
        seen = dark > window->width / 5 && dark + lit < window->width * 95 / 100;
    }
    EXPECT_TRUE(seen) << "no frame showed a slide turning" << player.Err();
}

}  // namespace
}  // namespace kvtest
