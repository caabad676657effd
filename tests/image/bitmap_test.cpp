/*
 * Checks TDirectBitmap's bounds-checked accessors against their exact error texts, the size limits
 * applied before allocation, crop and reference views that share the parent's pixels, HalveBitmap
 * and RotateBitmap. ErrorOf turns each failing call into its message, so the cases can be compared
 * as strings.
 */
#include "image/bitmap.h"

#include <gtest/gtest.h>

#include "image/bitmap_store.h"
#include "image_fixtures.h"

namespace kv {
namespace {

// Only kv Exception is caught; a call that throws anything else fails the test instead of yielding
// a text.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

// Each accessor checks both the start and the span after it. In this 5 x 3 R8G8B8 bitmap, pixel 4
// starts at byte 12 of the row's 15 pixel bytes. GetPixels32 there would need bytes 12 to 15,
// while at pixel 3 it needs only 9 to 12.
TEST(Bitmap, CheckedAccessRaisesItsTexts) {
    auto b = MakeRef<TDirectBitmap>(5, 3, PfR8G8B8());
    EXPECT_EQ(b->GetPixels(4, 2), b->Row(2) + 12);
    struct Case {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { b->GetPixels(5, 0); }, "TDirectBitmap.GetPixels (X,Y) out of Bitmap.Size"},
        {[&] { b->GetPixels(0, -1); }, "TDirectBitmap.GetPixels (X,Y) out of Bitmap.Size"},
        {[&] { b->GetPixels(3, 0, 3); }, "TDirectBitmap.GetPixels - Not Enought Pixel Buffer Space"},
        {[&] { b->GetPixelsAt(45, 1); }, "TDirectBitmap.GetPixels - Offset out of Bounds"},
        {[&] { b->GetPixelsAt(14, 2); }, "TDirectBitmap.GetPixels - Not Enought Pixel Buffer Space"},
        {[&] { b->GetPixels8(0, 3); }, "TDirectBitmap.GetPixels8 out of Bitmap.Size"},
        {[&] { b->GetPixels32(4, 0); }, "TDirectBitmap.GetPixels32 - Out of Pixel Buffer Bounds"},
        {[&] { b->GetPixels16(9, 9); }, "TDirectBitmap.GetPixels16 out of Bitmap.Size"},
        {[&] { TCropBitmap c(nullptr, 0, 0, 1, 1); }, "TCropBitmap.Create - Bitmap not Assigned"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.text);
    EXPECT_NO_THROW(b->GetPixels32(3, 0));  // 4 bytes from pixel 3 still fit the row
    EXPECT_NO_THROW(b->GetPixelsAt(14, 1));
}

// The default limits allow 32768 per side and 32768 x 8192 pixels in all. So 32768 x 8193 fails
// though both sides are in range, 0 x 0 passes, and negative sides fail.
TEST(Bitmap, SizeLimitsHoldBeforeAllocating) {
    struct Case {
        int64_t w, h;
        bool ok;
    } cases[] = {
        {32768, 8192, true}, {32769, 1, false}, {1, 32769, false}, {32768, 8193, false},
        {65535, 65535, false}, {0, 0, true}, {-1, 5, false},
    };
    for (const auto& c : cases) EXPECT_EQ(TImageLimits{}.Allows(c.w, c.h), c.ok) << c.w << "x" << c.h;
    // The first field limits a side and the second the pixel count: 50 x 50 is 2500, over 1000.
    TImageLimits small{100, 1000};
    EXPECT_FALSE(small.Allows(101, 1));
    EXPECT_FALSE(small.Allows(50, 50));
    // A caller cannot raise the hard limits.
    TImageLimits big{1 << 20, int64_t(1) << 40};
    EXPECT_FALSE(big.Allows(40000, 1));
    // The constructor applies the limits itself and throws instead of allocating.
    EXPECT_THROW(TDirectBitmap(65535, 65535, PfA8R8G8B8()), EImageTooLarge);
}

TEST(Bitmap, CropSharesPixelsAndClips) {
    auto b = kvtest::MakePattern(10, 8, PfA8R8G8B8());
    // The 10 x 10 crop at (6, 5) is clipped to the 4 x 3 that remain of the 10 x 8 bitmap. Its
    // first row starts 6 pixels of 4 bytes, 24 bytes, into row 5.
    auto c = MakeRef<TCropBitmap>(b.get(), 6, 5, 10, 10);
    EXPECT_EQ(c->Width(), 4);
    EXPECT_EQ(c->Height(), 3);
    EXPECT_EQ(c->Row(0), b->Row(5) + 24);
    auto whole = MakeRef<TRefBitmap>(b.get());
    EXPECT_EQ(whole->Width(), 10);
    EXPECT_EQ(whole->Row(7), b->Row(7));
}

TEST(Bitmap, HalvingAveragesBlocksAndRoundsSizesUp) {
    struct Case {
        int w, h, hw, hh;
    } sizes[] = {{4, 4, 2, 2}, {5, 3, 3, 2}, {1, 1, 1, 1}, {1, 7, 1, 4}};
    for (const auto& s : sizes) {
        for (auto* f : {&PfR8G8B8(), &PfA8r8g8b8(), &PfY8(), &PfB5G6R5()}) {
            auto b = kvtest::MakePattern(s.w, s.h, *f);
            auto h = HalveBitmap(*b);
            EXPECT_EQ(h->Width(), s.hw);
            EXPECT_EQ(h->Height(), s.hh);
            EXPECT_EQ(&h->Format(), f);
        }
    }
    auto b = MakeRef<TDirectBitmap>(3, 1, PfY8());
    b->Row(0)[0] = 10;
    b->Row(0)[1] = 20;
    b->Row(0)[2] = 200;
    auto h = HalveBitmap(*b);
    EXPECT_EQ(h->Row(0)[0], 15);   // (10 + 20 + 10 + 20) / 4
    EXPECT_EQ(h->Row(0)[1], 200);  // the odd last column stands alone
}

TEST(Bitmap, HalvingStraightAlphaIgnoresTransparentColour) {
    auto b = MakeRef<TDirectBitmap>(2, 2, PfA8R8G8B8());
    b->SetPixel(0, 0, {0, 0, 255, 255});  // opaque red
    b->SetPixel(1, 0, {0, 0, 0, 0});      // transparent black
    b->SetPixel(0, 1, {0, 0, 0, 0});
    b->SetPixel(1, 1, {0, 0, 0, 0});
    TBgra8 p = HalveBitmap(*b)->PixelAt(0, 0);
    // Colour is weighted by alpha, so only the red pixel counts. Alpha is the plain mean, 255 / 4
    // = 63.75, rounded to 64.
    EXPECT_EQ(p.r, 255);  // not darkened by the invisible black
    EXPECT_EQ(p.a, 64);
}

TEST(Bitmap, RotationByOrientationCode) {
    // 3 x 2 picture:  a b c / d e f
    auto b = MakeRef<TDirectBitmap>(3, 2, PfY8());
    for (int i = 0; i < 6; ++i) b->Row(i / 3)[i % 3] = uint8_t('a' + i);
    struct Case {
        int code;
        int w, h;
        const char* rows;
    } cases[] = {
        {1, 3, 2, "abcdef"}, {3, 3, 2, "fedcba"}, {6, 2, 3, "dae" "bfc"}, {8, 2, 3, "cfbead"},
    };
    for (const auto& c : cases) {
        auto r = RotateBitmap(*b, c.code);
        ASSERT_EQ(r->Width(), c.w) << c.code;
        ASSERT_EQ(r->Height(), c.h);
        std::string got;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) got += char(r->Row(y)[x]);
        EXPECT_EQ(got, c.rows) << "code " << c.code;
    }
}

}  // namespace
}  // namespace kv
