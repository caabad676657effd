// The logo's place in the slide area for each position, offset and stretch.
#include "model/logo_placement.h"

#include <gtest/gtest.h>

#include <string>

#include "model/show_options.h"

namespace kv {
namespace {

TEST(LogoPlacement, PositionsOffsetsAndStretch) {
    // An 800 x 600 area at (100, 50); a 200 x 100 logo at 10 % of the height: 120 x 60.
    const TRect area{100, 50, 900, 650};
    struct Case {
        int32_t position;
        double offset;
        TRect expected;
    };
    const Case cases[] = {
        {4, 0, {440, 320, 560, 380}},    // centre
        {42, 0, {440, 320, 560, 380}},   // unknown: centre
        {0, 10, {140, 320, 260, 380}},   // left, 10 % of the half width in
        {1, 0, {440, 50, 560, 110}},     // top
        {2, 0, {780, 320, 900, 380}},    // right
        {3, 50, {440, 440, 560, 500}},   // bottom, half-way in
        {5, 0, {100, 50, 220, 110}},     // top left
        {6, 0, {780, 50, 900, 110}},     // top right
        {7, 0, {780, 590, 900, 650}},    // bottom right
        {8, 100, {500, 290, 620, 350}},  // bottom left pushed all the way in: the logo's
    };                                   // bottom left corner at the centre
    for (const Case& c : cases) {
        TShowOptions o;
        o.logo_position = c.position;
        o.logo_offset = c.offset;
        const TRect r = LogoRect(o, area, 800, 600, 200, 100);
        EXPECT_EQ(r, c.expected) << c.position << " " << c.offset;
    }
    TShowOptions o;
    // An area twice as wide as the slides' proportions stretches the logo alike.
    EXPECT_EQ(LogoRect(o, {0, 0, 1600, 600}, 800, 600, 200, 100).Width(), 240);
    o.logo_size = 25;
    EXPECT_EQ(LogoRect(o, {0, 0, 800, 600}, 800, 600, 200, 100).Height(), 150);
    EXPECT_TRUE(LogoRect(o, area, 800, 600, 0, 100).IsEmpty());
    EXPECT_TRUE(LogoRect(o, area, 800, 600, 200, 0).IsEmpty());
}

// A 16:9 show in a 4:3 window: the area is letterboxed, and the logo keeps to the area.
TEST(LogoPlacement, LetterboxedAreaOfAWideShowInANarrowWindow) {
    const TRect area{0, 75, 800, 525};  // 1600 x 900 slides in an 800 x 600 window
    TShowOptions o;
    o.logo_size = 20;  // 90 pixels
    struct Case {
        int32_t position;
        double offset;
        TRect expected;
    } cases[] = {
        {5, 0, {0, 75, 180, 165}},      // top left: the area's corner, not the window's
        {7, 20, {540, 390, 720, 480}},  // bottom right, 20 % of the half sizes in
        {4, 0, {310, 255, 490, 345}},   // centre
    };
    for (const Case& c : cases) {
        o.logo_position = c.position;
        o.logo_offset = c.offset;
        EXPECT_EQ(LogoRect(o, area, 1600, 900, 400, 200), c.expected) << c.position;
    }
}

TEST(LogoPlacement, ReductionHalvesWhileBothSidesStayTwiceTheTarget) {
    struct Case {
        double area_height, size;
        int32_t w, h;
        TLogoReduction expected;
    } cases[] = {
        {1000, 10, 4000, 2000, {true, 250, 125, 4}},   // target 200 x 100: 250 < 400 stops it
        {1000, 10, 399, 199, {true, 399, 199, 0}},     // under twice the target: as it is
        {1000, 10, 401, 201, {true, 201, 101, 1}},     // halves round up
        {1000, 10, 4000, 100, {true, 4000, 100, 0}},   // one side short of twice: no halving
        {1000, 0.1, 9, 9, {true, 1, 1, 4}},            // 1-pixel target: down to 1 pixel
        {1000, 0, 4000, 2000, {}},                     // no target: no logo
        {1000, -10, 4000, 2000, {}},
        {1000, 0.09, 4000, 2000, {}},                  // under a pixel
        {1000, 10, 0, 2000, {}},                       // empty picture
        {1000, 10, 2000, 0, {}},
    };
    for (const Case& c : cases) {
        TShowOptions o;
        o.logo_size = c.size;
        const TLogoReduction r = ReduceLogo(o, c.area_height, c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " size " + std::to_string(c.size));
        EXPECT_EQ(r.shown, c.expected.shown);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
        EXPECT_EQ(r.levels, c.expected.levels);
    }
}

}  // namespace
}  // namespace kv
