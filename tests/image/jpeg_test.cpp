#include "image/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "foundation/log.h"
#include "image_fixtures.h"
#include "support/jpeg_writer.h"

namespace kv {
namespace {

using kvtest::Bytes;

using kvtest::WriteJpeg;

TRef<TJpegBitmapStore> Open(const Bytes& b) { return TJpegBitmapStore::Open(kvtest::Share(b)); }

TEST(Jpeg, LevelTwoOfALargePhotoIsDecodedAtAQuarter) {
    const Bytes file = EncodeJpeg(*kvtest::MakeSmooth(4000, 3000), 75);
    std::string error;
    auto image = LoadImage(kvtest::Share(file), "Photos\\Big.JPG", {}, &error);
    ASSERT_NE(image, nullptr) << error;
    auto* store = dynamic_cast<TJpegBitmapStore*>(image->Store());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->Width(), 4000);
    EXPECT_EQ(store->Height(), 3000);

    auto level2 = image->GetMipLevel(2);
    EXPECT_EQ(level2->Width(), 1000);
    EXPECT_EQ(level2->Height(), 750);
    EXPECT_EQ(store->DecodeCount(2), 1);
    EXPECT_EQ(store->DecodeCount(0), 0);
    EXPECT_EQ(store->DecodeCount(1), 0);
    EXPECT_FALSE(store->HasLevel(0));
    EXPECT_TRUE(store->LevelExact(2));

    // Above level 3 the levels are halved from the 1/8 decode.
    auto level5 = image->GetMipLevel(5);
    EXPECT_EQ(level5->Width(), 125);
    EXPECT_EQ(level5->Height(), 94);
    EXPECT_EQ(store->DecodeCount(3), 1);
    EXPECT_FALSE(store->LevelExact(5));
    EXPECT_EQ(store->DecodeCount(2), 1);
}

// Each format decoded straight from the file must equal the 24-bit decode in that format;
// the 24-bit decode must match the original within JPEG rounding, at every direct scale.
TEST(Jpeg, EveryFormatMatchesTheReferenceDecode) {
    auto original = kvtest::MakeSmooth(96, 64);
    const Bytes file = EncodeJpeg(*original, 95);
    auto reference = Open(file)->GetMipLevel(0, &PfR8G8B8());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            TBgra8 a = reference->PixelAt(x, y), b = original->PixelAt(x, y);
            ASSERT_NEAR(a.r, b.r, 6);
            ASSERT_NEAR(a.g, b.g, 6);
            ASSERT_NEAR(a.b, b.b, 6);
        }
    for (int f = 0; f < kPixelFormatCount; ++f) {
        const auto& format = TCommonPixelFormat::Get(TPixelFormatId(f));
        if (format.Id() == TPixelFormatId::A8) continue;
        SCOPED_TRACE(format.Name());
        auto store = Open(file);
        auto got = store->GetMipLevel(0, &format);
        ASSERT_EQ(&got->Format(), &format);
        auto want = ConvertBitmap(*reference, format);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) {
                TBgra8 a = got->PixelAt(x, y), b = want->PixelAt(x, y);
                // Grey straight from the library takes luma from YCbCr, not from RGB.
                const int tol = format.Id() == TPixelFormatId::Y8 ? 2 : 0;
                ASSERT_NEAR(a.r, b.r, tol) << x << "," << y;
                ASSERT_NEAR(a.g, b.g, tol);
                ASSERT_NEAR(a.b, b.b, tol);
                ASSERT_EQ(a.a, 255);
            }
    }
    auto store = Open(file);
    for (int level = 1; level <= 3; ++level) {
        auto scaled = store->GetMipLevel(level);
        TRef<TBitmap> halved = original;
        for (int i = 0; i < level; ++i) halved = HalveBitmap(*halved);
        ASSERT_EQ(scaled->Width(), halved->Width());
        int64_t total = 0;
        for (int y = 0; y < scaled->Height(); ++y)
            for (int x = 0; x < scaled->Width(); ++x) total += std::abs(scaled->PixelAt(x, y).g - halved->PixelAt(x, y).g);
        EXPECT_LT(double(total) / (scaled->Width() * scaled->Height()), 3.0) << "level " << level;
    }
}

TEST(Jpeg, GreyCmykAndProfiles) {
    std::vector<uint8_t> grey(32 * 16);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i % 32 * 8);
    const Bytes icc = {'f', 'a', 'k', 'e', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e'};
    auto g = Open(WriteJpeg(32, 16, 1, JCS_GRAYSCALE, grey, icc));
    EXPECT_EQ(g->Components(), 1);
    EXPECT_EQ(g->ColorProfile(), icc);
    auto gb = g->GetMipLevel(0);
    EXPECT_EQ(gb->Format().Name(), "R8G8B8");
    for (int x = 0; x < 32; x += 5) {
        TBgra8 p = gb->PixelAt(x, 3);
        EXPECT_EQ(p.r, p.g);
        EXPECT_EQ(p.g, p.b);
        EXPECT_NEAR(p.r, x * 8, 4);
    }

    // Adobe CMYK stores inverted inks: all 255 is white, cyan ink 255 (stored 0) kills red.
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < 16 * 8; ++i) {
        const bool left = i % 16 < 8;
        cmyk.insert(cmyk.end(), {uint8_t(left ? 255 : 0), 255, 255, 255});
    }
    auto c = Open(WriteJpeg(16, 8, 4, JCS_CMYK, cmyk));
    EXPECT_EQ(c->Components(), 4);
    auto cb = c->GetMipLevel(0, &PfA8B8G8R8());
    TBgra8 white = cb->PixelAt(2, 4), cyan = cb->PixelAt(13, 4);
    EXPECT_GT(white.r, 245);
    EXPECT_GT(white.g, 245);
    EXPECT_LT(cyan.r, 10);
    EXPECT_GT(cyan.g, 245);
    EXPECT_GT(cyan.b, 245);
}

// Offset of the frame header's height field (FFC0 + length + precision).
size_t SizeField(const Bytes& f) {
    for (size_t i = 2; i + 9 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == 0xC0) return i + 5;
    return 0;
}

TEST(Jpeg, DamagedFilesFailCleanly) {
    const Bytes good = EncodeJpeg(*kvtest::MakeSmooth(64, 48), 80);
    const size_t at = SizeField(good);
    ASSERT_NE(at, 0u);
    auto with_size = [&](int w, int h) {
        Bytes f = good;
        f[at] = uint8_t(h >> 8);
        f[at + 1] = uint8_t(h);
        f[at + 2] = uint8_t(w >> 8);
        f[at + 3] = uint8_t(w);
        return f;
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* error_start;
    } cases[] = {
        {"garbage after the marker", {0xFF, 0xD8, 0xFF, 0x00, 0x13, 0x37, 0x00}, "JPEG error #"},
        {"header cut", Bytes(good.begin(), good.begin() + 40), "JPEG error #"},
        {"40000 x 40000", with_size(40000, 40000), "Picture too large"},
        {"zero width", with_size(0, 48), "JPEG error #"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(LoadImage(kvtest::Share(c.file), "bad.jpg", {}, &error), nullptr);
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
    }
    // Not a JPEG at all: another decoder's business.
    EXPECT_EQ(Open({'G', 'I', 'F'}), nullptr);

    // A body cut short still gives a picture of the right size (the rest is filled in).
    size_t scan = 0;
    for (size_t i = 2; i + 1 < good.size() && !scan; ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xDA) scan = i;
    ASSERT_NE(scan, 0u);
    Bytes cut(good.begin(), good.begin() + std::ptrdiff_t((scan + good.size()) / 2));
    auto store = Open(cut);
    ASSERT_NE(store, nullptr);
    for (int level = 0; level < 5; ++level) EXPECT_EQ(store->GetMipLevel(level)->Width(), MipLevelSize(64, level));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Embedded profiles: split ones are joined; faults in the chain of markers before the image
// data are logged as the profile search meets them.
TEST(Jpeg, EmbeddedProfilesAndMarkerFaults) {
    std::vector<uint8_t> grey(16 * 16, 90);
    Bytes large(70000);  // more than one segment holds
    for (size_t i = 0; i < large.size(); ++i) large[i] = uint8_t(i * 31 + i / 256);
    EXPECT_EQ(Open(WriteJpeg(16, 16, 1, JCS_GRAYSCALE, grey, large))->ColorProfile(), large);
    EXPECT_TRUE(Open(WriteJpeg(16, 16, 1, JCS_GRAYSCALE, grey))->ColorProfile().empty());

    // A fill byte doubled before the first segment after the start (allowed, and logged).
    Bytes doubled = WriteJpeg(16, 16, 1, JCS_GRAYSCALE, grey, {'p', 'r', 'o', 'f'});
    doubled.insert(doubled.begin() + 2, 0xFF);
    std::vector<std::string> lines;
    auto* log = new TLog();
    log->SetOutput([&](const std::string& line) { lines.push_back(line); });
    SetCurrentLog(log);
    auto store = Open(doubled);
    SetCurrentLog(nullptr);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->ColorProfile(), (Bytes{'p', 'r', 'o', 'f'}));
    std::vector<std::string> faults;
    for (const std::string& l : lines)
        if (l.find("Error:") != std::string::npos || l.find("Marker") != std::string::npos) faults.push_back(l);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("Error: duplicate $FF encountered at 3"), std::string::npos) << faults[0];
}

}  // namespace
}  // namespace kv
