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

}  // namespace
}  // namespace kv
