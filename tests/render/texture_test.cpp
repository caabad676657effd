// Device-independent resources on the null back end: texture sizes and rebuilding, the
// render-target pools and their out-of-memory fallback, look-up tables, shaders and the
// triangle batcher.

#include <gtest/gtest.h>

#include <cmath>

#include "color/color_transform.h"
#include "image/bitmap.h"
#include "image/bitmap_store.h"
#include "log_capture.h"
#include "render/device.h"
#include "render/null_device.h"

namespace kv {
namespace {

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        SetPresentPacing(false);
        engine = MakeRef<TNullEngine>();
        device = MakeRef<TDrawDevice>(TRect{0, 0, 640, 480});
        screen = MakeRef<T3DScreen>(engine.get());
        screen->SetDrawDevice(device.get());
        ASSERT_TRUE(screen->BeginScene());
    }
    void TearDown() override {
        screen.reset();
        device.reset();
        engine.reset();
        SetPresentPacing(true);
    }

    static TRef<TImage> Picture(int w, int h) {
        auto bitmap = MakeRef<TDirectBitmap>(w, h, PfA8R8G8B8());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bitmap->SetPixel(x, y, {uint8_t(x), uint8_t(y), uint8_t(x + y), 255});
        return MakeRef<TImage>(MakeRef<TSysBitmapStore>(bitmap), "picture");
    }

    TRef<TNullEngine> engine;
    TRef<TDrawDevice> device;
    TRef<T3DScreen> screen;
};

TEST(DeviceTextureSide, PowersOfTwoOfAtLeast32) {
    struct Case {
        int32_t side, device;
    } cases[] = {{0, 0}, {-4, 0}, {1, 32}, {10, 32}, {32, 32}, {33, 64}, {17, 32}, {300, 512}, {4000, 4096}};
    for (const Case& c : cases) EXPECT_EQ(DeviceTextureSide(c.side), c.device) << c.side;
}

TEST_F(Resources, ReadBackSlotsHoldOneReadEachOnRenderTargetsOnly) {
    TRef<T3DTexture> target = screen->Renderer()->CreateTexture(kTexTarget, 64, false, 32);
    TRef<T3DTexture> picture = screen->Renderer()->CreateTexture(kTexColor, 64, false, 32);
    ASSERT_TRUE(target && picture);
    T3DSurface* s = target->GetSurface(0);
    TPixelBuffer out;
    // Slots in range, render targets only, and a slot gives what it read once.
    EXPECT_FALSE(picture->GetSurface(0)->StartRead(0));
    EXPECT_FALSE(s->StartRead(-1));
    EXPECT_FALSE(s->StartRead(T3DSurface::kReadSlots));
    EXPECT_FALSE(s->FinishRead(0, out));
    for (int slot = 0; slot < T3DSurface::kReadSlots; ++slot) ASSERT_TRUE(s->StartRead(slot)) << slot;
    for (int slot = T3DSurface::kReadSlots - 1; slot >= 0; --slot) {
        out = {};
        ASSERT_TRUE(s->FinishRead(slot, out)) << slot;
        EXPECT_EQ(out.width, 64);
        EXPECT_EQ(out.height, 32);
        EXPECT_EQ(out.data.size(), size_t(out.stride) * 32);
        EXPECT_FALSE(s->FinishRead(slot, out)) << "taken already";
    }
}

TEST_F(Resources, TextureSizeScaleAndRebuildFromItsPicture) {
    auto tex = MakeRef<TImageTexture>(screen.get(), Picture(33, 17), 0);
    EXPECT_EQ(tex->DeviceWidth(), 64);
    EXPECT_EQ(tex->DeviceHeight(), 32);
    EXPECT_DOUBLE_EQ(tex->ScaleU(), 1.0 / 64);
    EXPECT_DOUBLE_EQ(tex->ScaleV(), 1.0 / 32);

    T3DTexture* dt = tex->GetDeviceTexture();
    ASSERT_TRUE(dt);
    EXPECT_EQ(dt->Width(), 64);
    TPixelBuffer first;
    ASSERT_TRUE(dt->GetSurface(0)->CopyTo(first));
    EXPECT_EQ(first.Argb(32, 16), 0xFF301020u);  // (x + y, y, x) as red, green, blue
    // The edge is repeated one texel beyond the content; the rest is padding.
    EXPECT_EQ(first.Argb(33, 16), first.Argb(32, 16));
    EXPECT_EQ(first.Argb(32, 17), first.Argb(32, 16));
    EXPECT_EQ(first.Argb(40, 5), 0u);

    // A lost device takes the device texture; the next use rebuilds identical texels.
    screen->Renderer()->DeclareDeviceLost();
    screen->EndScene(true);
    EXPECT_FALSE(tex->CurrentDeviceTexture());
    ASSERT_TRUE(screen->BeginScene());
    dt = tex->GetDeviceTexture();
    ASSERT_TRUE(dt);
    TPixelBuffer again;
    ASSERT_TRUE(dt->GetSurface(0)->CopyTo(again));
    EXPECT_EQ(again.data, first.data);

    // Size, kind and a first wish for mip-maps drop the device texture; the rest keeps it.
    tex->SetPremultiplied(true);
    EXPECT_TRUE(dt->premultiplied);
    EXPECT_EQ(tex->CurrentDeviceTexture(), dt);
    tex->SetMipmaps(true);
    EXPECT_FALSE(tex->CurrentDeviceTexture());
    ASSERT_TRUE(tex->GetDeviceTexture());
    EXPECT_EQ(tex->GetDeviceTexture()->GetLevelCount(), 7);  // 64 x 32 down to 1 x 1
    tex->SetMipmaps(false);
    EXPECT_TRUE(tex->CurrentDeviceTexture());
    screen->ReleaseDeviceObjects();
    EXPECT_FALSE(tex->CurrentDeviceTexture());

    // Nothing for an empty picture or a screen that is gone.
    auto empty = MakeRef<TImageTexture>(screen.get(), Picture(8, 8), 0, TRect{20, 20, 30, 30});
    EXPECT_FALSE(empty->GetDeviceTexture());
    screen.reset();
    EXPECT_FALSE(tex->GetDeviceTexture());
}

TEST_F(Resources, MipLevelsAverageTheLevelBefore) {
    TPixelBuffer src(4, 2, TSurfaceFormat::BGRA32), half(2, 1, TSurfaceFormat::BGRA32);
    uint32_t px[2][4] = {{0x00000000, 0x04040404, 0xFF102030, 0xFF102031},
                         {0x0C0C0C0C, 0x03030303, 0xFF102030, 0xFF102030}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) src.SetArgb(x, y, px[y][x]);
    ReduceLevel(src, half);
    EXPECT_EQ(half.Argb(0, 0), 0x04040404u);  // (0 + 4 + 12 + 3) / 4 rounded down
    EXPECT_EQ(half.Argb(1, 0), 0xFF102030u);
    // Not exactly half: blocks are averaged.
    TPixelBuffer odd(3, 1, TSurfaceFormat::BGRA32), one(1, 1, TSurfaceFormat::BGRA32);
    odd.SetArgb(0, 0, 0xFF000000), odd.SetArgb(1, 0, 0xFF000030), odd.SetArgb(2, 0, 0xFF000060);
    ReduceLevel(odd, one);
    EXPECT_EQ(one.Argb(0, 0), 0xFF000030u);
}

TEST_F(Resources, RenderTargetPoolsKeepPowerOfTwoSizes) {
    auto pool = MakeRef<TRenderTargetManager>(true);
    EXPECT_FALSE(pool->Acquire(screen.get())) << "no size yet";
    pool->SetSize(300, 200);
    EXPECT_EQ(pool->Width(), 512);
    EXPECT_EQ(pool->Height(), 256);
    TRenderTargetTexture* first;
    {
        TRenderTargetLease a = pool->Acquire(screen.get());
        ASSERT_TRUE(a);
        first = a.get();
        EXPECT_TRUE(a->WithAlpha());
        EXPECT_TRUE(a->Premultiplied());
        EXPECT_EQ(a->Kind(), kTexTargetAlpha);
        ASSERT_TRUE(a->CurrentDeviceTexture()) << "a lent target has its device texture";
        EXPECT_EQ(a->CurrentDeviceTexture()->Width(), 512);
        TRenderTargetLease b = pool->Acquire(screen.get());
        EXPECT_NE(b.get(), first);
        EXPECT_EQ(pool->LentCount(), 2u);
    }
    EXPECT_EQ(pool->FreeCount(), 2u);
    EXPECT_EQ(pool->Acquire(screen.get()).get(), first) << "the last one given back is lent first";

    pool->SetSize(400, 250);  // still 512 x 256
    EXPECT_EQ(pool->FreeCount(), 2u);
    TRenderTargetLease held = pool->Acquire(screen.get());
    pool->SetSize(600, 200);  // 1024 x 256: the pool is emptied
    EXPECT_EQ(pool->FreeCount(), 0u);
    held.Release();  // of the old size: freed, not pooled
    EXPECT_EQ(pool->FreeCount(), 0u);

    // A lease may outlive its pool.
    TRenderTargetLease orphan = pool->Acquire(screen.get());
    pool.reset();
    EXPECT_FALSE(orphan->Pool());
}

TEST_F(Resources, RenderTargetWithoutVideoMemoryReleasesTexturesInHalves) {
    kvtest::LogCapture log;
    std::vector<TRef<TImageTexture>> pictures;
    for (int i = 0; i < 6; ++i) {
        pictures.push_back(MakeRef<TImageTexture>(screen.get(), Picture(16, 16), 0));
        ASSERT_TRUE(pictures.back()->GetDeviceTexture());
    }
    struct Case {
        int memory;
        const char* line;
        int kept;
    } cases[] = {
        {3, "Released Managed Texs from 5 to 3; Rt Create 1nd Attempt Ok= True", 3},
        {1, "Released Managed Texs from 2 to 1; Rt Create 2nd Attempt Ok= True", 1},
    };
    for (const Case& c : cases) {
        for (auto& p : pictures) ASSERT_TRUE(p->GetDeviceTexture());
        engine->options.video_memory_textures = c.memory;
        auto target = MakeRef<TRenderTargetTexture>(screen.get(), false);
        target->SetSize(64, 64);
        log.lines.clear();
        EXPECT_TRUE(target->GetDeviceTexture());
        EXPECT_TRUE(log.Has("Rt Create First Attempt Ok= False"));
        EXPECT_TRUE(log.Has("tmpTexListcount= 6"));
        EXPECT_TRUE(log.Has(c.line)) << c.memory;
        int kept = 0;
        for (auto& p : pictures) kept += p->CurrentDeviceTexture() != nullptr;
        EXPECT_EQ(kept, c.kept);
        engine->options.video_memory_textures = -1;
    }
}

TEST(ColorTables, IdentityAndVideoTables) {
    TPixelBuffer id = MakeIdentityVolumeTable();
    ASSERT_EQ(id.width, 32);
    ASSERT_EQ(id.height, 1024);
    EXPECT_EQ(VolumeTableValue(0), 0);
    EXPECT_EQ(VolumeTableValue(31), 255);
    EXPECT_EQ(id.Argb(31, 0), 0xFFFF0000u);       // red runs along the row
    EXPECT_EQ(id.Argb(0, 31), 0xFF00FF00u);       // green down a slice
    EXPECT_EQ(id.Argb(0, 31 * 32), 0xFF0000FFu);  // blue from slice to slice
    EXPECT_EQ(id.Argb(5, 7 * 32 + 9), 0xFF000000u | uint32_t(VolumeTableValue(5)) << 16 |
                                          uint32_t(VolumeTableValue(9)) << 8 | uint32_t(VolumeTableValue(7)));
    // Every colour maps to itself within one table step when looked up the way the
    // grading programs do (trilinear between entry centres).
    for (int v = 0; v < 256; v += 5) {
        double p = v / 255.0 * 0.96875 + 0.015625;  // texture coordinate
        double pos = p * 32 - 0.5;                  // between entries
        int lo = int(std::floor(pos));
        double f = pos - lo;
        double got = (1 - f) * VolumeTableValue(lo) + f * VolumeTableValue(std::min(lo + 1, 31));
        EXPECT_NEAR(got, v, 1.0) << v;
    }
    TPixelBuffer video = MakeVideoVolumeTable();
    // V = U = 128 (entries 16 give v(16) = 132): nearly grey; Y = 16 is black, Y = 235 white.
    uint32_t black = video.Argb(16, 2 * 32 + 16);  // Y = v(2) = 16
    EXPECT_LE(int(black >> 16 & 255), 8);
    uint32_t white = video.Argb(16, 29 * 32 + 16);  // Y = v(29) = 239
    EXPECT_GE(int(white & 255), 250);
}

TEST_F(Resources, GradeTexturesBuildTheirTables) {
    auto volume = MakeRef<TCustomColorGradeTexture>(screen.get(), 1);
    EXPECT_EQ(volume->BuildTable().data, MakeIdentityVolumeTable().data);
    ASSERT_TRUE(volume->GetDeviceTexture());
    EXPECT_TRUE(volume->GetDeviceTexture()->IsVolume());

    auto strip = MakeRef<TCustomColorGradeTexture>(screen.get(), 2);
    strip->SetFilter([](TPixelBuffer& row) {
        ASSERT_EQ(row.height, 1);
        for (int i = 0; i < row.width; ++i) row.SetArgb(i, 0, row.Argb(i, 0) ^ 0x00FFFFFFu);  // negative
    });
    TPixelBuffer t = strip->BuildTable();
    ASSERT_EQ(t.width, 256);
    ASSERT_EQ(t.height, 16);
    EXPECT_EQ(t.Argb(0, 15), 0xFFFFFFFFu);
    EXPECT_EQ(t.Argb(200, 3), 0xFF373737u);
    ASSERT_TRUE(strip->GetDeviceTexture());
    EXPECT_FALSE(strip->GetDeviceTexture()->IsVolume());
    strip->SetTable(TPixelBuffer());
    EXPECT_EQ(strip->BuildTable().Argb(200, 3), 0xFF373737u) << "the filter stays";
}

TEST_F(Resources, ShadersComeBackWhenTheScreenIsReadyAgain) {
    std::vector<TRef<TShader>> shaders;
    for (const char* name : kPixelShaderNames) shaders.push_back(MakeRef<TShader>(screen.get(), name));
    for (auto& s : shaders) EXPECT_TRUE(s->DeviceShader()) << s->Name();
    T3DShader* before = shaders[0]->DeviceShader();
    EXPECT_TRUE(shaders[0]->Bind());
    EXPECT_EQ(screen->Renderer()->PixelShader(), before);

    screen->Renderer()->DeclareDeviceLost();
    screen->EndScene(true);
    ASSERT_TRUE(screen->BeginScene());
    for (auto& s : shaders) {
        T3DShader* now = s->DeviceShader();
        ASSERT_TRUE(now) << s->Name();
        EXPECT_EQ(now->Store(), screen->Renderer()->Store()) << "made on the new device";
    }
}

TEST_F(Resources, BatcherDrawsOncePerTextureSet) {
    auto a = MakeRef<TImageTexture>(screen.get(), Picture(16, 16), 0);
    auto b = MakeRef<TImageTexture>(screen.get(), Picture(16, 16), 0);
    TVertexBuffer& batch = screen->Batcher();
    int64_t draws = batch.Draws();
    TRectF all{0, 0, 16, 16};
    for (int i = 0; i < 5; ++i)
        screen->DrawTexturedQuad(a.get(), all, {double(i * 20), 0, 0}, {16, 0, 0}, {0, 16, 0});
    EXPECT_EQ(batch.PendingTriangles(), 10);
    screen->DrawTexturedQuad(b.get(), all, {0, 40, 0}, {16, 0, 0}, {0, 16, 0});
    EXPECT_EQ(batch.Draws(), draws + 1) << "a new texture set draws the batch before";
    a->opacity = 0;
    screen->DrawTexturedQuad(a.get(), all, {0, 80, 0}, {16, 0, 0}, {0, 16, 0});
    EXPECT_EQ(batch.PendingTriangles(), 2) << "opacity 0 draws nothing";
    screen->SetViewport({0, 0, 100, 100});
    EXPECT_EQ(batch.Draws(), draws + 2) << "a state change draws what is pending";
    // More than the batch limit: drawn in full batches.
    const uint32_t white[4] = {~0u, ~0u, ~0u, ~0u};
    for (int i = 0; i < 40; ++i) screen->DrawTriangles({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, white);
    EXPECT_EQ(batch.BatchLimit(), 32);
    EXPECT_TRUE(screen->EndScene(true));
    EXPECT_EQ(batch.PendingTriangles(), 0);
    EXPECT_EQ(batch.Draws(), draws + 2 + 3);  // 80 triangles in batches of 32
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The drawer's own tables for the display: converted from "sRGB" (and the video table from
// "YUVsRGB") while colour management is on, left alone otherwise.
TEST(ColorTables, ConvertedForTheDisplay) {
    ResetColorState();
    InstallColorTransformFactories();
    const TPixelBuffer id = MakeIdentityVolumeTable();
    // No display profile: "sRGB" to itself is no transform; the video profile is another
    // profile of the same bytes, so its table goes through and stays within a step.
    EXPECT_TRUE(DisplayConvertedTable(id, "sRGB").Empty());
    const TPixelBuffer video = MakeVideoVolumeTable();
    const TPixelBuffer same = DisplayConvertedTable(video, "YUVsRGB");
    ASSERT_FALSE(same.Empty());
    for (int y = 0; y < 1024; y += 7)
        for (int x = 0; x < 32; x += 3)
            for (int s = 0; s < 32; s += 8)
                ASSERT_LE(std::abs(int(same.Argb(x, y) >> s & 255) - int(video.Argb(x, y) >> s & 255)), 1);

    SetDisplayProfile(TRef<TColorProfile>::Share(BuiltInProfile("AdobeRGB")));
    const TPixelBuffer adobe = DisplayConvertedTable(id, "sRGB");
    ASSERT_FALSE(adobe.Empty());
    EXPECT_EQ(adobe.Argb(31, 0), 0xFFDB0000u);  // sRGB red, alpha kept
    EXPECT_EQ(adobe.Argb(31, 1023), 0xFFFFFFFFu);
    // Off (for the show or the run): nothing to convert.
    SetShowColorManagementOff(true);
    EXPECT_TRUE(DisplayConvertedTable(id, "sRGB").Empty());
    // Not a volume table.
    SetShowColorManagementOff(false);
    EXPECT_TRUE(DisplayConvertedTable(TPixelBuffer(256, 16), "sRGB").Empty());
    ResetColorState();
}

}  // namespace
}  // namespace kv
