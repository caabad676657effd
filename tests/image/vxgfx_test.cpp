/*
 * Tests the picture format whose files open with "VXGF", a count of key/value text pairs, then a
 * zlib stream holding a BMP. A file encoded by EncodeVxgfx loads through LoadImage under several
 * file names, and its name and size come back from the store. The picture is inflated only when
 * level 0 is asked for. A payload that fails to inflate, or that holds no BMP of the header's
 * size, gives a green picture of that size. A header with bad size text is refused with
 * EInvalidImage. A file that lacks one of the four keys is not taken as this format at all.
 */
#include "image/vxgfx_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "image/bmp_codec.h"
#include "image_fixtures.h"

namespace kv {
namespace {

using kvtest::Bytes;

// A file with the given pairs and payload.
Bytes MakeVxgfx(const std::vector<std::pair<std::string, std::string>>& pairs, const Bytes& payload) {
    // The bytes are laid out in this order: the magic, the pair count through kvtest::Put16, then
    // for each pair a Put16 length and the key bytes, and a Put16 length and the value bytes. The
    // payload follows with no length of its own, so it runs to the end of the file.
    Bytes out = {'V', 'X', 'G', 'F'};
    kvtest::Put16(out, uint32_t(pairs.size()));
    for (const auto& [k, v] : pairs) {
        kvtest::Put16(out, uint32_t(k.size()));
        out.insert(out.end(), k.begin(), k.end());
        kvtest::Put16(out, uint32_t(v.size()));
        out.insert(out.end(), v.begin(), v.end());
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// compressBound gives zlib's worst-case output size for the input. compress then sets n to the
// real length, and resize trims the buffer to it.
Bytes Compress(const Bytes& in) {
    uLongf n = compressBound(uLong(in.size()));
    Bytes out(n);
    compress(out.data(), &n, in.data(), uLong(in.size()));
    out.resize(n);
    return out;
}

std::vector<std::pair<std::string, std::string>> Keys(const std::string& w, const std::string& h) {
    return {{"File", "photo.jpg"}, {"Width", w}, {"Height", h}, {"OriginalSize", "123456"}};
}

// Packs a pixel into one 0xAARRGGBB word so that a whole pixel is compared at once. For example,
// opaque pure green is 0xFF00FF00.
uint32_t Argb(const TBgra8& p) { return uint32_t(p.a) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b; }

TEST(Vxgfx, RoundTripThroughTheRegistry) {
    auto src = kvtest::MakePattern(13, 9, PfA8R8G8B8(), true);
    const Bytes file = EncodeVxgfx(*src, "Originals\\photo.jpg", 98765);
    // The format is also tried under the names of the kinds it stands in for.
    for (const char* name : {"pic.vxgfx", "pic.bmp", "pic.png", "pic.gif|framesatlas"}) {
        SCOPED_TRACE(name);
        std::string error;
        auto image = LoadImage(kvtest::Share(file), name, {}, &error);
        ASSERT_NE(image, nullptr) << error;
        auto* store = dynamic_cast<TGfxBitmapStore*>(image->Store());
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->FileName(), "Originals\\photo.jpg");
        EXPECT_EQ(store->OriginalSize(), 98765);
        // The store holds no level until GetMipLevel(0) below asks for one.
        EXPECT_FALSE(store->HasLevel(0));  // inflated only when needed
        auto b = image->GetMipLevel(0);
        EXPECT_FALSE(store->UsedFallback());
        // The corner (12, 8) is the last pixel of the 13 x 9 picture, so a row or column off by
        // one in the decoded BMP would show up here.
        EXPECT_EQ(Argb(b->PixelAt(12, 8)), Argb(src->PixelAt(12, 8)));
        EXPECT_EQ(Argb(b->PixelAt(3, 1)), Argb(src->PixelAt(3, 1)));
    }
    // Not this kind under a name only it serves: a clear refusal.
    std::string error;
    // Two bytes are only part of the magic. Under the .vxgfx name no other format applies, so the
    // load yields nullptr.
    EXPECT_EQ(LoadImage(kvtest::Share(Bytes{'V', 'X'}), "x.vxgfx", {}, &error), nullptr);
}

TEST(Vxgfx, UnreadablePicturesBecomeGreen) {
    const Bytes bmp = EncodeBmp(*kvtest::MakePattern(6, 4, PfR8G8B8()));
    // One MiB of zeros compresses to a tiny stream, yet it inflates far past the size of a 6 x 4
    // BMP.
    Bytes bomb(1 << 20, 0);  // inflates far past what a 6 x 4 BMP can be
    struct Case {
        const char* name;
        Bytes payload;
    } cases[] = {
        {"not zlib", Bytes{1, 2, 3, 4, 5}},
        {"no payload", Bytes{}},
        {"cut stream", [&] {
             Bytes z = Compress(bmp);
             // Halving the compressed stream cuts it before its end, so inflating it cannot
             // finish.
             z.resize(z.size() / 2);
             return z;
         }()},
        {"not a BMP inside", Compress(Bytes(200, 7))},
        {"BMP of another size", Compress(EncodeBmp(*kvtest::MakePattern(7, 4, PfR8G8B8())))},
        {"inflates without end", Compress(bomb)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Open reads the header alone, so every case gives a store. The failure only shows when
        // level 0 is inflated.
        auto store = TGfxBitmapStore::Open(kvtest::Share(MakeVxgfx(Keys("6", "4"), c.payload)));
        ASSERT_NE(store, nullptr);
        auto b = store->GetMipLevel(0);
        EXPECT_TRUE(store->UsedFallback());
        ASSERT_EQ(b->Width(), 6);
        ASSERT_EQ(b->Height(), 4);
        // The fallback is opaque green at every pixel checked. (5, 3) is the last pixel of the 6 x
        // 4 size taken from the header.
        EXPECT_EQ(Argb(b->PixelAt(5, 3)), 0xFF00FF00u);
    }
}

TEST(Vxgfx, HeaderTextIsCheckedBeforeUse) {
    struct Case {
        const char* name;
        Bytes file;
        bool is_vxgfx;
    } cases[] = {
        {"missing OriginalSize", MakeVxgfx({{"File", "a"}, {"Width", "4"}, {"Height", "4"}}, {}), false},
        {"width not a number", MakeVxgfx(Keys("4x", "4"), {}), true},
        {"negative height", MakeVxgfx(Keys("4", "-4"), {}), true},
        {"zero width", MakeVxgfx(Keys("0", "4"), {}), true},
        {"fallback larger than the limits", MakeVxgfx(Keys("65535", "65535"), {}), true},
        {"number past 64 bits", MakeVxgfx(Keys("99999999999999999999999", "1"), {}), true},
        {"pairs cut short", [] {
             Bytes f = MakeVxgfx(Keys("4", "4"), {});
             // With no payload, the file ends in the value "123456". Dropping 3 bytes cuts that
             // value short of the length written before it.
             f.resize(f.size() - 3);
             return f;
         }(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = kvtest::Share(c.file);
        if (!c.is_vxgfx) {
            EXPECT_EQ(TGfxBitmapStore::Open(bytes), nullptr);
            continue;
        }
        // A file that names all four keys is taken as this format. Bad content then throws, rather
        // than returning nullptr the way a foreign file does.
        EXPECT_THROW(TGfxBitmapStore::Open(bytes), EInvalidImage);
        std::string error;
        EXPECT_EQ(LoadImage(bytes, "x.vxgfx", {}, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    // Keys compare without regard to case.
    auto store = TGfxBitmapStore::Open(kvtest::Share(MakeVxgfx({{"file", "a"}, {"WIDTH", "3"}, {"height", "2"}, {"originalsize", "1"}}, {})));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->Width(), 3);
}

}  // namespace
}  // namespace kv
