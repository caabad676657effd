/*
 * Tests for the image loader: extension parsing and normalising, which decoders an extension lets
 * try a file, how the stream form leaves the position after a failure, and whether size limits
 * reach every decoder. Each test encodes a small in-memory pattern with the JPEG, PNG or BMP
 * encoder and passes the bytes to LoadImage, then checks the returned image or the error text.
 */
#include "image/image_loader.h"

#include <gtest/gtest.h>

#include "image/bmp_codec.h"
#include "image/gif_reader.h"
#include "image/jpeg_decoder.h"
#include "image/png_codec.h"
#include "image_fixtures.h"

namespace kv {
namespace {

using kvtest::Bytes;

// Extensions come back lowercased with their dot, and only the text after the last slash or
// backslash counts, so "dir.v2/file" has none; text after a '|' stays part of the extension and is
// lowercased too.
TEST(ImageLoader, ExtensionsOfNames) {
    struct Case {
        const char* name;
        const char* ext;
    } cases[] = {
        {"photo.JPG", ".jpg"},
        {"Slides\\Holiday.Jpeg", ".jpeg"},
        {"dir.v2/file", ""},
        {"dir.v2\\file", ""},
        {"anim.gif|framesatlas", ".gif|framesatlas"},
        {"Anim.GIF|FramesAtlas", ".gif|framesatlas"},
        {"noext", ""},
        {"trailing.", "."},
    };
    for (const auto& c : cases) EXPECT_EQ(ImageExtension(c.name), c.ext) << c.name;
    // NormaliseExtension drops a leading '*', adds a missing dot and lowercases, so "*.JPG" and
    // "JPG" would both give ".jpg".
    EXPECT_EQ(TImageLoaderRegistry::NormaliseExtension("*.JPG"), ".jpg");
    EXPECT_EQ(TImageLoaderRegistry::NormaliseExtension("png"), ".png");
    EXPECT_EQ(ImageFileName("a\\b/c.png"), "c.png");
}

// The expected outcomes show that the name picks which decoders try: PNG bytes named .bmp still
// load, JPEG bytes named .png do not, and a name with no extension lets every decoder try.
TEST(ImageLoader, TheExtensionChoosesTheDecoders) {
    auto pattern = kvtest::MakePattern(8, 6, PfR8G8B8());
    const Bytes jpeg = EncodeJpeg(*pattern), png = EncodePng(*pattern), bmp = EncodeBmp(*pattern);
    struct Case {
        const char* name;
        const Bytes* file;
        bool loads;
    } cases[] = {
        {"a.jpg", &jpeg, true},  {"a.JFIF", &jpeg, true}, {"a.jpe", &jpeg, true},
        {"a.png", &png, true},   {"a.dib", &bmp, true},   {"a.bmp", &png, true},
        {"a.png", &jpeg, false},  // a JPEG named PNG is not looked at by the JPEG decoder
        {"a.tif", &png, false},   // nobody serves .tif
        {"noext", &jpeg, true},   // no extension: every decoder tries
        {"noext", &bmp, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Empty braces pass default limits; on failure the message is written to error, which the
        // else branch requires to be non-empty.
        auto image = LoadImage(kvtest::Share(*c.file), c.name, {}, &error);
        EXPECT_EQ(image != nullptr, c.loads) << error;
        if (image) {
            EXPECT_EQ(image->Name(), c.name);
            EXPECT_EQ(image->Store()->SourceName(), c.name);
            EXPECT_EQ(image->Width(), 8);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ImageLoader, StreamFormRestoresThePositionWhenNothingLoads) {
    Bytes prefix = {9, 9, 9};
    Bytes png = EncodePng(*kvtest::MakePattern(3, 3, PfR8G8B8()));
    Bytes file = prefix;
    file.insert(file.end(), png.begin(), png.end());

    auto good = kvtest::MemoryStream(file);
    // Loading starts at the stream's current position, so the three prefix bytes are skipped by
    // seeking to 3 first.
    good->SetPosition(3);
    auto image = LoadImage(*good, "x.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 3);

    auto bad = kvtest::MemoryStream(Bytes(100, 0x42));
    bad->SetPosition(17);
    std::string error;
    EXPECT_EQ(LoadImage(*bad, "x.png", {}, &error), nullptr);
    // 100 bytes of 0x42 match no decoder, and a failed load must put the stream back at 17, where
    // it started.
    EXPECT_EQ(bad->GetPosition(), 17);
}

TEST(ImageLoader, LimitsReachTheDecoders) {
    auto pattern = kvtest::MakePattern(300, 200, PfR8G8B8());
    // The 300 by 200 pattern breaks these small limits, so each of the three decoders must refuse
    // it with "too large", while the same bytes load under default limits.
    TImageLimits small{256, 1 << 20};
    for (const auto& [name, file] : std::vector<std::pair<std::string, Bytes>>{
             {"a.jpg", EncodeJpeg(*pattern)}, {"a.png", EncodePng(*pattern)}, {"a.bmp", EncodeBmp(*pattern)}}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_EQ(LoadImage(kvtest::Share(file), name, small, &error), nullptr);
        EXPECT_NE(error.find("too large"), std::string::npos) << error;
        EXPECT_NE(LoadImage(kvtest::Share(file), name), nullptr);
    }
}

}  // namespace
}  // namespace kv
