#include "model/color_value.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

constexpr uint32_t kDefault = 0x12345678;

TEST(ColorValue, WrittenForms) {
    const struct {
        const char* text;
        uint32_t argb;
    } cases[] = {
        {"#FF8000", 0xFFFF8000},
        {"#ff8000", 0xFFFF8000},
        {"#FF8000,128", 0x80FF8000},
        {"#FF8000,999", 0xFFFF8000},  // alpha above 255 counts as 255
        {"#FF8000,-3", 0x00FF8000},
        // Decimal: red in the low byte.
        {"255", 0xFFFF0000},
        {"16711680", 0xFF0000FF},
        {"32768,0", 0x00008000},
        {"0", 0xFF000000},
        // Channel lists.
        {"10,20,30", 0xFF0A141E},
        {"10,20,30,40", 0x280A141E},
        {" 10, 20 ,30 ", 0xFF0A141E},
        {"300,20,30", 0xFFFF141E},
        // Anything else gives the default.
        {"", kDefault},
        {"   ", kDefault},
        {"#FF80", kDefault},
        {"#GG8000", kDefault},
        {"#FF800000", kDefault},
        {"red", kDefault},
        {"16777216", kDefault},
        {"-1", kDefault},
        {"1,2,3,4,5", kDefault},
        {"1,,3", kDefault},
        {"#FF8000,", kDefault},
        {"1.5", kDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseColorValue(c.text, kDefault), c.argb);
    }
}

// Object keys write a decimal colour with red in the low byte, effect descriptions with
// blue there; every other form reads the same either way.
TEST(ColorValue, DecimalByteOrders) {
    const struct {
        const char* text;
        uint32_t red_low, blue_low;
    } cases[] = {
        {"255", 0xFFFF0000, 0xFF0000FF},
        {"16711680", 0xFF0000FF, 0xFFFF0000},
        {"32768", 0xFF008000, 0xFF008000},
        {"1193046,16", 0x10563412, 0x10123456},
        {"#123456", 0xFF123456, 0xFF123456},
        {"1,2,3", 0xFF010203, 0xFF010203},
        {"16777216", kDefault, kDefault},
        {"-1", kDefault, kDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseColorValue(c.text, kDefault, TDecimalColorOrder::RedLow), c.red_low);
        EXPECT_EQ(ParseColorValue(c.text, kDefault, TDecimalColorOrder::BlueLow), c.blue_low);
    }
}

}  // namespace
}  // namespace kv
