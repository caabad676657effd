// Transforms: the identity table, Little CMS against known values, the factories and their
// order, precomputed tables of a show, and the failures that give no transform.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "color/color_table.h"
#include "color/color_transform.h"
#include "foundation/memory_stream.h"
#include "image/vxgfx_codec.h"

namespace kv {
namespace {

// Factories and the display profile are process-wide: each test starts from the state at
// start with both factories installed.
class ColorTransforms : public ::testing::Test {
protected:
    void SetUp() override {
        ResetColorState();
        InstallColorTransformFactories();
        SetColorTableSource(nullptr);
    }
    void TearDown() override {
        SetColorTableSource(nullptr);
        ResetColorState();
    }
};

uint32_t Texel(const TBitmap& table, int k, int j, int i) {
    const uint8_t* p = table.Row(i * kColorTableSide + j) + 3 * k;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TRef<TColorProfile> Share(const char* name) {
    return TRef<TColorProfile>::Share(BuiltInProfile(name));
}

TEST(ColorTable, IdentityHoldsTheGridValues) {
    TRef<TDirectBitmap> id = MakeIdentityColorTable();
    ASSERT_EQ(id->Width(), 32);
    ASSERT_EQ(id->Height(), 1024);
    EXPECT_EQ(&id->Format(), &PfR8G8B8());
    EXPECT_EQ(ColorGridValue(0), 0);
    EXPECT_EQ(ColorGridValue(1), 8);
    EXPECT_EQ(ColorGridValue(4), 33);
    EXPECT_EQ(ColorGridValue(31), 255);
    const struct {
        int k, j, i;
        uint32_t rgb;
    } cases[] = {{0, 0, 0, 0x000000},    {31, 31, 31, 0xFFFFFF}, {31, 0, 0, 0xFF0000},
                 {0, 31, 0, 0x00FF00},   {0, 0, 31, 0x0000FF},   {4, 1, 16, 0x210884}};
    for (const auto& c : cases) EXPECT_EQ(Texel(*id, c.k, c.j, c.i), c.rgb) << c.k << "," << c.j << "," << c.i;
}

TEST(ColorTable, InterpolationFollowsTheGrid) {
    // A table that is not the identity shows the order of the blends: red within a row, then
    // green, then blue; white lands on the last grid value and black on the first.
    TRef<TDirectBitmap> t = MakeIdentityColorTable();
    for (int y = 0; y < kColorTableRows; ++y)
        for (int x = 0; x < 3 * kColorTableSide; ++x) t->Row(y)[x] = uint8_t((y * 7 + x * 13) & 0xFF);
    EXPECT_EQ(InterpolateColorTable(*t, 0x000000), Texel(*t, 0, 0, 0));
    EXPECT_EQ(InterpolateColorTable(*t, 0xFFFFFF), Texel(*t, 31, 31, 31));
    EXPECT_EQ(InterpolateColorTable(*t, 0xFF0000), Texel(*t, 31, 0, 0));
    EXPECT_EQ(InterpolateColorTable(*t, 0x0000FF), Texel(*t, 0, 0, 31));
    // Alpha (and whatever lies above red) passes through.
    EXPECT_EQ(InterpolateColorTable(*t, 0x80FFFFFF), 0x80000000u | Texel(*t, 31, 31, 31));

    // Through the identity every value comes back within one step of itself.
    TRef<TDirectBitmap> id = MakeIdentityColorTable();
    for (uint32_t x = 0; x < 256; ++x)
        for (uint32_t c : {x << 16, x << 8, x, x * 0x010101u}) {
            const uint32_t out = InterpolateColorTable(*id, c);
            for (int s = 0; s < 24; s += 8)
                EXPECT_LE(std::abs(int((out >> s) & 255) - int((c >> s) & 255)), 1) << std::hex << c;
        }

    // One hand-worked value: red 128 is s = 1019776, n = 15, f = 36239, between v(15) = 123
    // and v(16) = 132: 123 + (36239 * 9 + 32767) / 65536 = 128.
    EXPECT_EQ(InterpolateColorTable(*id, 0x800000) >> 16, 128u);

    // Not a table: the colour as it was.
    auto wrong = MakeRef<TDirectBitmap>(16, 16, PfR8G8B8());
    EXPECT_EQ(InterpolateColorTable(*wrong, 0x123456), 0x123456u);
}

TEST_F(ColorTransforms, LittleCmsAgainstKnownValues) {
    TRef<TColorTransform> to_adobe = CreateColorTransform(nullptr, BuiltInProfile("AdobeRGB"));
    ASSERT_TRUE(to_adobe);
    TRef<TDirectBitmap> table = TransformedColorTable(*to_adobe);
    ASSERT_TRUE(table);
    // sRGB red on an Adobe RGB display; white and black stay.
    EXPECT_EQ(Texel(*table, 31, 0, 0), 0xDB0000u);
    EXPECT_EQ(Texel(*table, 31, 31, 31), 0xFFFFFFu);
    EXPECT_EQ(Texel(*table, 0, 0, 0), 0x000000u);
    // Green of sRGB lies well inside Adobe RGB's: it takes red and blue to say it.
    const uint32_t green = Texel(*table, 0, 31, 0);
    EXPECT_GT(green >> 16 & 255, 100u);
    EXPECT_GT(green & 255, 20u);

    // The video profile to sRGB: the same bytes, so every entry stays within a step.
    TRef<TColorTransform> video = CreateColorTransform(BuiltInProfile("YUVsRGB"), BuiltInProfile("sRGB"));
    ASSERT_TRUE(video);
    TRef<TDirectBitmap> same = TransformedColorTable(*video);
    TRef<TDirectBitmap> id = MakeIdentityColorTable();
    ASSERT_TRUE(same);
    for (int y = 0; y < kColorTableRows; ++y)
        for (int x = 0; x < 3 * kColorTableSide; ++x) ASSERT_LE(std::abs(same->Row(y)[x] - id->Row(y)[x]), 1);
}

TEST_F(ColorTransforms, ApplyConvertsRowsOf24And32BitsOnly) {
    TRef<TColorTransform> t = CreateColorTransform(nullptr, BuiltInProfile("AdobeRGB"));
    ASSERT_TRUE(t);
    auto wide = MakeRef<TDirectBitmap>(3, 2, PfA8R8G8B8());
    wide->SetPixel(0, 0, TBgra8{0, 0, 255, 77});
    wide->SetPixel(2, 1, TBgra8{0, 0, 255, 200});
    EXPECT_TRUE(t->Apply(*wide));
    EXPECT_EQ(wide->PixelAt(0, 0).r, 219);
    EXPECT_EQ(wide->PixelAt(0, 0).a, 77);  // alpha kept
    EXPECT_EQ(wide->PixelAt(2, 1).r, 219);
    EXPECT_EQ(wide->PixelAt(2, 1).a, 200);

    auto low = MakeRef<TDirectBitmap>(4, 4, TCommonPixelFormat::Get(TPixelFormatId::B5G6R5));
    for (int y = 0; y < 4; ++y) std::fill(low->Row(y), low->Row(y) + low->RowBytes(), uint8_t(0xF8));
    EXPECT_FALSE(t->Apply(*low));
    for (int y = 0; y < 4; ++y)
        for (int64_t x = 0; x < low->RowBytes(); ++x) ASSERT_EQ(low->Row(y)[x], 0xF8);
}

TEST_F(ColorTransforms, CreateTakesDefaultsAndRefusesTheSameProfile) {
    // "sRGB" to the display profile, which is "sRGB" while none is set: no transform.
    EXPECT_EQ(CreateColorTransform(), nullptr);
    EXPECT_EQ(CreateColorTransform(BuiltInProfile("AdobeRGB"), BuiltInProfile("AdobeRGB")), nullptr);
    SetDisplayProfile(Share("FunkyRGB"));
    TRef<TColorTransform> t = CreateColorTransform();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Source(), BuiltInProfile("sRGB"));
    EXPECT_EQ(t->Destination(), BuiltInProfile("FunkyRGB"));
    // Equal bytes are not the same profile: the video table is still converted.
    SetDisplayProfile(nullptr);
    EXPECT_TRUE(CreateColorTransform(BuiltInProfile("YUVsRGB")));
    // Without a factory there is nothing.
    TColorTransformFactory saved = SetColorTransformFactory(nullptr);
    EXPECT_EQ(CreateColorTransform(BuiltInProfile("AdobeRGB")), nullptr);
    SetColorTransformFactory(saved);
}

TEST_F(ColorTransforms, ProfilesThatCannotBeUsedGiveNoTransform) {
    std::vector<uint8_t> broken = BuiltInProfile("AdobeRGB")->Bytes();
    broken.resize(200);  // its tags cut off
    std::vector<uint8_t> garbage(600, 0x5A);
    for (const auto& bytes : {broken, garbage}) {
        TRef<TColorProfile> p = ProfileFromBytes(bytes, "damaged.icc");
        ASSERT_TRUE(p);
        EXPECT_EQ(CreateColorTransform(p.get(), nullptr), nullptr);
        EXPECT_EQ(CreateColorTransform(nullptr, p.get()), nullptr);
        // No table either, and it is not asked for again.
        EXPECT_EQ(p->ColorTable(), nullptr);
        EXPECT_TRUE(p->TableBuilt());
    }
}

// A precomputed table as a show stores it: each value minus the identity.
std::vector<uint8_t> StoredTable(const TDirectBitmap& converted) {
    TRef<TDirectBitmap> stored = CopyBitmap(converted);
    TRef<TDirectBitmap> id = MakeIdentityColorTable();
    for (int y = 0; y < kColorTableRows; ++y)
        for (int x = 0; x < 3 * kColorTableSide; ++x) stored->Row(y)[x] = uint8_t(stored->Row(y)[x] - id->Row(y)[x]);
    return EncodeVxgfx(*stored, "table.bmp", 0);
}

TEST_F(ColorTransforms, PrecomputedTablesOfAShow) {
    // A table that darkens every entry by 10 (wrapping, as the stored deltas do).
    TRef<TDirectBitmap> converted = MakeIdentityColorTable();
    for (int y = 0; y < kColorTableRows; ++y)
        for (int x = 0; x < 3 * kColorTableSide; ++x) converted->Row(y)[x] = uint8_t(converted->Row(y)[x] - 10);
    const std::vector<uint8_t> stored = StoredTable(*converted);
    TRef<TDirectBitmap> decoded = DecodeViewerTable(stored);
    ASSERT_TRUE(decoded);
    for (int y = 0; y < kColorTableRows; ++y)
        ASSERT_EQ(0, std::memcmp(decoded->Row(y), converted->Row(y), 3 * kColorTableSide)) << y;

    std::vector<std::string> asked;
    SetColorTableSource([&](const std::string& name) -> TRef<TStream> {
        asked.push_back(name);
        if (name != "ColorSpaceExe_AdobeRGB].VXGFX") return nullptr;
        auto s = MakeRef<TMemoryStream>();
        s->Write(stored.data(), int32_t(stored.size()));
        s->SetPosition(0);
        return s;
    });
    SetDisplayProfile(Share("FunkyRGB"));
    SetColorManagementActive(false);
    TRef<TColorTransform> t = CreateColorTransform(BuiltInProfile("AdobeRGB"), nullptr);
    ASSERT_TRUE(dynamic_cast<TKvlViewerColorTransform*>(t.get()));
    TRef<TDirectBitmap> table = TransformedColorTable(*t);
    ASSERT_TRUE(table);
    EXPECT_EQ(Texel(*table, 31, 31, 31), 0xF5F5F5u);
    // The show holds no table for "sRGB": Little CMS decides.
    t = CreateColorTransform(nullptr, nullptr);
    EXPECT_TRUE(dynamic_cast<TICCColorTransform*>(t.get()));
    EXPECT_EQ(asked, (std::vector<std::string>{"ColorSpaceExe_AdobeRGB].VXGFX", "ColorSpaceExe_sRGB].VXGFX"}));
    // While management is active the show's tables are not looked at.
    SetColorManagementActive(true);
    t = CreateColorTransform(BuiltInProfile("AdobeRGB"), nullptr);
    EXPECT_TRUE(dynamic_cast<TICCColorTransform*>(t.get()));
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ColorTransforms, DamagedPrecomputedTablesGiveNoTransform) {
    TRef<TDirectBitmap> small = MakeRef<TDirectBitmap>(32, 32, PfR8G8B8());
    const std::vector<std::vector<uint8_t>> cases = {
        {},                                            // empty file
        {'V', 'X', 'G', 'F', 0, 0},                    // a header without its keys
        EncodeVxgfx(*small, "small.bmp", 0),           // a picture of the wrong size
        std::vector<uint8_t>(5000, 0xAB),              // not the format at all
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(DecodeViewerTable(cases[i]), nullptr) << i;
        SetColorTableSource([&](const std::string&) -> TRef<TStream> {
            auto s = MakeRef<TMemoryStream>();
            if (!cases[i].empty()) s->Write(cases[i].data(), int32_t(cases[i].size()));
            s->SetPosition(0);
            return s;
        });
        EXPECT_EQ(CreateColorTransform(BuiltInProfile("AdobeRGB"), nullptr), nullptr) << i;
    }
}

}  // namespace
}  // namespace kv
