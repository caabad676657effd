// "Text: " pictures through the show's slide host: the show's laid-out text and glyph cache
// streams, the machine's fonts when they are missing or broken, and the font cache's tag.

#include <gtest/gtest.h>

#include "image/vector_text.h"
#include "model/show_slide_host.h"
#include "package/file_accessor.h"
#include "support/temp_dir.h"

namespace {

std::string Bytes(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

kv::TGlyph Square(uint16_t index) {
    kv::TGlyph g;
    g.index = index;
    g.before = 10;
    g.width = 80;
    g.after = 10;
    g.ascent = 70;
    g.design_size = 100;
    g.path = {{10, -70, kv::kPathMove}, {90, -70, kv::kPathLine}, {90, 0, kv::kPathLine},
              {10, 0, kv::kPathLine}, {10, -70, kv::kPathEnd}};
    return g;
}

kv::TVectorText TwoSquares(const std::string& second_key) {
    kv::TVectorText t;
    t.ascent = 80;
    t.descent = 20;
    t.lines = {{{0, 100, 1, "Tiny:"}, {100, 100, 1, second_key}}};
    return t;
}

std::string GuidStream(const std::u16string& guid) {
    std::string s(4, '\0');
    s[0] = char(guid.size());
    for (char16_t c : guid) s += {char(c & 0xFF), char(c >> 8)};
    return s;
}

int Alpha(const kv::TBitmap& b, int x, int y) {
    return b.Row(y)[x * 4 + 3];
}

TEST(TextStore, PicturesFromTheShowsStreamsOrTheMachinesFonts) {
    kvtest::TempDir dir;
    dir.Write("ExeGUID", GuidStream(u"{6B1C-TEXT}"));
    // "Hi" in the tiny font; "Ho" names a second font whose cache the show lacks; "Hu" is a
    // broken stream.
    dir.Write("VectTxt2: Tiny::\"<H>i\"", Bytes(kv::WriteVectorText(TwoSquares("Tiny:"))));
    dir.Write("VectTxt2: Tiny::\"<H>o\"", Bytes(kv::WriteVectorText(TwoSquares("Gone:"))));
    dir.Write("VectTxt2: Tiny::\"<H>u\"", Bytes(kv::WriteVectorText(TwoSquares("Tiny:"))).substr(0, 30));
    dir.Write("VectTextCache: Tiny:", Bytes(kv::WriteGlyphCache({"Tiny:", {Square(1)}})));

    kv::TShowSlideHost host(kv::TFileAccessor::ForLooseFiles(dir.path().string() + "/"), "", 3);
    EXPECT_EQ(kv::TFontCache::Global().Tag(), "{6B1C-TEXT}");
    EXPECT_EQ(host.SlidesCount(), 3);

    struct Case {
        const char* name;
        int w, h;
        double ink;  // covered pixels
    };
    const Case cases[] = {
        {"Text: Tiny:1:0:0::1:1:0:\"<H>i\"", 202, 72, 2 * 80 * 70},
        {"Text: Tiny:0.5:0:0::1:1:0:\"<H>i\"", 102, 37, 2 * 40 * 35},
        // The glyph of the missing cache is skipped.
        {"Text: Tiny:1:0:0::1:1:0:\"<H>o\"", 102, 72, 80 * 70},
    };
    for (const Case& c : cases) {
        kv::TRef<kv::TImage> image = host.OpenImage(c.name, 0);
        ASSERT_TRUE(image) << c.name;
        kv::TRef<kv::TBitmap> b = image->GetMipLevel(0);
        EXPECT_EQ(b->Width(), c.w) << c.name;
        EXPECT_EQ(b->Height(), c.h) << c.name;
        double ink = 0;
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x) ink += Alpha(*b, x, y) / 255.0;
        EXPECT_NEAR(ink, c.ink, 1) << c.name;
    }
    EXPECT_TRUE(kv::TFontCache::Global().HasFont("Gone:"));
    EXPECT_FALSE(kv::TFontCache::Global().Find("Gone:", 1));

    // A broken stream: the machine's fonts draw "Hu" instead.
    kv::TRef<kv::TImage> machine = host.OpenImage("Text: Tiny:0.02:0:0::1:1:0:\"<H>u\"", 0);
    ASSERT_TRUE(machine);
    EXPECT_GT(machine->Width(), 20);
    EXPECT_GT(machine->Height(), 20);

    // Another show empties the cache; a show without a tag gets one of its own.
    kvtest::TempDir other;
    kv::TShowSlideHost second(kv::TFileAccessor::ForLooseFiles(other.path().string() + "/"), "", 1);
    EXPECT_FALSE(kv::TFontCache::Global().HasFont("Tiny:"));
    EXPECT_NE(kv::TFontCache::Global().Tag(), "{6B1C-TEXT}");
    EXPECT_FALSE(kv::TFontCache::Global().Tag().empty());
}

}  // namespace
