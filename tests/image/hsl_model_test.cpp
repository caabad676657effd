#include "image/hsl_model.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(HslModel, KnownColoursThroughTheModel) {
    struct Case {
        uint8_t r, g, b;
        int dh;
        TRgbColor want;
    } cases[] = {
        // The model's round trip is not the identity for saturated colours.
        {255, 0, 0, 0, {255, 1, 1}},
        // Half a turn of hue takes red to cyan, with the model's rounding.
        {255, 0, 0, 128, {1, 252, 255}},
        // Greys have no hue: turning them changes nothing.
        {128, 128, 128, 100, {128, 128, 128}},
        {0, 0, 0, 40, {0, 0, 0}},
        {255, 255, 255, 40, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        const TRgbColor got = HslToRgb(ShiftHsl(RgbToHsl(c.r, c.g, c.b), c.dh, 0, 0));
        EXPECT_EQ(got.r, c.want.r) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " dh " << c.dh;
        EXPECT_EQ(got.g, c.want.g) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " dh " << c.dh;
        EXPECT_EQ(got.b, c.want.b) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " dh " << c.dh;
    }
}

TEST(HslModel, HueWrapsAndSaturationLightnessClamp) {
    const THslColor base{250, 200, 30};
    const THslColor up = ShiftHsl(base, 10, 100, -100);
    EXPECT_EQ(up.h, 4);
    EXPECT_EQ(up.s, 255);
    EXPECT_EQ(up.l, 0);
    const THslColor down = ShiftHsl(base, -300, -300, 300);
    EXPECT_EQ(down.h, 206);
    EXPECT_EQ(down.s, 0);
    EXPECT_EQ(down.l, 255);
}

TEST(HslModel, ZeroShiftLeavesPixelsAlone) {
    uint8_t px[8] = {0, 0, 255, 7, 10, 200, 30, 9};
    ShiftHslBgra(px, 2, 0, 0, 0);
    EXPECT_EQ(px[1], 0);  // red is not pushed through the model's round trip
    ShiftHslBgra(px, 2, 128, 0, 0);
    EXPECT_EQ(px[2], 1);
    EXPECT_EQ(px[1], 252);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[3], 7);
    EXPECT_EQ(px[7], 9);
    EXPECT_EQ(ShiftRgb(255, 0, 0, 0, 0, 0).g, 0);
}

TEST(HslModel, HueSextantsRoundTripClosely) {
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                const TRgbColor back = HslToRgb(RgbToHsl(uint8_t(r), uint8_t(g), uint8_t(b)));
                EXPECT_NEAR(back.r, r, 4);
                EXPECT_NEAR(back.g, g, 4);
                EXPECT_NEAR(back.b, b, 4);
            }
}

}  // namespace
}  // namespace kv
