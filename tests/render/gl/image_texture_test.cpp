// Textures of pictures on the OpenGL device, headless: drawn through the screen's batcher,
// rebuilt after a device loss, split under the maximum texture size without seams; pooled
// render targets; antialiased quads.

#include <cmath>
#include <functional>

#include "gl_fixture.h"
#include "image/bitmap.h"
#include "image/bitmap_store.h"

namespace kv {
namespace {

using kvtest::ColorDistance;
using kvtest::GLFixture;

class GLTextures : public GLFixture {
protected:
    // A picture with smooth gradients and a fine checker, so that a seam or an offset of
    // one texel shows.
    static TRef<TImage> Picture(int w, int h) {
        auto bitmap = MakeRef<TDirectBitmap>(w, h, PfA8R8G8B8());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bitmap->SetPixel(
                    x, y, {uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t(((x ^ y) & 1) * 200), 255});
        return MakeRef<TImage>(MakeRef<TSysBitmapStore>(bitmap), "picture");
    }

    TPixelBuffer Frame(const std::function<void()>& draw) {
        screen->Clear(0xFF000000);
        draw();
        screen->Flush();
        return Read();
    }
};

TEST_F(GLTextures, PictureDrawnOneToOneAndAgainAfterALoss) {
    TRef<TImage> picture = Picture(100, 60);
    auto tex = MakeRef<TImageTexture>(screen.get(), picture, 0);
    auto draw = [&] {
        screen->DrawTexturedQuad(tex.get(), {0, 0, 100, 60}, {10, 20, 0}, {100, 0, 0}, {0, 60, 0});
    };
    TPixelBuffer first = Frame(draw);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            TBgra8 p = picture->Store()->GetMipLevel(0)->PixelAt(x, y);
            uint32_t want = 0xFF000000u | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
            ASSERT_EQ(first.Argb(10 + x, 20 + y), want) << x << "," << y;
        }
    EXPECT_EQ(first.Argb(9, 20), 0xFF000000u);
    EXPECT_EQ(first.Argb(110, 20), 0xFF000000u);

    r->DeclareDeviceLost();
    screen->EndScene(true);
    EXPECT_FALSE(tex->CurrentDeviceTexture());
    ASSERT_TRUE(screen->BeginScene());
    r = screen->Renderer();
    TPixelBuffer again = Frame(draw);
    EXPECT_EQ(again.data, first.data) << "rebuilt from the picture with identical texels";
}

TEST_F(GLTextures, SplitPicturesShowNoSeams) {
    TearDown();
    Open(512, 320);
    TRef<TImage> picture = Picture(300, 200);
    auto whole = MakeRef<TMultiTexture>(screen.get(), picture, 0, 4096);
    auto tiles = MakeRef<TMultiTexture>(screen.get(), picture, 0, 64);
    ASSERT_EQ(whole->Tiles().size(), 1u);
    EXPECT_EQ(tiles->Tiles().size(), 7u * 5u);  // cores of 64 - 2 x 8 texels
    for (const auto& t : tiles->Tiles()) EXPECT_LE(t.texture->DeviceWidth(), 64);
    struct Case {
        TVec3 origin;
        double scale;
        TRectF src;
    } cases[] = {
        {{0, 0, 0}, 1.0, {0, 0, 300, 200}},       // texel for pixel
        {{3.3, 1.7, 0}, 1.57, {0, 0, 300, 200}},  // magnified, off the pixel grid
        {{20, 10, 0}, 0.61, {0, 0, 300, 200}},    // reduced
        {{5, 5, 0}, 2.5, {40.5, 30, 190, 130}},   // a part across several tiles
    };
    for (const Case& c : cases) {
        auto draw = [&](TMultiTexture* set) {
            TVec3 ax{c.src.Width() * c.scale, 0, 0}, ay{0, c.src.Height() * c.scale, 0};
            return Frame([&] { set->Draw(*screen, c.origin, ax, ay, c.src, 0xFFFFFFFF); });
        };
        TPixelBuffer a = draw(whole.get()), b = draw(tiles.get());
        int worst = 0;
        for (int32_t y = 0; y < a.height; ++y)
            for (int32_t x = 0; x < a.width; ++x)
                worst = std::max(worst, ColorDistance(a.Argb(x, y), b.Argb(x, y)));
        // Only the rounding of texture coordinates may differ.
        EXPECT_LE(worst, 1) << "scale " << c.scale;
        if (c.scale == 1.0) {
            EXPECT_EQ(a.data, b.data);
        }
    }
}

TEST_F(GLTextures, PicturesWiderThanTheDeviceAreSplit) {
    int32_t max = int32_t(engine->GetCaps("maxtexwidth", 0));
    ASSERT_GT(max, 0);
    TRef<TImage> picture = Picture(max + 100, 4);
    TTextureManager manager(screen.get());
    TMultiTexture* set = manager.Get(*picture, 0);
    EXPECT_EQ(manager.Get(*picture, 0), set) << "kept per picture and level";
    ASSERT_EQ(set->Tiles().size(), 2u);
    for (const auto& t : set->Tiles()) {
        EXPECT_LE(t.texture->DeviceWidth(), max);
        EXPECT_TRUE(t.texture->GetDeviceTexture());
    }
    EXPECT_EQ(set->Tiles()[0].core.right, set->Tiles()[1].core.left);
    manager.Release(*picture);
    EXPECT_EQ(manager.Count(), 0u);
}

TEST_F(GLTextures, PooledTargetsAreReusedAndDrawnBack) {
    auto pool = MakeRef<TRenderTargetManager>(true);
    pool->SetSize(kWidth, kHeight);
    T3DTexture* device_texture;
    {
        TRenderTargetLease target = pool->Acquire(screen.get());
        ASSERT_TRUE(target);
        device_texture = target->CurrentDeviceTexture();
        screen->PushRenderTarget(device_texture);
        screen->Clear(0);
        FillQuad(0, 0, 64, 32, 0x80FF0000);  // half-transparent red, blended premultiplied
        screen->PopRenderTarget();
        TPixelBuffer px = Frame([&] {
            screen->DrawTexturedQuad(target.get(), {0, 0, float(kWidth), float(kHeight)}, {0, 0, 0},
                                     {double(kWidth), 0, 0}, {0, double(kHeight), 0});
        });
        // Red at half alpha over black, either way round the blend: 0x80 of red.
        EXPECT_LE(ColorDistance(px.Argb(10, 10), 0xFF800000), 1);
        EXPECT_EQ(px.Argb(100, 100), 0xFF000000u);
    }
    TRenderTargetLease again = pool->Acquire(screen.get());
    EXPECT_EQ(again->CurrentDeviceTexture(), device_texture) << "the same target and device texture";
}

TEST_F(GLTextures, VideoTexturesAreWrittenByTheirOwner) {
    auto plane = MakeRef<TVideoTexture>(screen.get(), kTexLuminance, 20, 10);
    TPixelBuffer* view = plane->Lock();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->width, 20);
    EXPECT_EQ(view->format, TSurfaceFormat::L8);
    EXPECT_FALSE(plane->Lock()) << "one lock at a time";
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) view->Row(y)[x] = uint8_t(10 * x);
    ASSERT_TRUE(plane->Unlock());
    TPixelBuffer px = Frame([&] {
        screen->DrawTexturedQuad(plane.get(), {0, 0, 20, 10}, {0, 0, 0}, {20, 0, 0}, {0, 10, 0});
    });
    EXPECT_EQ(px.Argb(7, 3), 0xFF464646u);  // grey 70
    // After a loss it comes back empty, to be written again; nothing breaks meanwhile.
    r->DeclareDeviceLost();
    screen->EndScene(true);
    EXPECT_FALSE(plane->Unlock());
    ASSERT_TRUE(screen->BeginScene());
    r = screen->Renderer();
    ASSERT_TRUE(plane->Lock());
    EXPECT_TRUE(plane->Unlock());
}

TEST_F(GLTextures, AntialiasedQuadFeathersItsEdges) {
    const uint32_t kWhite = 0xFFFFFFFF;
    TPixelBuffer px = Frame([&] {
        screen->DrawQuadAA(nullptr, 0, kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom, kWhite, nullptr,
                           {20, 20, 0}, {40, 0, 0}, {0, 30, 0});
    });
    EXPECT_EQ(px.Argb(20, 20), kWhite);
    EXPECT_EQ(px.Argb(59, 49), kWhite);
    // One pixel outside: a partial feather; two pixels outside: nothing.
    for (auto [x, y] : {std::pair{19, 35}, {60, 35}, {40, 19}, {40, 50}}) {
        int g = int(px.Argb(x, y) & 255);
        EXPECT_GT(g, 0) << x << "," << y;
        EXPECT_LT(g, 255) << x << "," << y;
    }
    EXPECT_EQ(px.Argb(17, 35), 0xFF000000u);
    EXPECT_EQ(px.Argb(62, 35), 0xFF000000u);

    // A quad collapsed onto a line (a flip at its middle): opposite normals, no corner point
    // one pixel outside both. Nothing may come out of it but the thin line's feather.
    px = Frame([&] {
        screen->DrawQuadAA(nullptr, 0, kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom, kWhite, nullptr,
                           {100, 60, 0}, {40, 0, 0}, {0, 0, 0});
    });
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            if (std::abs(y - 60) > 2 || x < 97 || x > 142) {
                ASSERT_EQ(px.Argb(x, y), 0xFF000000u) << x << "," << y;
            }
        }
}

// Every texel of every level of a device texture, read back.
std::vector<TPixelBuffer> Levels(T3DTexture& t) {
    std::vector<TPixelBuffer> out;
    for (int i = 0; i < t.GetLevelCount(); ++i) {
        TPixelBuffer px;
        EXPECT_TRUE(t.GetSurface(i)->CopyTo(px)) << "level " << i;
        out.push_back(std::move(px));
    }
    return out;
}

TEST_F(GLTextures, TexturesWrittenInSlicesMatchThoseWrittenWhole) {
    // Odd sizes (levels that are not exact halves), a tile cut out of a level, with and
    // without mip-maps; slices from one row to more than the texture.
    TRef<TImage> picture = Picture(101, 67);
    struct Case {
        const char* name;
        TRect part;
        bool mipmaps;
        int64_t budget;
    } cases[] = {
        {"whole, mip-maps, row by row", {}, true, 1},
        {"whole, mip-maps, 1000 texels", {}, true, 1000},
        {"tile, mip-maps, 777 texels", {13, 9, 90, 50}, true, 777},
        {"whole, no mip-maps, 500 texels", {}, false, 500},
        {"whole, mip-maps, all at once", {}, true, 1 << 30},
    };
    for (const Case& c : cases) {
        auto whole = MakeRef<TImageTexture>(screen.get(), picture, 0, c.part);
        auto sliced = MakeRef<TImageTexture>(screen.get(), picture, 0, c.part);
        whole->SetMipmaps(c.mipmaps);
        sliced->SetMipmaps(c.mipmaps);
        ASSERT_TRUE(whole->GetDeviceTexture());
        int steps = 0;
        bool complete = false;
        while (!complete && steps < 100000) {
            int64_t budget = c.budget;
            complete = sliced->UploadSlice(budget);
            ++steps;
            EXPECT_LT(budget, c.budget) << c.name << ": every step writes something";
            if (!complete) { EXPECT_FALSE(sliced->Complete()); }
        }
        ASSERT_TRUE(sliced->Complete()) << c.name;
        T3DTexture* a = whole->GetDeviceTexture();
        T3DTexture* b = sliced->CurrentDeviceTexture();
        ASSERT_EQ(a->GetLevelCount(), b->GetLevelCount()) << c.name;
        if (c.mipmaps) { EXPECT_GT(b->GetLevelCount(), 1) << c.name; }
        // Row by row: as many steps as rows of all levels (with their edge rows).
        if (c.budget == 1) { EXPECT_GT(steps, 67) << c.name; }
        if (c.budget >= (1 << 30)) { EXPECT_EQ(steps, 1) << c.name; }
        std::vector<TPixelBuffer> la = Levels(*a), lb = Levels(*b);
        for (size_t i = 0; i < la.size(); ++i) {
            // What lies beyond the content and its edge is never written: compare the
            // written area only.
            const int32_t w = std::min(std::max(whole->Width() >> i, 1) + 1, la[i].width);
            const int32_t h = std::min(std::max(whole->Height() >> i, 1) + 1, la[i].height);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    ASSERT_EQ(lb[i].Argb(x, y), la[i].Argb(x, y)) << c.name << ", level " << i << " at " << x << "," << y;
        }
    }
}

TEST_F(GLTextures, ASpareTextureServesTheNextPictureOfItsSizeWrittenAllOver) {
    // A texture given up is kept and taken again by the next picture of its device size;
    // every texel of it is the new picture's, none of the old (larger) one is left over.
    TRef<TImage> first = Picture(120, 100);
    auto bitmap = MakeRef<TDirectBitmap>(101, 67, PfA8R8G8B8());
    for (int y = 0; y < 67; ++y)
        for (int x = 0; x < 101; ++x) bitmap->SetPixel(x, y, {uint8_t(255 - x), 40, uint8_t(3 * y), 255});
    TRef<TImage> second = MakeRef<TImage>(MakeRef<TSysBitmapStore>(bitmap), "second");
    auto reference = MakeRef<TImageTexture>(screen.get(), second, 0);
    reference->SetMipmaps(true);
    ASSERT_TRUE(reference->GetDeviceTexture());
    const std::vector<TPixelBuffer> want = Levels(*reference->GetDeviceTexture());

    auto old = MakeRef<TImageTexture>(screen.get(), first, 0);
    old->SetMipmaps(true);
    int64_t budget = 1 << 30;
    ASSERT_TRUE(old->UploadSlice(budget));
    T3DTexture* device_texture = old->CurrentDeviceTexture();
    const size_t spares = screen->SpareTextureCount();
    old.reset();
    EXPECT_EQ(screen->SpareTextureCount(), spares + 1);
    auto next = MakeRef<TImageTexture>(screen.get(), second, 0);
    next->SetMipmaps(true);
    budget = 3000;
    while (!next->UploadSlice(budget)) budget = 3000;
    EXPECT_EQ(next->CurrentDeviceTexture(), device_texture) << "the spare was taken";
    EXPECT_EQ(screen->SpareTextureCount(), spares);
    const std::vector<TPixelBuffer> got = Levels(*next->CurrentDeviceTexture());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].data, want[i].data) << "level " << i;
    // A lost device takes the spares with it.
    next.reset();
    EXPECT_GT(screen->SpareTextureCount(), 0u);
    screen->ReleaseDeviceObjects();
    EXPECT_EQ(screen->SpareTextureCount(), 0u);
}

TEST_F(GLTextures, AnUnfinishedSliceUploadIsFinishedWhenTheTextureIsWanted) {
    TRef<TImage> picture = Picture(100, 60);
    auto tex = MakeRef<TImageTexture>(screen.get(), picture, 0);
    int64_t budget = 100 * 10;
    EXPECT_FALSE(tex->UploadSlice(budget));
    EXPECT_FALSE(tex->Complete());
    EXPECT_TRUE(tex->CurrentDeviceTexture()) << "made, not yet complete";
    // Drawn now: the rest is written first.
    TPixelBuffer px = Frame([&] {
        screen->DrawTexturedQuad(tex.get(), {0, 0, 100, 60}, {0, 0, 0}, {100, 0, 0}, {0, 60, 0});
    });
    EXPECT_TRUE(tex->Complete());
    TBgra8 p = picture->Store()->GetMipLevel(0)->PixelAt(99, 59);
    EXPECT_EQ(px.Argb(99, 59), 0xFF000000u | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
    // A size change in the middle starts again.
    auto other = MakeRef<TImageTexture>(screen.get(), picture, 0);
    budget = 1000;
    other->UploadSlice(budget);
    other->SetSize(50, 30);
    EXPECT_FALSE(other->CurrentDeviceTexture());
    budget = 1 << 30;
    EXPECT_TRUE(other->UploadSlice(budget));
}

TEST_F(GLTextures, MoreMipLevelsAreWrittenInSlicesWhileTheTextureThereIsDrawn) {
    if (!screen->Renderer()->SamplingCaps().anisotropy) GTEST_SKIP() << "no mip-maps on this device";
    // Drawn at about 1 / 2.5 of its size: levels 0 to 2 are sampled.
    TRef<TImage> picture = Picture(256, 160);
    auto draw = [&](TCustomTexture* t) {
        return Frame([&] { screen->DrawTexturedQuad(t, {0, 0, 256, 160}, {0, 0, 0}, {100, 0, 0}, {0, 62, 0}); });
    };
    auto plain = MakeRef<TImageTexture>(screen.get(), picture, 0);
    auto chain = MakeRef<TImageTexture>(screen.get(), picture, 0);
    chain->SetMipmaps(true);
    const TPixelBuffer want_plain = draw(plain.get()), want_chain = draw(chain.get());
    ASSERT_NE(want_plain.data, want_chain.data) << "the mip-maps show";

    auto tex = MakeRef<TImageTexture>(screen.get(), picture, 0);
    ASSERT_TRUE(tex->GetDeviceTexture());
    T3DTexture* first = tex->CurrentDeviceTexture();
    tex->RequestMipLevels(3);
    EXPECT_FALSE(tex->Complete());
    EXPECT_TRUE(tex->Showable());
    // Meanwhile the texture there is drawn, as it was, and nothing is written for it.
    EXPECT_EQ(tex->GetDeviceTexture(), first);
    EXPECT_EQ(draw(tex.get()).data, want_plain.data);
    EXPECT_FALSE(tex->Complete());
    int steps = 0;
    for (bool done = false; !done && steps < 1000; ++steps) {
        int64_t budget = 4000;
        done = tex->UploadSlice(budget);
        if (steps == 3) {
            EXPECT_EQ(draw(tex.get()).data, want_plain.data) << "halfway";
        }
    }
    ASSERT_TRUE(tex->Complete());
    EXPECT_GT(steps, 5) << "written in slices";
    T3DTexture* made = tex->GetDeviceTexture();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetLevelCount(), 3) << "only the levels asked for";
    // The levels it has are those of the whole chain, and it draws as the whole chain.
    const std::vector<TPixelBuffer> got = Levels(*made), whole = Levels(*chain->GetDeviceTexture());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].data, whole[i].data) << "level " << i;
    EXPECT_EQ(draw(tex.get()).data, want_chain.data);
    // Fewer levels change nothing; more are made again.
    tex->RequestMipLevels(2);
    EXPECT_TRUE(tex->Complete());
    EXPECT_EQ(tex->CurrentDeviceTexture(), made);
    tex->RequestMipLevels(5);
    EXPECT_TRUE(tex->Showable());
    EXPECT_EQ(tex->GetDeviceTexture(), made);
    int64_t all = 1 << 30;
    EXPECT_TRUE(tex->UploadSlice(all));
    EXPECT_EQ(tex->GetDeviceTexture()->GetLevelCount(), 5);
    EXPECT_EQ(draw(tex.get()).data, want_chain.data);
}

}  // namespace
}  // namespace kv
