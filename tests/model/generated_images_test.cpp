// Pictures made from their names, and the size limits every such name is held to.

#include "model/generated_images.h"

#include <gtest/gtest.h>

#include "image/bitmap.h"
#include "image/pixel_format.h"

namespace kv {
namespace {

int Grey(TBitmapStore& store, int x, int y) {
    return store.GetMipLevel(0, &PfA8R8G8B8())->PixelAt(x, y).r;
}

TEST(GeneratedImages, SizesInNamesAreLimited) {
    struct Case {
        const char* name;
        int w, h;  // 1 x 1: refused (the small transparent picture)
    };
    const Case cases[] = {
        {"PresetedMask:", 512, 512},
        {"PresetedMask: 64: 32:1:10:0", 64, 32},
        {"PresetedMask:30000:3:0:0:0", 30000, 3},
        {"PresetedMask:30001:2:0:0:0", 1, 1},            // a side over 30 000
        {"PresetedMask:4000:4000:0:0:0", 1, 1},          // over 10 million pixels
        {"PresetedMask:-5:10:0:0:0", 1, 1},
        {"PresetedMask:99999999999999999999:1", 1, 1},  // beyond any integer: the default 512
        {"TextWithSize:200:100:Hello", 200, 100},
        {"TextWithSize: 40000:10:x", 1, 1},
        {"TextWithSize:5000:5000:x", 1, 1},
        {"TextWithSize:0:10:x", 1, 1},
        {"TextWithSize:abc", 1, 1},
        {"Text: Arial:100:0:0:0:0:1:1:\"hello\"", 1, 1},  // a raster scale far over the limits
        {"Shadow: 0:0:99999999:99999999:0:0:255:5:0:8:255:255:0:x.png", 1, 1},
        {"Button: theme:0:99999999:0:0:0", 1, 1},
    };
    TGeneratedContext context;
    for (const Case& c : cases) {
        TRef<TBitmapStore> store = MakeGeneratedPicture(c.name, context);
        ASSERT_TRUE(store) << c.name;
        if (std::string(c.name) == "PresetedMask:99999999999999999999:1") {
            EXPECT_EQ(store->Width(), 512) << c.name;
            continue;
        }
        EXPECT_EQ(store->Width(), c.w) << c.name;
        EXPECT_EQ(store->Height(), c.h) << c.name;
    }
    EXPECT_FALSE(MakeGeneratedPicture("photo.jpg", context));
    EXPECT_TRUE(GeneratedSizeAllowed(30000, 333));
    EXPECT_FALSE(GeneratedSizeAllowed(30000, 334));
}

TEST(GeneratedImages, PresetedMaskShapes) {
    // Ellipse: white at the centre, black in the corners, soft in between.
    TRef<TBitmapStore> ellipse = MakeGeneratedPicture("PresetedMask:101:101:1:50:0", {});
    EXPECT_EQ(Grey(*ellipse, 50, 50), 255);
    EXPECT_EQ(Grey(*ellipse, 0, 0), 0);
    const int edge = Grey(*ellipse, 50, 5);
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    // Rounded rectangle without radius: white everywhere but a one-pixel soft edge.
    TRef<TBitmapStore> rect = MakeGeneratedPicture("PresetedMask:20:10:0:0:0", {});
    EXPECT_EQ(Grey(*rect, 10, 5), 255);
    // With a full radius the corners are cut.
    TRef<TBitmapStore> round = MakeGeneratedPicture("PresetedMask:100:100:0:0:100", {});
    EXPECT_EQ(Grey(*round, 0, 0), 0);
    EXPECT_EQ(Grey(*round, 50, 50), 255);
    // Any other shape is the rounded rectangle.
    TRef<TBitmapStore> other = MakeGeneratedPicture("PresetedMask:100:100:7:0:100", {});
    EXPECT_EQ(Grey(*other, 0, 0), 0);
}

TEST(GeneratedImages, MaskOfAPictureAndEffectBuffer) {
    auto picture = MakeRef<TDirectBitmap>(4, 2, PfA8R8G8B8());
    picture->SetPixel(0, 0, TBgra8{10, 200, 30, 255});
    picture->SetPixel(1, 0, TBgra8{255, 255, 255, 0});
    TRef<TBitmapStore> source = MakeRef<TSysBitmapStore>(picture);
    TGeneratedContext context;
    std::string asked;
    context.open_picture = [&](const std::string& name) {
        asked = name;
        return source;
    };
    context.slide_size = [] { return TSizeD{320, 180}; };
    TRef<TBitmapStore> mask = MakeGeneratedPicture("Mask: Mask: photo.png", context);
    EXPECT_EQ(asked, "photo.png");
    EXPECT_EQ(Grey(*mask, 0, 0), 200);
    EXPECT_EQ(Grey(*mask, 1, 0), 0);
    TRef<TBitmapStore> buffer = MakeGeneratedPicture("SlideEffectBuffer", context);
    EXPECT_EQ(buffer->Width(), 320);
    EXPECT_EQ(buffer->Height(), 180);
}

}  // namespace
}  // namespace kv
