/*
 * Checks the PNG reader and writer against files that WritePng builds in memory through libpng:
 * pixel formats and ARGB values for palette, 1-bit, 16-bit, interlaced and RGBA layouts; reduced
 * levels as rounded block averages; the opening level; straight alpha through EncodePng; format
 * chosen by content rather than by file name; and damaged or oversized files refused with errors
 * starting "PNG: ", including a bound on peak memory.
 */
#include "image/png_codec.h"

#include <algorithm>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "image/bmp_codec.h"
#include "image_fixtures.h"

namespace kv {
namespace {

using kvtest::Bytes;

// rows must hold height rows of equal length; palette and trns are written only when non-empty.
struct PngLayout {
    int width, height, color_type, depth;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<uint8_t> trns;  // palette alphas
    Bytes rows;                 // packed rows as libpng takes them
};

// libpng write callback that appends each block to the Bytes handed over as the I/O pointer.
void WriteToVector(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

Bytes WritePng(const PngLayout& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, WriteToVector, nullptr);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.color_type,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), int(s.trns.size()), nullptr);
    png_write_info(png, info);
    // The row stride is derived from the total length; the 1-bit grey case of 9 pixels packs into
    // 2 bytes per row, so 2 bytes / 1 row gives 2.
    const size_t stride = s.rows.size() / size_t(s.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < s.height; ++y) rows.push_back(const_cast<png_bytep>(s.rows.data() + stride * size_t(y)));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Packs a pixel as 0xAARRGGBB so it compares directly with the expected lists.
uint32_t Argb(const TBgra8& p) { return uint32_t(p.a) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b; }

// In the palette case tRNS has two entries, so the third colour has no alpha and is opaque; the
// 1-bit row 0xA0 0x80 reads as bits 1010 0000 1, white and black in turn; the 16-bit case keeps
// white under alpha 0 as 0x00FFFFFF, so colour is not premultiplied.
TEST(Png, ReadsEveryLayout) {
    struct Case {
        const char* name;
        PngLayout layout;
        const char* format;
        std::vector<uint32_t> want;  // row-major ARGB
    } cases[] = {
        {"palette with transparency",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {128, 255}, {0, 1, 2}},
         "A8R8G8B8",
         {0x80FF0000, 0xFF00FF00, 0xFF0000FF}},
        {"1-bit grey", {9, 1, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {0xA0, 0x80}}, "R8G8B8",
         {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF}},
        {"16-bit grey with alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, {}, {}, {0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
         "A8R8G8B8", {0xFF808080, 0x00FFFFFF}},
        {"interlaced colour", {2, 2, PNG_COLOR_TYPE_RGB, 8, true, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
         "R8G8B8", {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C}},
        {"colour with alpha", {1, 2, PNG_COLOR_TYPE_RGBA, 8, false, {}, {}, {10, 20, 30, 40, 50, 60, 70, 80}}, "A8R8G8B8",
         {0x280A141E, 0x5032 << 16 | 0x3C46}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = ReadPng(WritePng(c.layout));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Format().Name(), c.format);
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(Argb(b->PixelAt(int(i) % c.layout.width, int(i) / c.layout.width)), c.want[i]) << i;
    }
}

// A level read from the file is the rounded average of each 2^level square of the full
// picture (the partial squares at the right and bottom edges average what they hold), for
// colour and alpha alike; interlaced files are read whole.
TEST(Png, ReducedLevelsAverageTheirSquares) {
    // 37 x 23 is odd in both directions, so every level has partial squares at the right and
    // bottom; at level 6 one 64-pixel square covers the whole picture.
    for (const int channels : {3, 4}) {
        PngLayout layout{37, 23, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}};
        for (int y = 0; y < layout.height; ++y)
            for (int x = 0; x < layout.width; ++x)
                for (int c = 0; c < channels; ++c) layout.rows.push_back(uint8_t((x * 29 + y * 53 + c * 71) * 7 % 256));
        const Bytes file = WritePng(layout);
        auto full = ReadPng(file);
        ASSERT_NE(full, nullptr);
        for (int level = 1; level <= 6; ++level) {
            SCOPED_TRACE("channels " + std::to_string(channels) + ", level " + std::to_string(level));
            int got_level = -1;
            auto reduced = ReadPngLevel(file, level, {}, &got_level);
            ASSERT_NE(reduced, nullptr);
            EXPECT_EQ(got_level, level);
            EXPECT_EQ(reduced->Format().Name(), full->Format().Name());
            ASSERT_EQ(reduced->Width(), MipLevelSize(layout.width, level));
            ASSERT_EQ(reduced->Height(), MipLevelSize(layout.height, level));
            const int block = 1 << level;
            int wrong = 0;
            for (int oy = 0; oy < reduced->Height(); ++oy)
                for (int ox = 0; ox < reduced->Width(); ++ox)
                    for (int c = 0; c < channels; ++c) {
                        // n counts only pixels inside the picture, and (sum + n / 2) / n rounds
                        // halves up; at level 1 the last column holds only x = 36, so n = 2 rather
                        // than 4.
                        int sum = 0, n = 0;
                        for (int y = oy * block; y < std::min(layout.height, (oy + 1) * block); ++y)
                            for (int x = ox * block; x < std::min(layout.width, (ox + 1) * block); ++x, ++n)
                                sum += full->Row(y)[x * channels + c];
                        // Both bitmaps share a format (checked above), so channel c sits at the
                        // same byte offset in each.
                        if (reduced->Row(oy)[ox * channels + c] != (sum + n / 2) / n) ++wrong;
                    }
            EXPECT_EQ(wrong, 0);
        }
    }
    PngLayout interlaced{2, 2, PNG_COLOR_TYPE_RGB, 8, true, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    int got_level = -1;
    auto whole = ReadPngLevel(WritePng(interlaced), 1, {}, &got_level);
    ASSERT_NE(whole, nullptr);
    // An interlaced file cannot be reduced while reading, so the whole picture comes back and
    // level 0 is reported.
    EXPECT_EQ(got_level, 0);
    EXPECT_EQ(whole->Width(), 2);
    // The level a picture is opened at keeps it within kOpeningPixels.
    EXPECT_EQ(OpeningLevel(4096, 4096), 0);
    EXPECT_EQ(OpeningLevel(4097, 4096), 1);
    EXPECT_EQ(OpeningLevel(32768, 8192), 2);
    EXPECT_EQ(OpeningLevel(32768, 32768), 3);
}

TEST(Png, WriterKeepsStraightAlpha) {
    auto src = kvtest::MakePattern(9, 7, PfA8R8G8B8(), true);
    auto back = ReadPng(EncodePng(*src));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(Argb(back->PixelAt(x, y)), Argb(src->PixelAt(x, y)));
    // A premultiplied picture is written straight.
    auto premul = ConvertBitmap(*src, PfA8r8g8b8());
    auto back2 = ReadPng(EncodePng(*premul));
    TBgra8 p = back2->PixelAt(3, 2), s = src->PixelAt(3, 2);
    EXPECT_EQ(p.a, s.a);
    // Premultiplying loses precision at low alpha, so the allowed error is 256 / alpha + 1.
    EXPECT_NEAR(p.r, s.r, 256 / std::max<int>(s.a, 1) + 1);
}

TEST(Png, BmpNamedFileHoldingPngLoadsAsPng) {
    auto src = kvtest::MakePattern(5, 4, PfA8R8G8B8(), true);
    std::string error;
    // The name says BMP but the bytes are PNG: the content picks the decoder.
    auto image = LoadImage(kvtest::Share(EncodePng(*src)), "Slides\\Holiday.BMP", {}, &error);
    ASSERT_NE(image, nullptr) << error;
    auto level0 = image->GetMipLevel(0);
    EXPECT_EQ(level0->Format().Name(), "A8R8G8B8");
    EXPECT_EQ(Argb(level0->PixelAt(4, 3)), Argb(src->PixelAt(4, 3)));
    // And a real BMP named .bmp is still a BMP.
    auto bmp = LoadImage(kvtest::Share(EncodeBmp(*src)), "x.bmp");
    ASSERT_NE(bmp, nullptr);
}

// A chunk is a 4-byte big-endian length, the 4-byte type, the data, then a big-endian CRC-32 over
// type and data.
Bytes Chunk(const char* type, const Bytes& data) {
    Bytes c;
    for (int i = 3; i >= 0; --i) c.push_back(uint8_t(data.size() >> (8 * i)));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data.data(), uInt(data.size()));
    for (int i = 3; i >= 0; --i) c.push_back(uint8_t(crc >> (8 * i)));
    return c;
}

TEST(Png, DamagedFilesFailCleanly) {
    const Bytes good = EncodePng(*kvtest::MakePattern(40, 30, PfR8G8B8()));
    auto header_only = [](uint32_t w, uint32_t h) {
        Bytes f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        Bytes ihdr = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24), uint8_t(h >> 16),
                      uint8_t(h >> 8), uint8_t(h), 8, 2, 0, 0, 0};
        Bytes c = Chunk("IHDR", ihdr);
        f.insert(f.end(), c.begin(), c.end());
        return f;
    };
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"65535 x 65535 header", header_only(65535, 65535)},
        {"20000 x 20000 header", header_only(20000, 20000)},
        {"header without data", header_only(16, 16)},
        {"cut in the pixel data", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() - 40))},
        {"cut in the header", Bytes(good.begin(), good.begin() + 20)},
        {"bit flipped in IHDR", [&] {
             Bytes f = good;
             // Byte 20 is the top byte of the height (8 signature, 4 length, 4 type, 4 width), so
             // the stored CRC no longer matches.
             f[20] ^= 0x10;
             return f;
         }()},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        std::string error;
        EXPECT_EQ(LoadImage(kvtest::Share(cs.file), "bad.png", {}, &error), nullptr);
        // rfind at position 0 returns 0 only when the error starts with the prefix.
        EXPECT_EQ(error.rfind("PNG: ", 0), 0u) << error;
    }
    EXPECT_EQ(ReadPng(Bytes{'B', 'M'}), nullptr);
}

// Peak virtual memory of the process, in bytes (each test runs in its own process).
int64_t PeakVirtualBytes() {
    // VmPeak is given in kB, hence the multiplication by 1024; where the file or line is missing
    // the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmPeak:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
    return 0;
}

// A chunk declaring a length of 1.6 GB in a file of a hundred bytes: the reader refuses it
// without setting that much memory aside (the buffer is allocated before it is read).
TEST(Png, DeclaredChunkLengthsAreCappedBeforeAllocation) {
    Bytes f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const Bytes ihdr = Chunk("IHDR", {0, 0, 0, 12, 0, 0, 0, 10, 8, 2, 0, 0, 0});
    f.insert(f.end(), ihdr.begin(), ihdr.end());
    // The length bytes 0x65 0x00 0x00 0x00 declare 0x65000000 = 1,694,498,816 bytes, yet only a
    // few bytes follow.
    const Bytes huge_text = {0x65, 0x00, 0x00, 0x00, 't', 'E', 'X', 't', 'd', 'a', 't', 'e', 0, '2', '0'};
    f.insert(f.end(), huge_text.begin(), huge_text.end());
    const int64_t before = PeakVirtualBytes();
    std::string error;
    EXPECT_EQ(LoadImage(kvtest::Share(f), "text.png", {}, &error), nullptr);
    EXPECT_EQ(error.rfind("PNG: ", 0), 0u) << error;
    // The peak may grow by less than 256 MiB, far below the declared chunk length.
    EXPECT_LT(PeakVirtualBytes() - before, int64_t(256) << 20);
}

}  // namespace
}  // namespace kv
