// "Text: " picture names (escaping, numbers, reading back) and the lines of a "Text" value.

#include <gtest/gtest.h>

#include "image/text_layout.h"
#include "model/kvl_text.h"
#include "model/text_name.h"

namespace {

using Lines = std::vector<std::string>;

// The rules the cases pin down: a run of capitals, Greek ones included, is wrapped in angle
// brackets, a literal bracket is doubled, and lines are joined by CR LF. For example, "A<" becomes
// "<A>" followed by "<<".
TEST(TextName, EscapingMarksCapitalsAndDoublesBrackets) {
    struct Case {
        Lines lines;
        const char* escaped;
    };
    const Case cases[] = {
        {{"Hello World"}, "<H>ello <W>orld"},
        {{"a < b"}, "a << b"},
        {{"x>y"}, "x>>y"},
        {{"ABC def"}, "<ABC> def"},
        {{"A<"}, "<A><<"},
        {{"A>"}, "<A>>>"},
        {{"ΩMEGA ω"}, "<ΩMEGA> ω"},
        {{"one", "Two"}, "one\r\n<T>wo"},
        {{""}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::EscapeTextLines(c.lines), c.escaped);
        // Reading back gives the lines again.
        kv::TTextParams p;
        // The round trip goes through a whole name built with default parameters, so the lines
        // must survive the quoting and the field split as well as the escaping.
        const auto fields = kv::ParseTextPictureName(kv::TextPictureName(p, c.lines));
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->lines, c.lines) << c.escaped;
    }
}

TEST(TextName, NumbersAreTrimmedFixedPoint) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // -0.0000001 rounds to zero at six decimals and must print as "0", not "-0". For 1e300 there
    // is no short exact text to compare, so only the missing decimal point is checked.
    const Case cases[] = {{1.5, 6, "1.5"}, {2, 6, "2"}, {0, 6, "0"}, {0.1234567, 6, "0.123457"},
                          {-0.0000001, 6, "0"}, {100, 2, "100"}, {-3.25, 2, "-3.25"}, {1e300, 6, nullptr}};
    for (const Case& c : cases) {
        const std::string s = kv::FormatTrimmed(c.value, c.decimals);
        if (c.text) EXPECT_EQ(s, c.text) << c.value;
        else EXPECT_EQ(s.find('.'), std::string::npos);  // huge values are whole
    }
}

TEST(TextName, FieldsAndReadingBack) {
    kv::TTextParams p;
    p.font_name = "DejaVu Serif";
    p.raster_scale = 0.125;
    p.offset_x = 0.5f;
    p.offset_y = 0.25f;
    p.style = kv::kTextBold | kv::kTextStrikeOut;
    p.align = 2;
    p.size_ratio = 2;
    p.line_spacing = 40;
    const std::string name = kv::TextPictureName(p, {"Hi: there", "<x>"});
    // The colon in "Hi: there" lies inside the quoted last field, so the parser must not split
    // there. Styles are written as names joined by commas.
    EXPECT_EQ(name, "Text: DejaVu Serif:0.125:0.5:0.25:Bold,StrikeOut:2:2:40:\"<H>i: there\r\n<<x>>\"");
    const auto fields = kv::ParseTextPictureName(name);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->params.font_name, "DejaVu Serif");
    EXPECT_DOUBLE_EQ(fields->params.raster_scale, 0.125);
    EXPECT_FLOAT_EQ(fields->params.offset_x, 0.5f);
    EXPECT_EQ(fields->params.style, kv::kTextBold | kv::kTextStrikeOut);
    EXPECT_EQ(fields->params.align, 2);
    EXPECT_DOUBLE_EQ(fields->params.size_ratio, 2);
    EXPECT_EQ(fields->params.line_spacing, 40);
    EXPECT_EQ(fields->lines, (Lines{"Hi: there", "<x>"}));
    // The vector-text name keeps only the font, the style and the escaped lines. Scale, offsets,
    // alignment, ratio and spacing are all dropped.
    EXPECT_EQ(kv::VectorTextName(*fields), "VectTxt2: DejaVu Serif:Bold,StrikeOut:\"<H>i: there\r\n<<x>>\"");
    EXPECT_EQ(kv::GlyphCacheName(kv::FontKey("Arial", "Bold")), "VectTextCache: Arial:Bold");

    // Numbers that do not parse take the defaults; a name short of fields is none.
    const auto broken = kv::ParseTextPictureName("Text: F:abc:x:1e999:Bold,bold:9:zz::\"a\"");
    // In the broken name, 1e999 falls back to 0 like the other numbers that do not parse, and
    // align 9 also ends at 1. An empty spacing field still counts as a field, so the name has
    // enough fields to parse.
    ASSERT_TRUE(broken);
    EXPECT_DOUBLE_EQ(broken->params.raster_scale, 1);
    EXPECT_FLOAT_EQ(broken->params.offset_x, 0);
    EXPECT_FLOAT_EQ(broken->params.offset_y, 0);
    EXPECT_EQ(broken->params.style, kv::kTextBold);  // names compare exactly
    EXPECT_EQ(broken->params.align, 1);
    EXPECT_DOUBLE_EQ(broken->params.size_ratio, 1);
    // Eight fields and no quoted text: one field short, so there is no result.
    EXPECT_FALSE(kv::ParseTextPictureName("Text: F:1:0:0::1:1:0"));
    EXPECT_FALSE(kv::ParseTextPictureName("Mask: x"));
}

TEST(TextValue, QuotesLineBreaksAndTheOneSpaceLine) {
    struct Case {
        const char* value;
        Lines lines;
    };
    // A lone quote is kept as text, while an unclosed leading quote is dropped. CR LF and LF CR
    // each make one break, CR CR makes two, and U+2028 also breaks. An empty value or a pair of
    // quotes gives one line holding a space. A value made only of breaks gains an extra one-space
    // line after its empty lines.
    const Case cases[] = {
        {"\"Hello\"", {"Hello"}},
        {"\"", {"\""}},
        {"\"Hello", {"Hello"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\nb\r", {"a", "b", ""}},
        {"one\xE2\x80\xA8two", {"one", "two"}},
        {"\r\n", {"", "", " "}},
        {"\n\n", {"", "", "", " "}},
        {"", {" "}},
        {"\"\"", {" "}},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::SplitTextValue(c.value), c.lines) << c.value;
}

}  // namespace
