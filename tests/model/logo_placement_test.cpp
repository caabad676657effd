// The logo's place in the slide area for each position, offset and stretch.
#include "model/logo_placement.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kv
