/*
 * Tests how INI value text becomes numbers and back. ParseIniInteger, ParseIniInt64, ParseIniReal
 * and ParseIniFlag return an empty optional for any text that is not exactly a number, and
 * FormatIniReal and FormatIniInteger give the written forms. On top of these it checks TIniItem's
 * typed setters and getters, matching a value against a list of names, and TCommaList's splitting
 * and numeric reads.
 */
#include "config/ini_value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "config/ini.h"
#include "config_test_util.h"

namespace kv {
namespace {

// No accepted case yields this value, so value_or(kDef) shows that the text was rejected.
constexpr int32_t kDef = -77;

TEST(IniValue, Integers) {
    // One sign and leading spaces are accepted, but no tab, trailing blank, hex or fraction.
    // 2147483648 is one past the 32-bit maximum and is rejected.
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {"  12", 12},
        {"007", 7},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", kDef},
        {"-2147483649", kDef},
        {"99999999999999999999", kDef},
        {"0x10", kDef},
        {"12abc", kDef},
        {"1.5", kDef},
        {"", kDef},
        {"-", kDef},
        {"+", kDef},
        {"12 ", kDef},
        {"1 2", kDef},
        {"--1", kDef},
        {"\t1", kDef},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(ParseIniInteger(text).value_or(kDef), expected) << text;
    EXPECT_EQ(ParseIniInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ParseIniInt64("9223372036854775807"), INT64_MAX);
    EXPECT_FALSE(ParseIniInt64("9223372036854775808"));
    // The 64-bit parser takes what the 32-bit one rejects.
    EXPECT_EQ(ParseIniInt64("2147483648"), 2147483648LL);
}

TEST(IniValue, Reals) {
    // A digit is needed on one side of the point, and the exponent may carry its own sign.
    // Underflow such as 1e-400 gives 0, while overflow such as 1e400 is rejected.
    const std::pair<const char*, double> cases[] = {
        {"0", 0.0},      {"1.5", 1.5},    {"-.5", -0.5},  {"5.", 5.0},     {"+2", 2.0},
        {"1e3", 1000},   {"1E-2", 0.01},  {"2.5e+1", 25}, {"1e-400", 0.0}, {"000.125", 0.125},
        {"1e400", kDef}, {"1.2.3", kDef}, {"1,5", kDef},  {"1e", kDef},    {"1e+", kDef},
        {"e5", kDef},    {".", kDef},     {"", kDef},     {" 1", kDef},    {"1 ", kDef},
        {"1.5x", kDef},  {"inf", kDef},   {"nan", kDef},  {"0x1p3", kDef}, {"1e5.0", kDef},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(ParseIniReal(text).value_or(kDef), expected) << text;
}

TEST(IniValue, Flags) {
    // Only the exact texts 1 and 0 are flags; -1 marks a rejected text.
    const std::pair<const char*, int> cases[] = {
        {"1", 1}, {"0", 0}, {"01", -1}, {"true", -1}, {"yes", -1}, {"", -1}, {"1 ", -1}, {"-1", -1},
    };
    for (auto [text, expected] : cases) {
        auto flag = ParseIniFlag(text);
        EXPECT_EQ(flag ? int(*flag) : -1, expected) << text;
    }
}

TEST(IniValue, WrittenForms) {
    // Reals are written without an exponent. -0, 1e-17, NaN and infinity all write 0.
    const std::pair<double, const char*> reals[] = {
        {2.0, "2"},
        {0.5, "0.5"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {-12.25, "-12.25"},
        {1e-17, "0"},
        {1.0 / 3, "0.3333333333333333"},
        {1e20, "100000000000000000000"},
        {NAN, "0"},
        {INFINITY, "0"},
    };
    for (auto [value, text] : reals) EXPECT_EQ(FormatIniReal(value), text);
    EXPECT_EQ(FormatIniInteger(-5), "-5");
    EXPECT_EQ(FormatIniInteger(INT64_MIN), "-9223372036854775808");

    auto item = MakeRef<TIniItem>("k", "");
    item->SetReal(2.0);
    EXPECT_EQ(item->Value(), "2");
    item->SetFlag(false);
    EXPECT_EQ(item->Value(), "0");
    item->SetInt64(INT64_MAX);
    EXPECT_EQ(item->AsInt64(0), INT64_MAX);
    EXPECT_EQ(item->AsInteger(5), 5);  // out of the 32-bit range
}

TEST(IniValue, IndexInAList) {
    const std::string_view names[] = {"none", "Fade", "Wipe", "fade"};
    auto item = MakeRef<TIniItem>("k", "FADE");
    // Ignoring case, the first match wins (Fade at 1); exact case finds nothing for FADE and finds
    // 3 for fade.
    EXPECT_EQ(item->AsIndex(names, true, -1), 1);
    EXPECT_EQ(item->AsIndex(names, false, -1), -1);
    item->SetText("fade");
    EXPECT_EQ(item->AsIndex(names, false, -1), 3);
}

TEST(IniValue, CommaLists) {
    struct Case {
        std::string value;
        std::vector<std::string> elements;
    };
    std::string many = "0,1,2,3,4,5,6";                      // 6 separators: no packing
    std::string far = std::string(70, 'x') + ",y";           // separator beyond byte 63
    std::string five = "a,b,c,d,e," + std::string(50, 'z');  // 5 packed separators
    // Elements keep their blanks, n separators give n+1 elements, and an empty value gives none.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {",", {"", ""}},
        {"a,,b", {"a", "", "b"}},
        {" 1, 2 ,3", {" 1", " 2 ", "3"}},
        {many, {"0", "1", "2", "3", "4", "5", "6"}},
        {far, {std::string(70, 'x'), "y"}},
        {five, {"a", "b", "c", "d", "e", std::string(50, 'z')}},
    };
    for (const auto& c : cases) {
        TCommaList list(c.value);
        ASSERT_EQ(list.Count(), int32_t(c.elements.size())) << c.value;
        for (size_t i = 0; i < c.elements.size(); ++i)
            EXPECT_EQ(list.Text(int32_t(i)), c.elements[i]) << c.value;
        // An index past the end gives empty text.
        EXPECT_EQ(list.Text(list.Count()), "");
    }
    // " 2" reads as 2 because leading blanks are allowed, but "2 " and "x" fail, and index 9 is
    // out of range.
    TCommaList numbers(" 2,2 ,x,-3");
    EXPECT_EQ(numbers.Integer(0, kDef), 2);
    EXPECT_EQ(numbers.Integer(1, kDef), kDef);
    EXPECT_EQ(numbers.Integer(2, kDef), kDef);
    EXPECT_EQ(numbers.Integer(3, kDef), -3);
    EXPECT_EQ(numbers.Integer(9, kDef), kDef);
    // Another separator can be given.
    TCommaList semicolons("1;2", ';');
    EXPECT_EQ(semicolons.Count(), 2);
}

}  // namespace
}  // namespace kv
