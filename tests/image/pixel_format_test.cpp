/*
 * Checks the common pixel formats: lookup by name and id, the byte layouts a single red pixel
 * packs into, premultiplication rounding, 16-bit channel expansion and the unpremultiply round
 * trip. Its broadest test compares every format-to-format converter against a reference that
 * unpacks to TBgra8 and then packs into the target, over the kSamples colours.
 */
#include "image/pixel_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

// Alphas 0, 1, 64, 128, 254 and 255 are all present, so each conversion meets the fully
// transparent, the fully opaque and the rounding cases in between.
const TBgra8 kSamples[] = {
    {0, 0, 0, 0}, {255, 255, 255, 255}, {10, 20, 30, 255}, {255, 0, 0, 128}, {0, 0, 255, 128},
    {200, 100, 50, 1}, {17, 99, 250, 254}, {3, 7, 11, 0}, {128, 64, 32, 64},
};

TEST(PixelFormat, NamesAndLayouts) {
    struct Case {
        const char* name;
        int bits;
        bool alpha, premul;
    } cases[] = {
        {"Y8", 8, false, false},       {"A8", 8, true, false},         {"R8G8B8", 24, false, false},
        {"A8R8G8B8", 32, true, false}, {"B8G8R8", 24, false, false},   {"A8B8G8R8", 32, true, false},
        {"B5G6R5", 16, false, false},  {"B5G5R5X1", 16, false, false}, {"X8B8G8R8", 32, false, false},
        {"A8r8g8b8", 32, true, true},  {"A8b8g8r8", 32, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TCommonPixelFormat* f = TCommonPixelFormat::Find(c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Name(), c.name);
        EXPECT_EQ(f->BitsPerPixel(), c.bits);
        EXPECT_EQ(f->HasAlpha(), c.alpha);
        EXPECT_EQ(f->Premultiplied(), c.premul);
        EXPECT_EQ(&TCommonPixelFormat::Get(f->Id()), f);
    }
    // Letter case distinguishes formats: lower-case channel letters mark the premultiplied ones in
    // the table above, so an all-lower-case name matches nothing.
    EXPECT_EQ(TCommonPixelFormat::Find("a8r8g8b8"), nullptr);  // case carries meaning

    // The byte order that BMP rows and textures rely on.
    uint8_t px[4];
    // TBgra8 lists b, g, r, a, so this is opaque red; A8R8G8B8 stores it as bytes B, G, R, A, and
    // A8B8G8R8 as R, G, B, A.
    const TBgra8 red{0, 0, 255, 255};
    PackRow(PfA8R8G8B8(), &red, px, 1);
    EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    PackRow(PfA8B8G8R8(), &red, px, 1);
    EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    PackRow(PfB5G6R5(), &red, px, 1);
    // The two bytes are read as a little-endian word: five red bits at the top give 0xF800, while
    // in B5G5R5X1 red sits in bits 10 to 14 and the top bit stays clear.
    EXPECT_EQ(px[0] | px[1] << 8, 0xF800);
    PackRow(PfB5G5R5X1(), &red, px, 1);
    EXPECT_EQ(px[0] | px[1] << 8, 0x7C00);
}

// For alpha below 255 the expected values equal (colour * alpha) >> 8, e.g. 255 * 254 = 64770 >> 8
// = 253 and 255 * 1 >> 8 = 0, while alpha 255 keeps the colour unchanged.
TEST(PixelFormat, PremultiplyByShift) {
    struct Case {
        TBgra8 in, out;
    } cases[] = {
        {{0, 0, 255, 128}, {0, 0, 127, 128}},        // red 255 at alpha 128 gives 127
        {{200, 100, 50, 0}, {0, 0, 0, 0}},           // alpha 0: all bits 0
        {{200, 100, 50, 255}, {200, 100, 50, 255}},  // alpha 255: unchanged
        {{255, 255, 255, 1}, {0, 0, 0, 1}},
        {{255, 128, 2, 254}, {253, 127, 1, 254}},
    };
    for (const auto& c : cases) {
        TBgra8 p = Premultiply(c.in);
        EXPECT_EQ(p.b, c.out.b);
        EXPECT_EQ(p.g, c.out.g);
        EXPECT_EQ(p.r, c.out.r);
        EXPECT_EQ(p.a, c.out.a);
        // The row converter gives the same bytes as the reference.
        auto conv = CreatePixelConverter(PfA8R8G8B8(), PfA8r8g8b8());
        // Source bytes are laid out B, G, R, A, as the packing test above shows for A8R8G8B8.
        uint8_t src[4] = {c.in.b, c.in.g, c.in.r, c.in.a}, dst[4];
        conv->ConvertRow(src, dst, 1);
        EXPECT_EQ(dst[0], c.out.b);
        EXPECT_EQ(dst[2], c.out.r);
        EXPECT_EQ(dst[3], c.out.a);
    }
}

// Every pair of formats: the converter must give what unpacking, then packing, gives.
TEST(PixelFormat, EveryConversionMatchesTheReference) {
    for (int a = 0; a < kPixelFormatCount; ++a) {
        for (int b = 0; b < kPixelFormatCount; ++b) {
            const auto& from = TCommonPixelFormat::Get(TPixelFormatId(a));
            const auto& to = TCommonPixelFormat::Get(TPixelFormatId(b));
            SCOPED_TRACE(from.Name() + " -> " + to.Name());
            auto conv = CreatePixelConverter(from, to);
            // A8 can only be converted to itself; any other target must give no converter.
            if (from.Id() == TPixelFormatId::A8 && &from != &to) {
                EXPECT_EQ(conv, nullptr);
                continue;
            }
            ASSERT_NE(conv, nullptr);
            constexpr int n = int(std::size(kSamples));
            std::vector<uint8_t> src(size_t(n) * 4), got(size_t(n) * 4), want(size_t(n) * 4);
            PackRow(from, kSamples, src.data(), n);
            conv->ConvertRow(src.data(), got.data(), n);
            TBgra8 mid[n];
            UnpackRow(from, src.data(), mid, n);
            PackRow(to, mid, want.data(), n);
            // The buffers hold four bytes per pixel, so both are cut to the target's size before
            // being compared.
            got.resize(size_t(n) * size_t(to.BytesPerPixel()));
            want.resize(got.size());
            if (from.Premultiplied() && to.Premultiplied()) {
                // Reordering premultiplied bytes is exact; the round trip through straight
                // colour may be one off.
                for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1);
            } else {
                EXPECT_EQ(got, want);
            }
        }
    }
}

TEST(PixelFormat, SixteenBitChannelsExpandToFullRange) {
    // 0xFFFF and 0x7FFF stored little-endian: every channel at its maximum, which must widen to
    // 255 and not to 248 or 252.
    uint8_t w565[2] = {0xFF, 0xFF}, w555[2] = {0xFF, 0x7F};
    TBgra8 p;
    UnpackRow(PfB5G6R5(), w565, &p, 1);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 255);
    UnpackRow(PfB5G5R5X1(), w555, &p, 1);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.b, 255);
    uint8_t green[2] = {0xE0, 0x07};  // 0x07E0: green only
    UnpackRow(PfB5G6R5(), green, &p, 1);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 0);
}

TEST(PixelFormat, UnpremultiplyInvertsNearlyAndKeepsOpaque) {
    for (int a = 1; a < 256; a += 17)
        for (int c = 0; c < 256; c += 5) {
            TBgra8 straight{uint8_t(c), uint8_t(c), uint8_t(c), uint8_t(a)};
            TBgra8 back = Unpremultiply(Premultiply(straight));
            // The tolerance grows as alpha shrinks: 257 at alpha 1, so anything passes, 15 at
            // alpha 18, and 2 at alpha 239.
            EXPECT_NEAR(back.r, c, 256 / a + 1) << "a=" << a;
        }
    TBgra8 opaque{1, 2, 3, 255};
    EXPECT_EQ(Unpremultiply(opaque).r, 3);
}

}  // namespace
}  // namespace kv
