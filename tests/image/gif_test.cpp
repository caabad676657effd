#include "image/gif_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "image_fixtures.h"

namespace kv {
namespace {

using kvtest::Bytes;
using kvtest::GifFrameLayout;
using kvtest::GifLayout;
using kvtest::Frame;
using kvtest::Gif;

GifFrameLayout Interlaced(GifFrameLayout f) {
    f.interlaced = true;
    return f;
}
GifFrameLayout WithTransparent(GifFrameLayout f, int index) {
    f.transparent = index;
    return f;
}

uint32_t Argb(const TBgra8& p) { return uint32_t(p.a) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b; }

const std::vector<uint32_t> kFour = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

std::vector<uint8_t> Indices(int w, int h, int colours, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(w) * size_t(h));
    // Runs and noise, so the encoder makes long strings and fills its table.
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t((rng() % 4 == 0) ? rng() % unsigned(colours) : (i / 7) % unsigned(colours));
    return v;
}

void ExpectFrame(const TBitmap& b, const GifFrameLayout& f, const std::vector<uint32_t>& pal, int ox = 0, int oy = 0) {
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const uint8_t i = f.indices[size_t(y * f.width + x)];
            const uint32_t want = int(i) == f.transparent ? 0 : 0xFF000000 | pal[i];
            ASSERT_EQ(Argb(b.PixelAt(ox + f.left + x, oy + f.top + y)), want) << x << "," << y;
        }
}

TEST(Gif, DecodesFramesExactly) {
    std::vector<uint32_t> pal256;
    for (uint32_t i = 0; i < 256; ++i) pal256.push_back(i << 16 | (255 - i) << 8 | (i * 7 & 255));
    struct Case {
        const char* name;
        GifFrameLayout frame;
        std::vector<uint32_t> palette;
    } cases[] = {
        {"small", Frame(0, 0, 5, 3, Indices(5, 3, 4, 1)), kFour},
        {"full table, 256 colours", Frame(0, 0, 120, 90, Indices(120, 90, 256, 2)), pal256},
        {"interlaced", Interlaced(Frame(0, 0, 7, 11, Indices(7, 11, 4, 3))), kFour},
        {"transparent index", WithTransparent(Frame(0, 0, 6, 6, Indices(6, 6, 4, 4)), 2), kFour},
        {"one colour", Frame(0, 0, 300, 200, std::vector<uint8_t>(60000, 1)), kFour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GifLayout s = Gif(c.frame.width, c.frame.height, c.palette, {c.frame});
        auto store = ReadGifFirstFrame(kvtest::MakeGif(s));
        ASSERT_NE(store, nullptr);
        auto b = store->GetMipLevel(0);
        EXPECT_EQ(b->Format().Name(), "A8R8G8B8");
        ExpectFrame(*b, c.frame, c.palette);
    }
}

GifLayout Animation() {
    auto timed = [](GifFrameLayout f, int disposal, int delay_cs) {
        f.disposal = disposal;
        f.delay_cs = delay_cs;
        return f;
    };
    return Gif(4, 4, kFour,
               {
                   timed(Frame(0, 0, 4, 4, std::vector<uint8_t>(16, 0)), 1, 10),  // red, kept
                   timed(Frame(1, 1, 2, 2, std::vector<uint8_t>(4, 2)), 2, 20),   // blue square, then cleared
                   timed(Frame(0, 0, 1, 1, {1}), 3, 30),                          // green dot, then taken back
                   timed(Frame(3, 3, 1, 1, {3}), 0, 40),                          // white dot
               },
               3);
}

TEST(Gif, AtlasComposesFramesWithTheirDisposal) {
    const Bytes file = kvtest::MakeGif(Animation());
    auto atlas = ReadGifAtlas(file);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->FrameCount(), 4);
    EXPECT_EQ(atlas->Columns(), 2);
    EXPECT_EQ(atlas->Rows(), 2);
    EXPECT_EQ(atlas->DelaysMs(), (std::vector<int>{100, 200, 300, 400}));
    EXPECT_EQ(atlas->LoopCount(), 3);
    auto b = atlas->GetMipLevel(0);
    ASSERT_EQ(b->Width(), 8);
    ASSERT_EQ(b->Height(), 8);
    const uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, T = 0;
    struct Probe {
        int cell, x, y;
        uint32_t want;
    } probes[] = {
        {0, 0, 0, R}, {0, 2, 2, R},                                // frame 0
        {1, 0, 0, R}, {1, 1, 1, B}, {1, 2, 2, B}, {1, 3, 3, R},    // blue square on red
        {2, 0, 0, G}, {2, 1, 1, T}, {2, 2, 2, T}, {2, 3, 3, R},    // square cleared, green dot
        {3, 0, 0, R}, {3, 1, 1, T}, {3, 3, 3, W},                  // dot taken back, white dot
    };
    for (const auto& p : probes)
        EXPECT_EQ(Argb(b->PixelAt((p.cell % 2) * 4 + p.x, (p.cell / 2) * 4 + p.y)), p.want)
            << "cell " << p.cell << " at " << p.x << "," << p.y;

    // Through the registry: the name chooses the form.
    auto still = LoadImage(kvtest::Share(file), "anim.gif");
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->Width(), 4);
    auto first = LoadImage(kvtest::Share(file), "anim.gif_first_frame");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Argb(first->GetMipLevel(0)->PixelAt(1, 1)), R);
    auto grid = LoadImage(kvtest::Share(file), "Anim.GIF|FramesAtlas");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Width(), 8);
}

// One raw sub-block of codes for a 4 x 4 frame.
GifLayout RawFrame(Bytes codes, int min_code_size, std::vector<uint32_t> palette = kFour) {
    GifFrameLayout f = Frame(0, 0, 4, 4, {});
    f.raw_codes = std::move(codes);
    f.min_code_size = min_code_size;
    return Gif(4, 4, std::move(palette), {f});
}

TEST(Gif, DamagedCodeStreamsKeepWhatTheyReached) {
    kvtest::BitPacker exact;  // clear, then three 1s at 4 bits: exactly two bytes
    for (unsigned c : {8u, 1u, 1u, 1u}) exact.Put(c, 4);
    exact.Flush();
    kvtest::BitPacker undefined;  // clear, 1, then 7 which nobody defined
    for (unsigned c : {4u, 1u, 7u}) undefined.Put(c, 3);
    undefined.Flush();
    kvtest::BitPacker clears;  // a stream that starts over and over again
    for (int i = 0; i < 8000; ++i) clears.Put(4, 3);
    clears.Flush();
    struct Case {
        const char* name;
        GifLayout layout;
        int pixels;  // decoded before the damage
        const char* warning;
    } cases[] = {
        {"codes run out", RawFrame(exact.out, 3), 3, "GIFWarning: OutOfData! "},
        {"bits run out in a code", RawFrame({0x0C}, 2), 1, "GIFWarning: DecodeTooFewBits! "},
        {"code names no entry", RawFrame(undefined.out, 2), 1, "GIF Warning: DecodeCircular! "},
        {"nothing but clear codes", RawFrame(clears.out, 2), 0, "GIFWarning: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::LogCapture log;
        auto store = ReadGifFirstFrame(kvtest::MakeGif(c.layout));
        ASSERT_NE(store, nullptr);
        auto b = store->GetMipLevel(0);
        for (int i = 0; i < 16; ++i) {
            const uint32_t want = i < c.pixels ? 0xFF00FF00 : 0;  // index 1 is green; the rest untouched
            EXPECT_EQ(Argb(b->PixelAt(i % 4, i / 4)), want) << i;
        }
        EXPECT_TRUE(log.Contains(c.warning));
    }
}

TEST(Gif, ShortPalettesAndStrayFrames) {
    // Two palette entries, indices up to 3: the missing ones leave the pixel alone.
    GifFrameLayout f = Frame(0, 0, 4, 1, {0, 1, 2, 3});
    f.min_code_size = 2;
    auto b = ReadGifFirstFrame(kvtest::MakeGif(Gif(4, 1, {0xFF0000, 0x00FF00}, {f})))->GetMipLevel(0);
    EXPECT_EQ(Argb(b->PixelAt(1, 0)), 0xFF00FF00u);
    EXPECT_EQ(Argb(b->PixelAt(3, 0)), 0u);

    // A frame far larger than the screen, with almost no data, and one beside it.
    GifFrameLayout huge = Frame(0, 0, 65535, 65535, {});
    huge.raw_codes = {0x0C};
    huge.min_code_size = 2;
    GifFrameLayout beside = Frame(500, 500, 2, 2, {1, 1, 1, 1});
    auto s = ReadGifAtlas(kvtest::MakeGif(Gif(10, 10, kFour, {huge, beside})));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->FrameCount(), 2);

    // A screen of size 0 takes the first frame's extent.
    GifFrameLayout small = Frame(2, 1, 3, 2, std::vector<uint8_t>(6, 2));
    auto z = ReadGifFirstFrame(kvtest::MakeGif(Gif(0, 0, kFour, {small})));
    EXPECT_EQ(z->Width(), 5);
    EXPECT_EQ(z->Height(), 3);
}

// The first frame read at a reduced level is the average of each square of the composed
// screen (transparent where the frame does not reach), without the screen ever existing
// whole; an interlaced first frame is read at level 0.
TEST(Gif, ReducedFirstFrameAveragesItsSquares) {
    GifFrameLayout framed = WithTransparent(Frame(3, 2, 30, 18, Indices(30, 18, 4, 11)), 1);
    const Bytes file = kvtest::MakeGif(Gif(37, 23, kFour, {framed}));
    auto full = ReadGifFirstFrame(file)->GetMipLevel(0);
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        TGifLevel read;
        auto reduced = ReadGifFirstFrameLevel(file, level, {}, kMaxImagePixels, &read);
        ASSERT_NE(reduced, nullptr);
        EXPECT_EQ(read.level, level);
        EXPECT_EQ(read.width, 37);
        EXPECT_EQ(kvtest::DifferentPixels(*reduced, *kvtest::BlockAverage(*full, level)), 0);
    }
    TGifLevel read;
    auto interlaced = ReadGifFirstFrameLevel(kvtest::MakeGif(Gif(37, 23, kFour, {Interlaced(framed)})), 2, {},
                                             kMaxImagePixels, &read);
    EXPECT_EQ(read.level, 0);
    EXPECT_EQ(interlaced->Width(), 37);

    // A large screen with a small frame: opened at level 1 and kept as its file, so level 0
    // is read again when asked for.
    constexpr int kSide = 4100;
    const Bytes large = kvtest::MakeGif(Gif(kSide, kSide, kFour, {Frame(2000, 1001, 64, 64, Indices(64, 64, 4, 5))}));
    TRef<TImage> image = LoadImage(kvtest::Share(large), "large.gif");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), kSide);
    EXPECT_EQ(image->Store()->OpenedLevel(), 1);
    EXPECT_TRUE(image->Store()->Reproducible());
    EXPECT_FALSE(image->Store()->HasLevel(0));
    auto level1 = image->GetMipLevel(1);
    EXPECT_EQ(Argb(level1->PixelAt(0, 0)), 0u);
    EXPECT_EQ(level1->PixelAt(1016, 516).a, 255);
    auto level0 = image->GetMipLevel(0);
    // Compared around the frame (the rest is transparent in both).
    auto around0 = MakeRef<TCropBitmap>(level0.get(), 1984, 992, 96, 96);
    auto around1 = MakeRef<TCropBitmap>(level1.get(), 992, 496, 48, 48);
    EXPECT_EQ(kvtest::DifferentPixels(*around1, *kvtest::BlockAverage(*around0, 1)), 0);
}

TEST(Gif, HostileFilesFailCleanly) {
    GifFrameLayout dot = Frame(0, 0, 1, 1, {1});
    GifLayout many = Gif(4000, 4000, kFour, std::vector<GifFrameLayout>(20, dot));
    GifLayout clear12 = RawFrame({0, 0}, 12);
    struct Case {
        const char* name;
        Bytes file;
        bool atlas;
        const char* error_start;
    } cases[] = {
        {"clear code past 4095", kvtest::MakeGif(clear12), false, "ClearCode too large"},
        {"65535 x 65535 screen", kvtest::MakeGif(Gif(65535, 65535, kFour, {dot})), false, "Picture too large"},
        {"frames x size over the limit", kvtest::MakeGif(many), true, "GIF: too many frames"},
        {"no frame", kvtest::MakeGif(Gif(4, 4, kFour, {})), false, "GIF: no picture"},
        {"cut in the palette", Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x81, 0, 0, 1, 2}, false,
         "GIF: file is truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(LoadImage(kvtest::Share(c.file), c.atlas ? "x.gif|framesatlas" : "x.gif", {}, &error), nullptr);
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
    }
    EXPECT_EQ(ReadGifFirstFrame(Bytes{'G', 'I', 'F', '8', '8', 'a'}), nullptr);
    // Frames cut off at the end of the file still show what they hold.
    GifFrameLayout cut = Frame(0, 0, 8, 8, Indices(8, 8, 4, 9));
    cut.truncate_data = 5;
    EXPECT_NE(ReadGifFirstFrame(kvtest::MakeGif(Gif(8, 8, kFour, {cut}))), nullptr);
}

}  // namespace
}  // namespace kv
