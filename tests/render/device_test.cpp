// The device layer's own logic, on the null back end: error classes, pacing, the states of
// a draw, capabilities, vertex layouts.

#include "render/device.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "log_capture.h"
#include "render/null_device.h"

namespace kv {
namespace {

// PresentPeriod is 1000 divided by the refresh rate, truncated: 60 gives 16, 75 gives 13, and 2000
// gives 0. Rates of 0 or below are treated as 60.
TEST(PresentPacing, PeriodAndSleepArithmetic) {
    EXPECT_EQ(PresentPeriod(60), 16);
    EXPECT_EQ(PresentPeriod(75), 13);
    EXPECT_EQ(PresentPeriod(0), 16) << "a refresh rate of 0 must be paced at 60 Hz";
    EXPECT_EQ(PresentPeriod(-5), 16);
    EXPECT_EQ(PresentPeriod(2000), 0);

    // Every case fits the rule sleep = period minus (now minus last) minus 3, clamped to at least
    // 1. For example, 1010 with last 1000 at 60 Hz gives 16 - 10 - 3 = 3, and 50 Hz just presented
    // gives 20 - 0 - 3 = 17.
    struct Case {
        uint64_t now, last;
        int refresh, sleep;
    } cases[] = {
        {1000, 1000, 60, 13},  // just presented: the whole period minus slack
        {1010, 1000, 60, 3},   // 10 of 16 ms gone
        {1015, 1000, 60, 1},   // wait 1 minus slack is still at least 1
        {1100, 1000, 60, 1},   // late: wait clamps to 1
        {1000, 1000, 0, 13},   // refresh 0 reported: 60 Hz
        {1005, 1000, 0, 8},    {1000, 1000, 50, 17},
        {1000, 1005, 60, 13},  // last after now counts as no time passed
        {1000, 1000, 2000, 1}, {uint64_t(1) << 40, 0, 60, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresentSleep(c.now, c.last, c.refresh), c.sleep)
            << c.now << " " << c.last << " " << c.refresh;
}

class NullDevice : public ::testing::Test {
protected:
    // Every test starts with a 320 by 200 window device and a renderer made from display mode 0 of
    // a fresh null engine.
    void SetUp() override {
        engine = MakeRef<TNullEngine>();
        device = MakeRef<TDrawDevice>(TRect{0, 0, 320, 200});
        TDisplayParams params;
        ASSERT_TRUE(engine->GetDisplayMode(0, params));
        renderer = engine->CreateRenderer(device.get(), params);
        ASSERT_TRUE(renderer);
    }
    // Objects are released in the reverse order of their creation.
    void TearDown() override {
        renderer.reset();
        device.reset();
        engine.reset();
    }

    TRef<TNullEngine> engine;
    TRef<TDrawDevice> device;
    TRef<T3DRenderer> renderer;
};

TEST_F(NullDevice, RendererReadyWithBackBufferOfTheWindow) {
    EXPECT_EQ(renderer->State(), TDeviceState::Ready);
    ASSERT_TRUE(renderer->GetBackBuffer());
    EXPECT_EQ(renderer->GetBackBuffer()->Width(), 320);
    EXPECT_EQ(renderer->GetBackBuffer()->Height(), 200);
    EXPECT_EQ(renderer->GetRenderTarget(), renderer->GetBackBuffer());
    // The null renderer reports no refresh rate, so pacing falls back to the 60 Hz period.
    EXPECT_EQ(renderer->RefreshRate(), 0);
    EXPECT_EQ(PresentPeriod(renderer->RefreshRate()), 16);
    // Presenting with the reported rate of 0 neither divides by zero nor stalls.
    SetPresentPacing(true);
    EXPECT_TRUE(renderer->Present(nullptr, 0, nullptr));
    // The second Present is paced against the first; this checks that the zero rate neither fails
    // nor blocks.
    EXPECT_TRUE(renderer->Present(nullptr, 0, nullptr));
}

// Each failing call returns false or null, sets LastError on the object it was called on, and
// writes one "Dx Error = 1" log line. The final count of 12 depends on exactly this list of
// failing calls.
TEST_F(NullDevice, FailingCallsSetTheErrorClassLogAndNeverRaise) {
    kvtest::LogCapture log;
    EXPECT_FALSE(renderer->CreateTexture(kTexColor, 0, false, 16));
    EXPECT_EQ(renderer->LastError(), kDxErrInvalidCall);
    EXPECT_TRUE(log.Has("Dx Error = 1"));

    TRef<T3DTexture> color = renderer->CreateTexture(kTexColor, 16, false, 16);
    ASSERT_TRUE(color);
    EXPECT_EQ(renderer->LastError(), kDxErrNone);
    // A plain texture is no render target.
    EXPECT_FALSE(renderer->SetRenderTarget(color->GetSurface(0)));
    EXPECT_EQ(renderer->LastError(), kDxErrInvalidCall);
    EXPECT_FALSE(renderer->StretchRect(renderer->GetBackBuffer(), color->GetSurface(0), 1, nullptr, nullptr));
    float regs[8] = {};
    EXPECT_FALSE(renderer->SetShaderConstants(31, regs, false, 2));
    // The register cases fit a limit of start plus count at most 32: 30 + 2 passes and 31 + 2
    // fails.
    EXPECT_TRUE(renderer->SetShaderConstants(30, regs, false, 2));
    EXPECT_FALSE(renderer->CreateVertexList(0, kVertexDiffuse, 1));
    EXPECT_FALSE(renderer->CreateShader("", false));
    EXPECT_FALSE(color->GetSurface(5));
    EXPECT_EQ(color->LastError(), kDxErrInvalidCall);

    // One lock at a time; a wrong view does not unlock.
    T3DSurface* level = color->GetSurface(0);
    TPixelBuffer* view = level->Lock(nullptr, false);
    ASSERT_TRUE(view);
    // A second Lock fails while the first is held. Unlock must receive the exact view returned by
    // Lock.
    EXPECT_FALSE(level->Lock(nullptr, true));
    TPixelBuffer other;
    EXPECT_FALSE(level->Unlock(&other));
    EXPECT_TRUE(level->Unlock(view));
    TRect outside{10, 10, 20, 20};
    // This rectangle reaches past the 16 by 16 level, so the lock is refused.
    EXPECT_FALSE(level->Lock(&outside, true));

    TRef<T3DVertexList> list = renderer->CreateVertexList(4, kVertexDiffuse, 1);
    ASSERT_TRUE(list);
    TUniversalVertex v[5];
    // With 4 vertices, writing 5 from index 0 or 3 from index 2 runs past the end, while 3 from
    // index 1 ends exactly at 4.
    EXPECT_FALSE(list->Write(0, v, 5));
    EXPECT_FALSE(list->Write(2, v, 3));
    EXPECT_TRUE(list->Write(1, v, 3));
    EXPECT_EQ(log.Count("Dx Error = 1"), 12);  // one line for each failing call above
}

TEST_F(NullDevice, ObjectsOfAGoneDeviceFailQuietly) {
    TRef<T3DTexture> tex = renderer->CreateTexture(kTexColor, 8, false, 8);
    TRef<T3DVertexList> list = renderer->CreateVertexList(3, kVertexDiffuse, 0);
    int lost_events = 0;
    tex->OnDeviceLost = [&] { ++lost_events; };
    // The window goes: its store, and with it the device, is freed.
    device.reset();
    // OnDeviceLost fires once. After that, the texture's store is gone and every further call
    // returns false or null rather than touching the freed device.
    EXPECT_EQ(lost_events, 1);
    EXPECT_EQ(tex->State(), TDeviceState::Lost);
    EXPECT_EQ(tex->Store(), nullptr);
    EXPECT_EQ(renderer->State(), TDeviceState::Lost);
    EXPECT_FALSE(renderer->BeginScene());
    EXPECT_FALSE(renderer->Clear(nullptr, 0, kClearTarget, 0, 1));
    EXPECT_FALSE(renderer->CreateTexture(kTexColor, 8, false, 8));
    EXPECT_FALSE(tex->GetSurface(0));
    TUniversalVertex v[3];
    EXPECT_FALSE(list->Write(0, v, 3));
    EXPECT_EQ(renderer->DrawDevice(), nullptr);
}

// A mip-mapped 128 by 64 color or luminance texture gets 8 levels, while render targets keep 1
// level even when mips are asked for.
TEST_F(NullDevice, TextureKindsLevelsAndFormats) {
    struct Case {
        uint8_t kind;
        bool mip;
        int32_t levels;
        TSurfaceFormat format;
        bool target;
    } cases[] = {
        {kTexColor, false, 1, TSurfaceFormat::BGRA32, false},
        {kTexColor, true, 8, TSurfaceFormat::BGRA32, false},  // 128 x 64: 128 ... 1
        {kTexTarget, true, 1, TSurfaceFormat::BGRX32, true},
        {kTexTargetAlpha, false, 1, TSurfaceFormat::BGRA32, true},
        {kTexLuminance, true, 8, TSurfaceFormat::L8, false},
        {kTex565, false, 1, TSurfaceFormat::R5G6B5, false},
    };
    for (const Case& c : cases) {
        TRef<T3DTexture> t = renderer->CreateTexture(c.kind, 128, c.mip, 64);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->GetLevelCount(), c.levels) << int(c.kind);
        EXPECT_EQ(t->Format(), c.format);
        EXPECT_EQ(t->IsRenderTarget(), c.target);
        T3DSurface* last = t->GetSurface(c.levels - 1);
        ASSERT_TRUE(last);
        // Each level halves both sides, clamped at 1. At level 7, 128 >> 7 is 1 and 64 >> 7 is 0,
        // which is raised to 1.
        EXPECT_EQ(last->Width(), std::max(128 >> (c.levels - 1), 1));
        EXPECT_EQ(last->Height(), std::max(64 >> (c.levels - 1), 1));
        EXPECT_EQ(last, t->GetSurface(c.levels - 1)) << "surfaces are made once and kept";
    }
    // Without anisotropic filtering there are no mip-maps.
    TNullEngineOptions options;
    // Clearing the raster caps takes away anisotropy, so the mip request below yields a single
    // level.
    options.caps.raster = 0;
    auto plain = MakeRef<TNullEngine>(options);
    TDisplayParams params;
    plain->GetDisplayMode(0, params);
    TRef<T3DRenderer> r = plain->CreateRenderer(device.get(), params);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->CreateTexture(kTexColor, 128, true, 64)->GetLevelCount(), 1);
}

// The layout puts a 12-byte position first, then diffuse (4 bytes), specular (4), normal (12) and
// 8 bytes per texture set. For example, normal plus one set gives 12 + 12 + 8 = 32, with the
// texture at 24. Absent parts report an offset of -1.
TEST(VertexList, LayoutFollowsTheFlags) {
    struct Case {
        uint32_t flags;
        int sets;
        int32_t stride, diffuse, specular, normal, tex;
    } cases[] = {
        {0, 0, 12, -1, -1, -1, 12},
        {kVertexDiffuse, 2, 32, 12, -1, -1, 16},
        {kVertexDiffuse | kVertexSpecular, 1, 28, 12, 16, -1, 20},
        {kVertexNormal, 1, 32, -1, -1, 12, 24},
        {kVertexDiffuse, 8, 80, 12, -1, -1, 16},
    };
    auto engine = MakeRef<TNullEngine>();
    auto device = MakeRef<TDrawDevice>(TRect{0, 0, 64, 64});
    TDisplayParams params;
    engine->GetDisplayMode(0, params);
    TRef<T3DRenderer> r = engine->CreateRenderer(device.get(), params);
    for (const Case& c : cases) {
        TRef<T3DVertexList> l = r->CreateVertexList(6, c.flags, c.sets);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->Stride(), c.stride) << c.flags << "/" << c.sets;
        EXPECT_EQ(l->DiffuseOffset(), c.diffuse);
        EXPECT_EQ(l->SpecularOffset(), c.specular);
        EXPECT_EQ(l->NormalOffset(), c.normal);
        EXPECT_EQ(l->TexOffset(), c.tex);
    }
    // Lists take 3 vertices per triangle and 2 per line, strips and fans add 2 (triangles) or 1
    // (lines) to the primitive count, points take one each, and a negative count gives 0.
    EXPECT_EQ(VertexCountOf(kPrimTriangleList, 2), 6);
    EXPECT_EQ(VertexCountOf(kPrimTriangleStrip, 2), 4);
    EXPECT_EQ(VertexCountOf(kPrimTriangleFan, 3), 5);
    EXPECT_EQ(VertexCountOf(kPrimLineStrip, 3), 4);
    EXPECT_EQ(VertexCountOf(kPrimLineList, 3), 6);
    EXPECT_EQ(VertexCountOf(kPrimPointList, 3), 3);
    EXPECT_EQ(VertexCountOf(kPrimTriangleList, -1), 0);
}

// The blend follows the mode, whether the source texture is premultiplied, and whether the target
// is a premultiplied render target. A straight source drawn into a premultiplied target switches
// to separate alpha, so the target's alpha accumulates.
TEST_F(NullDevice, DrawSetupBlendsAndStages) {
    TRef<T3DTexture> image = renderer->CreateTexture(kTexColor, 8, false, 8);
    TRef<T3DTexture> premul = renderer->CreateTexture(kTexColor, 8, false, 8);
    premul->premultiplied = true;
    TRef<T3DTexture> target = renderer->CreateTexture(kTexTargetAlpha, 8, false, 8);
    TRef<T3DTexture> target_premul = renderer->CreateTexture(kTexTargetAlpha, 8, false, 8);
    target_premul->premultiplied = true;
    TRef<TVolumeTexture> volume = renderer->CreateVolumeTexture(4, 4, 4);
    // The 4 given here is the max_anisotropy that the first stage reports below.
    TSamplingCaps caps{true, 4, true};

    TBlendSetup normal;
    TBlendSetup premultiplied = normal;
    premultiplied.src = TBlendFactor::One;
    TBlendSetup maximum = normal;
    maximum.op = TBlendOp::Max;
    TBlendSetup separate = normal;
    separate.separate_alpha = true;

    // BuildDrawSetup takes an array of texture pointers plus a count, so the single texture goes
    // in a one-element array.
    TBaseTexture* one[] = {image.get()};
    TBaseTexture* pre[] = {premul.get()};
    struct Case {
        uint8_t mode;
        TBaseTexture** textures;
        const T3DSurface* into;
        TBlendSetup expect;
    } cases[] = {
        {kBlendNormal, one, renderer->GetBackBuffer(), normal},
        {kBlendNormal, pre, renderer->GetBackBuffer(), premultiplied},
        {kBlendMaximum, pre, renderer->GetBackBuffer(), maximum},
        {kBlendSeparateAlpha, one, renderer->GetBackBuffer(), separate},
        {kBlendNormal, one, target->GetSurface(0), normal},
        {kBlendNormal, one, target_premul->GetSurface(0), separate},  // alpha accumulates
        {kBlendNormal, pre, target_premul->GetSurface(0), premultiplied},
    };
    for (const Case& c : cases) {
        TDrawSetup s =
            BuildDrawSetup(c.mode, kDrawTextured | kDrawModulateAlpha, c.textures, 1, c.into, caps);
        EXPECT_TRUE(s.blend == c.expect) << int(c.mode);
    }

    // Stage operations by flags and texture kind; volumes and nothing are skipped.
    image->SetAnisotropic(true);
    image->SetLodBias(-0.5f);
    image->SetAddressMode(kAddressWrap, kAddressMirror);
    TBaseTexture* set[] = {image.get(), target.get(), target_premul.get(), volume.get(), nullptr};
    // All five slots are counted as stages, but the volume texture and the null slot leave their
    // stage without a texture.
    TDrawSetup s = BuildDrawSetup(kBlendNormal, kDrawTextured | kDrawModulateColor | kDrawModulateAlpha, set,
                                  5, renderer->GetBackBuffer(), caps);
    EXPECT_EQ(s.stage_count, 5);
    EXPECT_EQ(s.stages[0].color, TColorOp::Modulate);
    EXPECT_EQ(s.stages[0].alpha, TAlphaOp::Modulate);
    EXPECT_TRUE(s.stages[0].mip_anisotropic);
    EXPECT_EQ(s.stages[0].max_anisotropy, 4);
    EXPECT_FLOAT_EQ(s.stages[0].lod_bias, -0.5f);
    EXPECT_EQ(s.stages[0].address_u, kAddressWrap);
    EXPECT_EQ(s.stages[0].address_v, kAddressMirror);
    // A straight render target used as a texture has its alpha ignored; the premultiplied one is
    // modulated like any other texture.
    EXPECT_EQ(s.stages[1].alpha, TAlphaOp::SelectCurrent) << "a straight render target's alpha is ignored";
    EXPECT_EQ(s.stages[2].alpha, TAlphaOp::Modulate);
    EXPECT_EQ(s.stages[3].texture, nullptr);
    EXPECT_EQ(s.stages[4].texture, nullptr);
    // Point filtering or no anisotropy: no mip-maps.
    image->SetFilter(kFilterPoint);
    // Without the modulate flags, both color and alpha select the texture. Point filtering turns
    // off the anisotropic mip setting.
    s = BuildDrawSetup(kBlendNormal, kDrawTextured, set, 1, nullptr, caps);
    EXPECT_FALSE(s.stages[0].mip_anisotropic);
    EXPECT_EQ(s.stages[0].color, TColorOp::SelectTexture);
    EXPECT_EQ(s.stages[0].alpha, TAlphaOp::SelectTexture);
    // Untextured: no stages at all.
    s = BuildDrawSetup(kBlendNormal, kDrawModulateColor | kDrawModulateAlpha, set, 5, nullptr, caps);
    EXPECT_FALSE(s.textured);
    EXPECT_EQ(s.stage_count, 0);
}

TEST(Capabilities, ByNameAndShaderLevels) {
    struct Case {
        uint32_t vendor, ps;
        int level;
    } cases[] = {
        {0x8086, ShaderVersion(2, 0), 1}, {0x8086, ShaderVersion(3, 0), 2}, {0x8086, ShaderVersion(1, 4), 0},
        {0x10DE, ShaderVersion(2, 0), 2}, {0x10DE, ShaderVersion(1, 4), 0}, {0, ShaderVersion(3, 0), 2},
    };
    // The cases show the level rising with the pixel shader version, 2.0 giving a lower level for
    // one vendor than for the others, and versions below 2.0 always giving 0.
    for (const Case& c : cases) {
        TNullEngineOptions options;
        options.caps.vendor_id = c.vendor;
        options.caps.pixel_shader_version = c.ps;
        auto engine = MakeRef<TNullEngine>(options);
        EXPECT_EQ(engine->GetShaderLevel(0), c.level) << std::hex << c.vendor << " " << c.ps;
    }
    auto engine = MakeRef<TNullEngine>();
    // Capability names match regardless of case. An unknown name gives 0, and GetCapsText gives an
    // empty string for a numeric capability.
    EXPECT_EQ(engine->GetCaps("maxtexwidth", 0), 8192u);
    EXPECT_EQ(engine->GetCaps("MaxTexHeight", 0), 8192u);
    EXPECT_EQ(engine->GetCaps("MAXANISOTROPY", 0), 16u);
    EXPECT_EQ(engine->GetCaps("raster", 0), kRasterAnisotropy | kRasterMipmapLodBias);
    EXPECT_EQ(engine->GetCaps("pixelshaderversion", 0), ShaderVersion(3, 0));
    EXPECT_EQ(engine->GetCaps("maxtexwidthx", 0), 0u);
    EXPECT_EQ(engine->GetCapsText("Vendor", 0), "null device");
    EXPECT_EQ(engine->GetCapsText("raster", 0), "");
}

TEST(ProcessEngine, MadeByTheInstalledFactoryOnce) {
    int made = 0;
    SetEngineFactory([&] {
        ++made;
        return TRef<T3DEngine>(MakeRef<TNullEngine>());
    });
    // The factory's engine is created on the first call and then kept, so the second call returns
    // the same pointer.
    T3DEngine* e = Get3DEngine();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Get3DEngine(), e);
    auto screen = MakeRef<T3DScreen>();  // the process-wide engine
    EXPECT_EQ(screen->Engine(), e);
    screen.reset();
    // Reset3DEngine drops the kept engine, so the next Get3DEngine calls the factory again.
    Reset3DEngine();
    // A factory that fails means no engine, and no drawing.
    SetEngineFactory([]() -> TRef<T3DEngine> { throw std::runtime_error("no device"); });
    // A throwing factory gives a null engine. made stays 1 because that lambda never counts.
    EXPECT_EQ(Get3DEngine(), nullptr);
    EXPECT_EQ(made, 1);
    Reset3DEngine();
    // Leaving no factory installed means later tests in the process start without an engine.
    SetEngineFactory(nullptr);
    EXPECT_EQ(Get3DEngine(), nullptr);
}

TEST(PixelBuffer, ConvertsBetween32BitLayouts) {
    TPixelBuffer bgra(2, 1, TSurfaceFormat::BGRA32);
    // SetArgb takes 0xAARRGGBB. BGRA32 stores blue first and alpha last, hence 0x33 at byte 0 and
    // 0x80 at byte 3.
    bgra.SetArgb(0, 0, 0x80112233);
    bgra.SetArgb(1, 0, 0x00FFFFFF);
    EXPECT_EQ(bgra.data[0], 0x33);
    EXPECT_EQ(bgra.data[3], 0x80);
    TPixelBuffer rgba(2, 1, TSurfaceFormat::RGBA32);
    ASSERT_TRUE(ConvertPixels(bgra, rgba));
    EXPECT_EQ(rgba.data[0], 0x11);
    EXPECT_EQ(rgba.Argb(0, 0), 0x80112233u);
    TPixelBuffer bgrx(2, 1, TSurfaceFormat::BGRX32);
    ASSERT_TRUE(ConvertPixels(bgra, bgrx));
    // BGRX32 drops alpha, so reading back the fully transparent white gives an alpha of FF.
    EXPECT_EQ(bgrx.Argb(1, 0), 0xFFFFFFFFu);
    TPixelBuffer small(1, 1, TSurfaceFormat::RGBA32);
    // Conversion fails when the sizes differ, and also when the target is not a 32-bit layout.
    EXPECT_FALSE(ConvertPixels(bgra, small));
    TPixelBuffer l8(2, 1, TSurfaceFormat::L8);
    EXPECT_FALSE(ConvertPixels(bgra, l8));
}

}  // namespace
}  // namespace kv
