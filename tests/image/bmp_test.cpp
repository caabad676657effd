/*
 * Checks the BMP codec through files that MakeBmp builds from a BmpLayout. ReadBmp is run over
 * header sizes, depths, bit fields and run-length data, and ReadBmpLevel's reduced levels must
 * equal block averages of the full picture. LoadImage must open an oversized picture at a reduced
 * level, hostile headers must be rejected with EInvalidImage, and EncodeBmp must round-trip.
 * PackRows produces stored pixel bytes, and Variants supplies the cases that both the exact and
 * the reduced reading tests walk through.
 */
#include "image/bmp_codec.h"

#include <gtest/gtest.h>

#include <climits>

#include "image/row_reducer.h"
#include "image_fixtures.h"

namespace kv {
namespace {

using kvtest::BmpLayout;
using kvtest::Bytes;
using kvtest::MakeBmp;

// Packs pixel values (top-down rows) into stored rows of `bits` each, padded to 4 bytes,
// bottom-up unless told otherwise.
Bytes PackRows(const std::vector<std::vector<uint32_t>>& rows, int bits, bool top_down = false) {
    Bytes out;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Stored rows run bottom-up unless top_down is set, so the last given row is written
        // first.
        const auto& row = rows[top_down ? i : rows.size() - 1 - i];
        Bytes r;
        uint32_t acc = 0;
        int filled = 0;
        for (uint32_t v : row) {
            if (bits < 8) {
                // Sub-byte pixels fill each byte from its top bits: 4-bit indices 1 then 2 make
                // 0x12.
                acc = (acc << bits) | v;
                filled += bits;
                if (filled == 8) {
                    r.push_back(uint8_t(acc));
                    acc = 0;
                    filled = 0;
                }
            } else {
                // Wider pixels are written low byte first, so 0x112233 at 24 bits becomes 33 22
                // 11.
                for (int k = 0; k < bits / 8; ++k) r.push_back(uint8_t(v >> (8 * k)));
            }
        }
        // A partial last byte is moved to its top bits: a 10-pixel 1-bit row leaves 2 bits,
        // shifted left by 6.
        if (filled) r.push_back(uint8_t(acc << (8 - filled)));
        while (r.size() % 4) r.push_back(0);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

std::vector<uint32_t> Palette16() {
    std::vector<uint32_t> p;
    // Entry i has red i * 16, green 255 - i * 16 and blue i * 3, so entry 0 is pure green and
    // entry 1 is 0x10EF03.
    for (uint32_t i = 0; i < 16; ++i) p.push_back((i * 16) << 16 | (255 - i * 16) << 8 | (i * 3));
    return p;
}

uint32_t Argb(const TBgra8& p) { return uint32_t(p.a) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b; }

struct Variant {
    const char* name;
    BmpLayout layout;
    const char* format;
    std::vector<std::vector<uint32_t>> want;  // top-down, 0xAARRGGBB
};

std::vector<Variant> Variants() {
    std::vector<Variant> v;
    const auto pal = Palette16();
    auto from_pal = [&](std::vector<std::vector<uint32_t>> idx) {
        for (auto& row : idx)
            for (auto& i : row) i = i < pal.size() ? 0xFF000000 | pal[i] : 0xFF000000;
        return idx;
    };

    {
        std::vector<std::vector<uint32_t>> px = {{0x112233, 0x445566, 0x778899}, {0xAABBCC, 0xDDEEFF, 0x010203}};
        std::vector<std::vector<uint32_t>> want = px;
        for (auto& r : want)
            for (auto& p : r) p |= 0xFF000000;
        // No alpha is stored at 24 bits, so every expected pixel is opaque.
        v.push_back({"24-bit bottom-up", {3, 2, 24, 0, 40, {}, 0, {}, PackRows(px, 24)}, "R8G8B8", want});
    }
    {
        std::vector<std::vector<uint32_t>> px = {{0x80FF0000, 0x00000000, 0xFF00FF00}, {0x10203040, 0xFFFFFFFF, 0x7F7F7F7F}};
        // A negative height marks top-down rows, matching PackRows with top_down set; the alpha
        // bytes are expected as stored.
        v.push_back({"32-bit top-down", {3, -2, 32, 0, 40, {}, 0, {}, PackRows(px, 32, true)}, "A8R8G8B8", px});
    }
    {
        std::vector<std::vector<uint32_t>> px = {{0x00FF0000, 0x00000010}};
        // Every alpha byte here is zero and the pixels read as opaque, whereas the previous case,
        // with mixed alpha bytes, keeps them.
        v.push_back({"32-bit with the alpha byte unused", {2, 1, 32, 0, 40, {}, 0, {}, PackRows(px, 32)}, "A8R8G8B8",
                     {{0xFFFF0000, 0xFF000010}}});
    }
    {
        std::vector<std::vector<uint32_t>> idx = {{1, 0, 1, 1, 0, 0, 1, 0, 1, 1}, {0, 0, 0, 1, 1, 1, 0, 1, 0, 0}};
        // Ten 1-bit pixels fill two bytes, padded to four per row, with a two-entry black and
        // white palette.
        BmpLayout s{10, 2, 1, 0, 40, {0x000000, 0xFFFFFF}, 0, {}, PackRows(idx, 1)};
        std::vector<std::vector<uint32_t>> want = idx;
        for (auto& r : want)
            for (auto& p : r) p = p ? 0xFFFFFFFF : 0xFF000000;
        v.push_back({"1-bit", s, "R8G8B8", want});
    }
    {
        std::vector<std::vector<uint32_t>> idx = {{0, 15, 3, 7, 9}, {1, 2, 4, 8, 14}};
        v.push_back({"4-bit", {5, 2, 4, 0, 40, pal, 0, {}, PackRows(idx, 4)}, "R8G8B8", from_pal(idx)});
    }
    {
        // Three palette entries; index 9 has none and reads as black.
        std::vector<std::vector<uint32_t>> idx = {{0, 1, 2, 9}};
        std::vector<uint32_t> short_pal(pal.begin(), pal.begin() + 3);
        // The expected table uses 99 rather than 9 because from_pal sees all 16 entries, where 9
        // has a colour. 99 lies past them and gives black, as the file's missing entry should.
        v.push_back({"8-bit with a short palette", {4, 1, 8, 0, 40, short_pal, 0, {}, PackRows(idx, 8)}, "R8G8B8",
                     from_pal({{0, 1, 2, 99}})});
    }
    {
        std::vector<std::vector<uint32_t>> idx = {{2, 0}, {1, 2}};
        // A 12-byte header whose index 2 reads as 0xFF0000, red.
        BmpLayout s{2, 2, 8, 0, 12, {0x0000FF, 0x00FF00, 0xFF0000}, 0, {}, PackRows(idx, 8)};
        v.push_back({"core header", s, "R8G8B8", {{0xFFFF0000, 0xFF0000FF}, {0xFF00FF00, 0xFFFF0000}}});
    }
    {
        std::vector<std::vector<uint32_t>> px = {{0x7C00, 0x03E0, 0x001F, 0x8000}};
        // Five bits per channel from red down, with the top bit ignored, so 0x8000 reads as opaque
        // black.
        v.push_back({"16-bit 5-5-5", {4, 1, 16, 0, 40, {}, 0, {}, PackRows(px, 16)}, "B5G5R5X1",
                     {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000}}});
    }
    {
        std::vector<std::vector<uint32_t>> px = {{0xF800, 0x07E0, 0x001F}};
        // Compression 3 takes the masks from the file, and these match the B5G6R5 format.
        v.push_back({"16-bit 5-6-5 bit fields", {3, 1, 16, 3, 40, {}, 0, {0xF800, 0x07E0, 0x001F}, PackRows(px, 16)},
                     "B5G6R5", {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}}});
    }
    {
        // Channels in R G B A order from the top byte down, in a 124-byte header.
        std::vector<std::vector<uint32_t>> px = {{0x11223380, 0xFF0000FF}};
        // With masks R 0xFF000000, G 0xFF0000, B 0xFF00 and A 0xFF, the stored 0x11223380 reads as
        // alpha 0x80, red 0x11, green 0x22 and blue 0x33.
        v.push_back({"32-bit bit fields in another order",
                     {2, 1, 32, 3, 124, {}, 0, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, PackRows(px, 32)}, "A8R8G8B8",
                     {{0x80112233, 0xFFFF0000}}});
    }
    {
        // RLE8: a run, an absolute run that passes the right edge, end of line; a delta,
        // a run, end of bitmap.
        Bytes rle = {3, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 0, 2, 7, 0, 1};
        // Trace from the bottom row: 3, 5 gives 5 5 5. The absolute run 1 2 3 with its pad byte
        // fills x 3 and 4, and its 3 falls past the edge. 0, 0 ends the line, the delta 0, 2, 1, 0
        // moves right 1 on the top row, and 2, 7 paints x 1 and 2. Pixels never reached read as
        // index 0.
        BmpLayout s{5, 2, 8, 1, 40, pal, 0, {}, rle};
        v.push_back({"RLE8", s, "R8G8B8", from_pal({{0, 7, 7, 0, 0}, {5, 5, 5, 1, 2}})});
    }
    {
        // RLE4: alternating run, odd absolute run, end of line; full run, end of line;
        // delta, run of two, end of bitmap.
        Bytes rle = {4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 8, 0x77, 0, 0, 0, 2, 2, 0, 2, 0x9A, 0, 1};
        // On the bottom row, 4, 0x12 alternates nibbles as 1 2 1 2, the absolute run 3 4 5 takes
        // two bytes, and x 7 stays 0. The middle row is eight 7s. On the top row the delta moves
        // right 2 before 2, 0x9A gives 9 10.
        BmpLayout s{8, 3, 4, 2, 40, pal, 0, {}, rle};
        v.push_back({"RLE4", s, "R8G8B8",
                     from_pal({{0, 0, 9, 10, 0, 0, 0, 0}, {7, 7, 7, 7, 7, 7, 7, 7}, {1, 2, 1, 2, 3, 4, 5, 0}})});
    }
    return v;
}

TEST(BmpReader, ReadsEveryVariant) {
    for (const auto& c : Variants()) {
        SCOPED_TRACE(c.name);
        auto b = ReadBmp(MakeBmp(c.layout));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Format().Name(), c.format);
        ASSERT_EQ(b->Height(), int(c.want.size()));
        ASSERT_EQ(b->Width(), int(c.want[0].size()));
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x)
                EXPECT_EQ(Argb(b->PixelAt(x, y)), c.want[size_t(y)][size_t(x)]) << x << "," << y;
    }
}

// A level read straight from the file is the average of each square of the whole picture,
// for every layout (16-bit pictures averaged as "R8G8B8"), with partial squares at the
// edges, rows stored either way and run-length data.
TEST(BmpReader, ReducedLevelsAverageTheirSquares) {
    std::vector<Variant> variants = Variants();
    {
        // 37 x 23 leaves partial squares at the right and bottom edges at levels 1 to 3. These
        // cases carry no expected table because they are only compared with averages.
        std::vector<std::vector<uint32_t>> px(23, std::vector<uint32_t>(37));
        std::vector<std::vector<uint32_t>> idx(23, std::vector<uint32_t>(37));
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                px[size_t(y)][size_t(x)] = uint32_t((x * 29 + y * 53) * 7 % 256) << 16 | uint32_t(x * 11 % 256) << 8 | uint32_t(y * 13);
                // Each group of three columns shares one index, so the RLE8 runs of three below
                // reproduce this table.
                idx[size_t(y)][size_t(x)] = uint32_t((x / 3 + y) % 16);
            }
        variants.push_back({"37 x 23, 24-bit", {37, 23, 24, 0, 40, {}, 0, {}, PackRows(px, 24)}, "R8G8B8", {}});
        variants.push_back({"37 x 23, 32-bit top-down", {37, -23, 32, 0, 40, {}, 0, {}, PackRows(px, 32, true)}, "A8R8G8B8", {}});
        // RLE8 rows of runs of three.
        Bytes rle;
        // Rows are written from the bottom, as the refused "RLE top-down" case below requires; the
        // last run of each row is 37 - 36 = 1 pixel.
        for (int y = 22; y >= 0; --y) {
            for (int x = 0; x < 37; x += 3) rle.insert(rle.end(), {uint8_t(std::min(3, 37 - x)), uint8_t(idx[size_t(y)][size_t(x)])});
            rle.insert(rle.end(), {0, 0});
        }
        rle.insert(rle.end(), {0, 1});
        variants.push_back({"37 x 23, RLE8", {37, 23, 8, 1, 40, Palette16(), 0, {}, rle}, "R8G8B8", {}});
    }
    for (const auto& c : variants) {
        const Bytes file = MakeBmp(c.layout);
        TRef<TDirectBitmap> full = ReadBmp(file);
        ASSERT_NE(full, nullptr) << c.name;
        if (full->Format().BytesPerPixel() == 2) full = ConvertBitmap(*full, PfR8G8B8());
        for (int level = 1; level <= 3; ++level) {
            SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
            TBmpLevel read;
            // read must report the level asked for and the full picture's width and height, not
            // the reduced ones.
            auto reduced = ReadBmpLevel(file, level, {}, kMaxImagePixels, &read);
            ASSERT_NE(reduced, nullptr);
            EXPECT_EQ(read.level, level);
            EXPECT_EQ(read.width, full->Width());
            EXPECT_EQ(read.height, full->Height());
            EXPECT_EQ(reduced->Format().Name(), full->Format().Name());
            // Every pixel must match the block average exactly, with no rounding slack.
            EXPECT_EQ(kvtest::DifferentPixels(*reduced, *kvtest::BlockAverage(*full, level)), 0);
        }
    }
}

// A picture above the opening limit is opened at the first level within it and never held
// whole; the file is not kept, so finer levels are refused, and the budget's limit on the
// decoded size is the reduced level's.
TEST(BmpReader, LargePicturesAreOpenedReduced) {
    constexpr int kSide = 4100;  // 16.8 M pixels: level 1 is 2050 x 2050
    ASSERT_GT(int64_t(kSide) * kSide, kOpeningPixels);
    Bytes rle;
    for (int y = kSide - 1; y >= 0; --y) {
        // Runs of 200 end with one of 100. The index changes every 512 rows counted from the top,
        // since y is the top-down row even though rows are written from the bottom.
        for (int x = 0; x < kSide; x += 200) rle.insert(rle.end(), {uint8_t(std::min(200, kSide - x)), uint8_t(y / 512 % 16)});
        rle.insert(rle.end(), {0, 0});
    }
    rle.insert(rle.end(), {0, 1});
    const Bytes file = MakeBmp({kSide, kSide, 8, 1, 40, Palette16(), 0, {}, rle});
    TRef<TImage> image = LoadImage(kvtest::Share(file), "big.bmp");
    ASSERT_NE(image, nullptr);
    TBitmapStore* store = image->Store();
    EXPECT_EQ(store->Width(), kSide);
    // Level 1 is 2050 x 2050, about 4.2 M pixels, and is the level opened.
    EXPECT_EQ(store->OpenedLevel(), 1);
    // The file is not kept, so level 0 cannot be decoded again and is refused below with
    // EImageTooLarge.
    EXPECT_FALSE(store->Reproducible());
    auto level1 = store->GetMipLevel(1);
    ASSERT_EQ(level1->Width(), kSide / 2);
    const auto pal = Palette16();
    // Level row y covers rows 2y and 2y + 1, which lie in one 512-row band because 512 is even.
    // Rows 255 and 256 fall on either side of the first band edge.
    for (int y : {0, 255, 256, 1000, kSide / 2 - 1}) EXPECT_EQ(Argb(level1->PixelAt(7, y)), 0xFF000000 | pal[size_t(y * 2 / 512 % 16)]) << y;
    // Coarser levels are still made from the opened level 1.
    EXPECT_EQ(store->GetMipLevel(3)->Width(), MipLevelSize(kSide, 3));
    EXPECT_THROW(store->GetMipLevel(0), EImageTooLarge);

    // The last field caps the decoded size one pixel below level 1's 2050 x 2050, so the loader
    // fails and says the picture is too large.
    TImageLoadParams params{"big.bmp", {}, {}, int64_t(kSide / 2) * (kSide / 2) - 1};
    std::string error;
    EXPECT_EQ(TImageLoaderRegistry::Default().Load(kvtest::Share(file), params, &error), nullptr);
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

// Data without the BMP signature yields null rather than an exception, leaving it to other
// readers.
TEST(BmpReader, NotABmpIsLeftToOthers) {
    EXPECT_EQ(ReadBmp(Bytes{'G', 'I', 'F', '8'}), nullptr);
    EXPECT_EQ(ReadBmp(Bytes{}), nullptr);
}

TEST(BmpReader, HostileHeadersFailCleanly) {
    const Bytes row(16, 0);
    // Palettes are added for depths up to 8, so each case fails on the field it names.
    auto layout = [&](int32_t w, int32_t h, uint16_t bits, uint32_t comp = 0, Bytes px = {}) {
        BmpLayout s;
        s.width = w;
        s.height = h;
        s.bits = bits;
        s.compression = comp;
        s.pixels = px;
        if (bits <= 8) s.palette = Palette16();
        return s;
    };
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"65535 x 65535 without data", MakeBmp(layout(65535, 65535, 24))},
        {"too many pixels", MakeBmp(layout(30000, 30000, 32))},
        {"stride past 32 bits", MakeBmp(layout(INT32_MAX, 1, 32))},
        {"height -2^31", MakeBmp(layout(4, INT32_MIN, 24, 0, row))},
        {"zero width", MakeBmp(layout(0, 4, 24, 0, row))},
        {"negative width", MakeBmp(layout(-4, 4, 24, 0, row))},
        {"large and no data", MakeBmp(layout(8000, -8000, 32))},
        {"rows cut short", MakeBmp(layout(4, 4, 24, 0, row))},
        {"7 bits", MakeBmp(layout(4, 1, 7, 0, row))},
        {"RLE8 with 4 bits", MakeBmp(layout(4, 1, 4, 1, row))},
        {"RLE top-down", MakeBmp(layout(4, -1, 8, 1, row))},
        {"JPEG inside", MakeBmp(layout(4, 1, 24, 4, row))},
        {"16-bit odd masks", [] {
             // Four-bit masks for 16-bit pixels are refused.
             BmpLayout s{2, 1, 16, 3, 40, {}, 0, {0xF000, 0x0F00, 0x00F0}, Bytes(4, 0)};
             return MakeBmp(s);
         }()},
        {"mask with holes", [] {
             // The red mask's set bits are not contiguous.
             BmpLayout s{1, 1, 32, 3, 40, {}, 0, {0xF0F000, 0xFF00, 0xFF}, Bytes(4, 0)};
             return MakeBmp(s);
         }()},
        {"palette cut short", [&] {
             Bytes f = MakeBmp(layout(4, 1, 8, 0, row));
             // Keeps the 14-byte file header, the 40-byte info header and 10 of the 64 palette
             // bytes that 16 entries of 4 bytes need.
             f.resize(14 + 40 + 10);
             return f;
         }()},
        {"pixel offset past the end", [&] {
             BmpLayout s = layout(4, 1, 24, 0, row);
             s.bits_offset = 1 << 30;
             return MakeBmp(s);
         }()},
        {"header size absurd", [&] {
             BmpLayout s = layout(4, 1, 24, 0, row);
             s.header_size = 5000;
             return MakeBmp(s);
         }()},
        {"only the file header", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each file must throw from ReadBmp, and through LoadImage give null with an error text.
        EXPECT_THROW(ReadBmp(c.file), EInvalidImage);
        std::string error;
        EXPECT_EQ(LoadImage(kvtest::Share(c.file), "hostile.bmp", {}, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

TEST(BmpReader, RunLengthDataStaysInsideTheBitmap) {
    // Deltas far past the edges, runs longer than rows, absolute runs cut by the file end.
    Bytes rle = {255, 9, 0, 2, 255, 0, 255, 9, 0, 2, 0, 255, 255, 1, 0, 0, 200, 3, 0, 0, 0, 2, 3, 0, 0, 250, 1, 2};
    // The same bytes are read as RLE8 and RLE4. In RLE4 the byte 9 alternates indices 0 and 9, so
    // odd columns such as 1 and 5 hold 9 in both readings.
    for (uint32_t comp : {1u, 2u}) {
        BmpLayout s{6, 3, uint16_t(comp == 1 ? 8 : 4), comp, 40, Palette16(), 0, {}, rle};
        auto b = ReadBmp(MakeBmp(s));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Width(), 6);
        // The first run is longer than its row and stops at the edge.
        EXPECT_EQ(Argb(b->PixelAt(1, 2)), 0xFF000000 | Palette16()[9]);
        EXPECT_EQ(Argb(b->PixelAt(5, 2)), 0xFF000000 | Palette16()[9]);
    }
}

TEST(BmpWriter, RoundTrips) {
    for (auto* f : {&PfR8G8B8(), &PfA8R8G8B8()}) {
        // The pattern carries alpha only for the format that has it; the read-back format must be
        // the very same format object.
        auto src = kvtest::MakePattern(7, 5, *f, f->HasAlpha());
        auto back = ReadBmp(EncodeBmp(*src));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(&back->Format(), f);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_EQ(Argb(back->PixelAt(x, y)), Argb(src->PixelAt(x, y)));
    }
}

}  // namespace
}  // namespace kv
