// Drop shadow pictures: the "Shadow: " name, the shape the generator blurs and the pictures
// it makes (sizes exact, alpha against what the blur must give, within a tolerance).

#include <gtest/gtest.h>

#include <cmath>

#include "image/bitmap.h"
#include "image/pixel_format.h"
#include "model/generated_images.h"
#include "model/shadow_generator.h"
#include "model/shadow_params.h"

namespace kv {
namespace {

// A picture of w x h, opaque, with a transparent hole [hx0, hx1) x [hy0, hy1).
TRef<TBitmapStore> Picture(int w, int h, int hx0 = 0, int hy0 = 0, int hx1 = 0, int hy1 = 0) {
    auto bitmap = MakeRef<TDirectBitmap>(w, h, PfA8R8G8B8());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool hole = x >= hx0 && x < hx1 && y >= hy0 && y < hy1;
            bitmap->SetPixel(x, y, TBgra8{40, 80, 120, uint8_t(hole ? 0 : 255)});
        }
    return MakeRef<TSysBitmapStore>(bitmap);
}

TGeneratedContext ContextWith(TRef<TBitmapStore> picture, std::string* asked = nullptr) {
    TGeneratedContext context;
    context.open_picture = [picture, asked](const std::string& name) -> TRef<TBitmapStore> {
        if (asked) *asked = name;
        return name == "pic.png" ? picture : nullptr;
    };
    return context;
}

int AlphaAt(TBitmapStore& store, int x, int y) {
    return store.GetMipLevel(0, &PfA8R8G8B8())->PixelAt(x, y).a;
}

TEST(ShadowName, WrittenAndReadBack) {
    TShadowParams p;
    p.source = "folder\\pic:1.png";  // the rest of the name, colons and all
    p.left = 10, p.top = 0.126f, p.right = 110, p.bottom = 50.5f;
    p.margin_x = p.margin_y = 1.5f;
    p.background_alpha = 128;
    p.blur = 4.4f;
    p.spread = 3;
    p.fill_mode = 6;
    p.alpha1 = 10, p.alpha2 = 200;
    p.level = 1;
    const std::string name = ShadowPictureName(p);
    EXPECT_EQ(name, "Shadow: 10:0.13:110:50.5:1.5:1.5:128:4.4000000953674316:3:6:10:200:1:folder\\pic:1.png");
    auto back = ParseShadowPictureName(name);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->source, p.source);
    EXPECT_FLOAT_EQ(back->top, 0.13f);
    EXPECT_EQ(back->background_alpha, 128);
    EXPECT_EQ(back->spread, 3);
    EXPECT_EQ(back->fill_mode, 6);
    EXPECT_EQ(back->alpha2, 200);
    EXPECT_EQ(back->level, 1);
    EXPECT_EQ(ShadowPictureName(*back), name);

    // Fields that do not parse: 0, the background alpha 255, the fill mode 8.
    auto broken = ParseShadowPictureName("Shadow: a:b:c:d:e:f:g:h:i:j:k:l:m");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->right, 0);
    EXPECT_EQ(broken->background_alpha, 255);
    EXPECT_EQ(broken->fill_mode, kShadowFillSolid);
    EXPECT_EQ(broken->alpha1, 0);
    EXPECT_EQ(broken->source, "");
    EXPECT_FALSE(ParseShadowPictureName("Text: x"));
}

TEST(ShadowName, EqualityComparesBlurWithinAThousandth) {
    TShadowParams a;
    a.source = "pic.png";
    a.right = 100, a.bottom = 50, a.blur = 4;
    TShadowParams b = a;
    b.blur = 4.0009f;
    EXPECT_TRUE(SameShadow(a, b));
    b.blur = 4.002f;
    EXPECT_FALSE(SameShadow(a, b));
    b = a;
    b.follow_3d = true;  // not in the name, still a different shadow
    EXPECT_FALSE(SameShadow(a, b));
    b = a;
    b.atlas = true;
    EXPECT_FALSE(SameShadow(a, b));
    b = a;
    b.level = 2;
    EXPECT_FALSE(SameShadow(a, b));
}

TEST(ShadowName, PlainShapesAreReducedToAbout40000Pixels) {
    TShadowParams p;
    p.right = 800, p.bottom = 200;
    ReducePlainShape(p, 16);
    EXPECT_EQ(p.right, 400);
    EXPECT_EQ(p.bottom, 100);
    EXPECT_FLOAT_EQ(p.blur, 16 * 200 / 400.0f);
    TShadowParams empty;
    ReducePlainShape(empty, 16);  // no area: left alone, no division by zero
    EXPECT_EQ(empty.right, 0);
    EXPECT_EQ(empty.blur, 0);
}

TEST(ShadowPicture, SizesAndAlphaOfAnOpaquePicture) {
    auto picture = Picture(100, 50);
    std::string asked;
    // blur 4: f = 5, padding ceil(12.5) = 13 on each side.
    TRef<TBitmapStore> shadow =
        MakeGeneratedPicture("Shadow: 0:0:100:50:0:0:255:4:0:8:255:255:0:pic.png", ContextWith(picture, &asked));
    ASSERT_TRUE(shadow);
    EXPECT_EQ(asked, "pic.png");
    EXPECT_EQ(shadow->Width(), 126);
    EXPECT_EQ(shadow->Height(), 76);
    TRef<TBitmap> bitmap = shadow->GetMipLevel(0, &PfA8R8G8B8());
    // White everywhere, the blurred shape in the alpha.
    EXPECT_EQ(bitmap->PixelAt(63, 38).r, 255);
    EXPECT_EQ(bitmap->PixelAt(0, 0).g, 255);
    EXPECT_NEAR(AlphaAt(*shadow, 63, 38), 255, 3);  // the middle
    EXPECT_LE(AlphaAt(*shadow, 0, 0), 2);           // the padding's corner
    EXPECT_NEAR(AlphaAt(*shadow, 13, 38), 128, 30);  // the shape's edge: about half
    EXPECT_LT(AlphaAt(*shadow, 8, 38), AlphaAt(*shadow, 13, 38));
    EXPECT_LT(AlphaAt(*shadow, 13, 38), AlphaAt(*shadow, 20, 38));
    // Symmetric.
    EXPECT_NEAR(AlphaAt(*shadow, 13, 38), AlphaAt(*shadow, 112, 38), 3);
}

TEST(ShadowPicture, LargePicturesAreReducedBeforeTheBlur) {
    auto picture = Picture(2000, 1000);
    double s = 0;
    TShadowParams p;
    p.source = "pic.png";
    p.right = 2000, p.bottom = 1000;
    auto shape = TShadowGenerator::MakeShape(p, ContextWith(picture).open_picture, &s);
    ASSERT_TRUE(shape);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(shape->width, 1000);
    EXPECT_EQ(shape->height, 500);
    // blur 40 source pixels: 20 after the reduction, f = 21, padding ceil(52.5) = 53.
    p.blur = 40;
    TRef<TBitmapStore> shadow = MakeGeneratedPicture(ShadowPictureName(p), ContextWith(picture));
    EXPECT_EQ(shadow->Width(), 1000 + 2 * 53);
    EXPECT_EQ(shadow->Height(), 500 + 2 * 53);
}

TEST(ShadowPicture, AHoleInThePictureIsAHoleInTheShadow) {
    auto picture = Picture(200, 200, 60, 60, 140, 140);
    TRef<TBitmapStore> shadow =
        MakeGeneratedPicture("Shadow: 0:0:200:200:0:0:255:2:0:8:255:255:0:pic.png", ContextWith(picture));
    // blur 2: padding ceil(7.5) = 8.
    ASSERT_EQ(shadow->Width(), 216);
    EXPECT_LE(AlphaAt(*shadow, 108, 108), 2);   // the hole's middle
    EXPECT_GE(AlphaAt(*shadow, 8 + 30, 108), 250);  // the frame around it
}

TEST(ShadowPicture, MarginsTakeTheBackgroundAlpha) {
    // A border of 10 pixels at alpha 0 around an opaque picture, blur 0 (f = 1, padding 3).
    auto picture = Picture(40, 40);
    TShadowParams p;
    p.source = "pic.png";
    p.right = 40, p.bottom = 40;
    p.margin_x = p.margin_y = 10;
    p.background_alpha = 0;
    auto shape = TShadowGenerator::MakeShape(p, ContextWith(picture).open_picture);
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->width, 60);
    EXPECT_EQ(shape->Row(5)[5], 0);
    EXPECT_EQ(shape->Row(30)[30], 255);
    p.background_alpha = 255;
    shape = TShadowGenerator::MakeShape(p, ContextWith(picture).open_picture);
    EXPECT_EQ(shape->Row(5)[5], 255);
}

TEST(ShadowPicture, PlainShapes) {
    // Both alphas opaque: the blurred rectangle.
    TRef<TBitmapStore> solid = MakeGeneratedPicture("Shadow: 0:0:200:200:0:0:255:10:0:8:255:255:0:N\\A", {});
    ASSERT_EQ(solid->Width(), 200 + 2 * 28);
    EXPECT_GE(AlphaAt(*solid, 128, 128), 250);
    // Alpha 0 to 255 left to right: a blurred ramp.
    TRef<TBitmapStore> ramp = MakeGeneratedPicture("Shadow: 0:0:200:200:0:0:255:10:0:6:0:255:0:N\\A", {});
    const int left = AlphaAt(*ramp, 28 + 20, 128), middle = AlphaAt(*ramp, 128, 128),
              right = AlphaAt(*ramp, 228 - 20, 128);
    EXPECT_LT(left, middle);
    EXPECT_LT(middle, right);
    EXPECT_NEAR(middle, 128, 10);
    // Top to bottom: the rows change, the columns do not.
    TRef<TBitmapStore> vertical = MakeGeneratedPicture("Shadow: 0:0:200:200:0:0:255:10:0:5:0:255:0:N\\A", {});
    EXPECT_LT(AlphaAt(*vertical, 128, 60), AlphaAt(*vertical, 128, 190));
    EXPECT_NEAR(AlphaAt(*vertical, 60, 128), AlphaAt(*vertical, 190, 128), 1);
}

TEST(ShadowPicture, FaultyNamesCastNoShadow) {
    const char* names[] = {
        "Shadow: 0:0:0:0:0:0:255:10:0:8:255:255:0:N\\A",            // no area
        "Shadow: 0:0:100:-100:0:0:255:10:0:8:255:255:0:N\\A",       // negative height
        "Shadow: 0:0:100:100:0:0:255:10:0:8:255:255:0:missing.png",  // no source
        "Shadow: 0:0:100:100:0:0:255:99999999:0:8:255:255:0:N\\A",  // a blur past the limits
        "Shadow: 0:0:100:100:0:0:255:1:0:8:255:255:0:Shadow: 0:0:1:1:0:0:255:1:0:8:255:255:0:N\\A",
    };
    auto picture = Picture(10, 10);
    for (const char* name : names) {
        TRef<TBitmapStore> shadow = MakeGeneratedPicture(name, ContextWith(picture));
        ASSERT_TRUE(shadow) << name;
        EXPECT_EQ(shadow->Width(), 1) << name;
        EXPECT_EQ(AlphaAt(*shadow, 0, 0), 0) << name;
    }
    // A negative blur blurs as 0; huge plain shapes are reduced, whatever they claim.
    TRef<TBitmapStore> sharp = MakeGeneratedPicture("Shadow: 0:0:10:10:0:0:255:-5:0:8:255:255:0:N\\A", {});
    EXPECT_EQ(sharp->Width(), 16);
    TRef<TBitmapStore> huge = MakeGeneratedPicture("Shadow: 0:0:1e30:1e30:0:0:255:1:0:8:255:255:0:N\\A", {});
    EXPECT_TRUE(GeneratedSizeAllowed(huge->Width(), huge->Height()));
    EXPECT_GT(huge->Width(), 100);
    // A part of the source far past any int: the whole picture, never an overflow.
    TRef<TBitmapStore> far = MakeGeneratedPicture(
        "Shadow: 0:0:1:11111111111111111111025:5:0:255:0:0:8:255:255:0:pic.png", ContextWith(picture));
    ASSERT_TRUE(far);
    EXPECT_TRUE(GeneratedSizeAllowed(far->Width(), far->Height()));
}

TEST(ShadowPicture, SpreadCurveTable) {
    TDropShadow linear;
    linear.SetSpread(0);
    ASSERT_TRUE(linear.HasSpread());
    for (int i : {0, 1, 2047, 4094, 4095}) EXPECT_NEAR(linear.SpreadTable()[size_t(i)], i * 255.0 / 4095, 0.51) << i;
    TDropShadow cone;
    cone.SetSpread(1);  // up to 255 at 128 and back down
    EXPECT_EQ(cone.SpreadTable()[0], 0);
    EXPECT_GE(cone.SpreadTable()[2055], 250);
    EXPECT_LE(cone.SpreadTable()[4095], 2);
    TDropShadow none;
    none.SetSpread(10);
    EXPECT_FALSE(none.HasSpread());
    // The cone turns the opaque middle of a shadow transparent.
    TRef<TBitmapStore> shadow = MakeGeneratedPicture("Shadow: 0:0:100:100:0:0:255:2:1:8:255:255:0:N\\A", {});
    EXPECT_LE(AlphaAt(*shadow, 54, 54), 5);
}

}  // namespace
}  // namespace kv
