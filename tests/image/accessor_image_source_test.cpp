#include "image/accessor_image_source.h"

#include <gtest/gtest.h>

#include "foundation/memory_stream.h"
#include "image/png_codec.h"
#include "image_fixtures.h"
#include "package/pack_writer.h"
#include "package/show_locator.h"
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

// A packed show end to end: the project's "RotationState" turns the picture, two slides
// asking for it share one decode, and the accessor's reduction level gives a reduced copy
// of the same decode.
TEST(AccessorImageSource, PackedShowTurnsSharesAndReduces) {
    const std::string project =
        "[Main]\r\nKvlVersion=1\r\n[RotationState]\r\n;\"Pictures\\Beach.png\"=6\r\n";
    const kvtest::Bytes png = EncodePng(*kvtest::MakePattern(40, 30, PfR8G8B8()));
    auto packed = MakeRef<TMemoryStream>();
    TKvlPackWriter writer(*packed);
    writer.AddBytes("Project.kvl", project, TPackMode::kEnciphered);
    writer.AddBytes("Pictures\\Beach.png", std::string(png.begin(), png.end()), TPackMode::kEnciphered);
    writer.Finish(false);
    kvtest::TempDir dir;
    std::string error;
    auto show = TKvlShowLocator::OpenContainer(dir.Write("show.kvshow", std::string(packed->View())), error);
    ASSERT_TRUE(show) << error;
    TFileAccessor& files = *show->Accessor();

    TImageCache cache;
    auto first = OpenShowImage(files, "Pictures\\Beach.png", {}, cache);
    auto second = OpenShowImage(files, "pictures\\BEACH.PNG", {}, cache);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->IsPlaceholder()) << first->Handle()->LoadError();
    EXPECT_EQ(first->Store(), second->Store());
    EXPECT_EQ(cache.HandleCount(), 1);
    // Code 6: a quarter turn clockwise, so the top-left pixel ends at the top right.
    EXPECT_EQ(first->Width(), 30);
    EXPECT_EQ(first->Height(), 40);
    auto original = ReadPng(png);
    auto turned = first->GetMipLevel(0);
    EXPECT_EQ(turned->PixelAt(29, 0).r, original->PixelAt(0, 0).r);
    EXPECT_EQ(turned->PixelAt(29, 0).g, original->PixelAt(0, 0).g);
    EXPECT_EQ(turned->PixelAt(0, 39).b, original->PixelAt(39, 29).b);

    files.SetReductionLevel(1);
    auto reduced = OpenShowImage(files, "Pictures\\Beach.png", {}, cache);
    EXPECT_EQ(reduced->Handle(), first->Handle());
    EXPECT_EQ(reduced->Width(), 15);
    EXPECT_EQ(reduced->Height(), 20);
    EXPECT_EQ(reduced->GetMipLevel(0).get(), first->GetMipLevel(1).get());

    auto missing = OpenShowImage(files, "Pictures\\Gone.png", {}, cache);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->IsPlaceholder());
}

}  // namespace
}  // namespace kv
