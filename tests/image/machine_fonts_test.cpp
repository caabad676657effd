// Vector texts from the machine's fonts (fonts-dejavu-core keeps these repeatable): the
// family, weight and slant chosen by fontconfig, shaped pen positions, glyphs cached by font
// file, fallback fonts for characters the chosen font lacks.

#include <gtest/gtest.h>

#include "image/machine_fonts.h"
#include "image/text_layout.h"

namespace {

TEST(MachineFonts, FamilyWeightAndSlantOrTheDefaultSans) {
    struct Case {
        const char* family;
        uint8_t style;
        const char* file_part;  // empty: any file
        bool found;
    };
    const Case cases[] = {
        {"DejaVu Serif", kv::kTextBold, "DejaVuSerif-Bold", true},
        {"dejavu sans mono", 0, "DejaVuSansMono.ttf", true},
        {"No Such Family 4711", 0, "", false},
        {"", 0, "", false},
    };
    for (const Case& c : cases) {
        const kv::TMachineFontChoice f = kv::ChooseMachineFont(c.family, c.style);
        EXPECT_EQ(f.family_found, c.found) << c.family;
        EXPECT_FALSE(f.file.empty()) << c.family;
        EXPECT_NE(f.file.find(c.file_part), std::string::npos) << c.family << " -> " << f.file;
        if (c.style & kv::kTextBold) {
            EXPECT_FALSE(f.bold) << "a bold face needs no fake bold";
        }
    }
}

TEST(MachineFonts, ShapedLinesWithCachedOutlines) {
    kv::TFontCache fonts;
    const kv::TVectorText t = kv::BuildMachineVectorText("DejaVu Sans", 0, {"Hello", "", "AV"}, fonts);
    ASSERT_EQ(t.lines.size(), 3u);
    EXPECT_GT(t.ascent, 0);
    EXPECT_GT(t.descent, 0);
    EXPECT_GT(t.underline_thickness, 0);
    EXPECT_LT(t.underline_position, 0);  // below the baseline
    EXPECT_GT(t.strikeout_position, 0);
    ASSERT_EQ(t.lines[0].size(), 5u);
    EXPECT_TRUE(t.lines[1].empty());
    for (size_t j = 1; j < t.lines[0].size(); ++j) EXPECT_GT(t.lines[0][j].x, t.lines[0][j - 1].x);
    // Both l glyphs share one outline; the key names the font file.
    EXPECT_EQ(t.lines[0][2].index, t.lines[0][3].index);
    EXPECT_NE(t.lines[0][0].font_key.find("DejaVuSans.ttf"), std::string::npos);
    for (const auto& g : t.lines[0]) {
        kv::TGlyphPtr glyph = fonts.Find(g.font_key, g.index);
        ASSERT_TRUE(glyph);
        EXPECT_FALSE(glyph->path.empty());
        EXPECT_EQ(glyph->path.front().command, kv::kPathMove);
        EXPECT_GT(glyph->width, 0);
    }
    // Shaping kerns "AV" closer than the two advances laid end to end.
    const kv::TGlyphPtr a = fonts.Find(t.lines[2][0].font_key, t.lines[2][0].index);
    const double advance = (a->before + a->width + a->after) * double(kv::kMachineEm) / a->design_size;
    EXPECT_LT(t.lines[2][1].x, advance);

    // The same family in a show's cache of the same name does not mix with these glyphs.
    EXPECT_FALSE(fonts.HasFont(kv::FontKey("DejaVu Sans", "")));
}

TEST(MachineFonts, CharactersTheFontLacksComeFromAFallbackFont) {
    kv::TFontCache fonts;
    // U+01C4 is in DejaVu Sans but not in DejaVu Sans Mono.
    const kv::TVectorText t = kv::BuildMachineVectorText("DejaVu Sans Mono", 0, {"a\xC7\x84" "b"}, fonts);
    ASSERT_EQ(t.lines[0].size(), 3u);
    const auto& [a, dz, b] = std::tie(t.lines[0][0], t.lines[0][1], t.lines[0][2]);
    EXPECT_EQ(a.font_key, b.font_key);
    EXPECT_NE(dz.font_key, a.font_key);
    EXPECT_NE(dz.index, 0) << "not the missing-glyph box";
    kv::TGlyphPtr glyph = fonts.Find(dz.font_key, dz.index);
    ASSERT_TRUE(glyph);
    EXPECT_FALSE(glyph->path.empty());
    EXPECT_GT(b.x, dz.x);

    // The picture of the three: one coverage picture, with ink.
    kv::TTextLayoutOptions o;
    o.scale = 0.02;
    const auto layout = kv::LayoutVectorText(t, o, fonts);
    const auto bitmap = kv::RenderVectorText(t, layout, o);
    int inked = 0;
    for (int y = 0; y < bitmap->Height(); ++y)
        for (int x = 0; x < bitmap->Width(); ++x) inked += bitmap->Row(y)[x * 4 + 3] > 128;
    EXPECT_GT(inked, 50);
}

}  // namespace
