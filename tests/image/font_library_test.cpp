// The one FreeType setup: faces are opened once and shared, bad files give nothing.

#include "image/font_library.h"

#include <gtest/gtest.h>

#include <string>

#include "image/placeholder.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

TEST(FontLibrary, OneFacePerFileSharedByEveryUser) {
    TFontLibrary& fonts = TFontLibrary::Get();
    EXPECT_EQ(&fonts, &TFontLibrary::Get());
    const std::string sans = TFontLibrary::MatchFontFile("sans");
    ASSERT_FALSE(sans.empty()) << "the set-up installs a sans font";
    EXPECT_FALSE(TFontLibrary::MatchFontFile("sans", true, true).empty());

    FT_Face face = nullptr;
    {
        const auto guard = fonts.Lock();
        ASSERT_NE(fonts.Library(), nullptr);
        face = fonts.Face(sans);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(fonts.Face(sans), face);  // opened once
        EXPECT_EQ(fonts.DefaultSans(), face);
    }
    // The placeholder captions are set with that face.
    bool font_used = false;
    RenderTextLines({"Abc"}, 20, TBgra8{255, 255, 255, 255}, TBgra8{0, 0, 0, 255}, &font_used);
    EXPECT_TRUE(font_used);
}

TEST(FontLibrary, FilesThatAreNoFontsGiveNoFace) {
    kvtest::TempDir dir;
    const std::string junk = dir.Write("junk.ttf", std::string(1000, 'x'));
    TFontLibrary& fonts = TFontLibrary::Get();
    const auto guard = fonts.Lock();
    EXPECT_EQ(fonts.Face(junk), nullptr);
    EXPECT_EQ(fonts.Face(junk), nullptr);  // remembered, not tried again
    EXPECT_EQ(fonts.Face(dir / "missing.ttf"), nullptr);
    EXPECT_EQ(fonts.Face(""), nullptr);
}

}  // namespace
}  // namespace kv
