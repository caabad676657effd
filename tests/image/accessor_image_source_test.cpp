#include "image/accessor_image_source.h"

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

// A loose show on disk: its pictures are found whatever case and separator the project uses,
// generated pictures come from the source's providers, and a missing file is a placeholder.
TEST(AccessorImageSource, LooseShowPicturesThroughTheCache) {
    kvtest::TempDir dir;
    dir.Write("Project.kvl", "[Main]\r\n");
    // 2x1 24-bit bottom-up BMP: one blue and one red pixel, rows padded to 4 bytes.
    kvtest::BmpLayout layout;
    layout.width = 2;
    layout.height = 1;
    layout.pixels = {255, 0, 0, 0, 0, 255, 0, 0};
    kvtest::Bytes bmp = kvtest::MakeBmp(layout);
    dir.Write("Pics/Two.BMP", std::string(bmp.begin(), bmp.end()));

    TAccessorImageSource source(TFileAccessor::ForLooseFiles(dir.path().string() + "/"));
    TImageCache cache;

    auto found = cache.OpenImage(source, "pics\\two.bmp");
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->IsPlaceholder()) << found->Handle()->LoadError();
    EXPECT_EQ(found->Width(), 2);
    EXPECT_EQ(found->Height(), 1);

    auto missing = cache.OpenImage(source, "Pics\\None.jpg");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->IsPlaceholder());

    auto provided_store = MakeRef<TSysBitmapStore>(MakeRef<TDirectBitmap>(3, 4, TCommonPixelFormat::Get(TPixelFormatId::A8R8G8B8)));
    auto handle = source.Accessor()->Source()->AddImageProvider(
        [&](TFileSource&, const std::string& name) -> TRef<TRefObject> {
            if (name == "Generated: box") return provided_store;
            return nullptr;
        });
    auto generated = cache.OpenImage(source, "Generated: box");
    ASSERT_TRUE(generated);
    EXPECT_FALSE(generated->IsPlaceholder());
    EXPECT_EQ(generated->Width(), 3);
}

}  // namespace
}  // namespace kv
