// Drawing on the OpenGL device, headless: known shapes into the back buffer and render
// targets, read back and compared pixel by pixel.

#include <array>
#include <cstring>

#include "gl_fixture.h"

namespace kv {
namespace {

using kvtest::ColorDistance;
using kvtest::GLFixture;

constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

class GLDraw : public GLFixture {};

// ClearRect takes {left, top, right, bottom} with the right and bottom edges exclusive, so {10,
// 20, 30, 25} fills x 10 to 29 and y 20 to 24, a 20 x 5 strip; every other pixel must keep the
// full-screen clear colour.
TEST_F(GLDraw, ClearAndClearRect) {
    screen->Clear(0xFF336699);
    screen->ClearRect(0xFF00FF00, {10, 20, 30, 25});
    TPixelBuffer px = Read();
    ASSERT_EQ(px.width, kWidth);
    ASSERT_EQ(px.height, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            bool in = x >= 10 && x < 30 && y >= 20 && y < 25;
            ASSERT_EQ(px.Argb(x, y), in ? 0xFF00FF00u : 0xFF336699u) << x << "," << y;
        }
}

TEST_F(GLDraw, QuadCoversExactlyItsPixels) {
    screen->Clear(kBlack);
    FillQuad(10, 20, 50, 60, kRed);
    TPixelBuffer px = Read();
    int red = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            bool in = x >= 10 && x < 50 && y >= 20 && y < 60;
            ASSERT_EQ(px.Argb(x, y), in ? kRed : kBlack) << x << "," << y;
            red += in;
        }
    // The quad from (10, 20) to (50, 60) lights 40 x 40 = 1600 pixels; nothing on column 50 or row
    // 60 may be lit, so the edges of drawn shapes are exclusive too.
    EXPECT_EQ(red, 40 * 40);
}

TEST_F(GLDraw, TriangleCoversItsHalfUpToTheDiagonal) {
    screen->Clear(kBlack);
    // Vertices are built by hand here: each slide point goes through ToDevice before it is stored,
    // so the list holds device coordinates, not slide pixels.
    auto list = r->CreateVertexList(3, kVertexDiffuse, 0);
    TUniversalVertex v[3];
    double pts[3][2] = {{0, 0}, {64, 0}, {0, 64}};
    for (int i = 0; i < 3; ++i) {
        TVec3 d = screen->ToDevice({pts[i][0], pts[i][1], 0});
        v[i].x = float(d.x), v[i].y = float(d.y), v[i].diffuse = kWhite;
    }
    list->Write(0, v, 3);
    list->SetPrimitives(0, 1, kPrimTriangleList);
    ASSERT_TRUE(Draw(list.get()));
    TPixelBuffer px = Read();
    for (int32_t y = 0; y < 70; ++y)
        for (int32_t x = 0; x < 70; ++x) {
            // A pixel centre (x + 0.5, y + 0.5) is inside the triangle when x + y + 1 < 64; for x
            // + y == 63 the centre lies exactly on the hypotenuse, so that diagonal is skipped.
            // The loop runs to 70 so pixels beyond both legs are checked as black.
            if (x + y == 63) continue;  // centre on the edge: the rasteriser's tie
            ASSERT_EQ(px.Argb(x, y), x + y < 63 ? kWhite : kBlack) << x << "," << y;
        }
}

TEST_F(GLDraw, VertexColoursAreInterpolated) {
    screen->Clear(kBlack);
    auto q = Quad(0, 0, 256, 8, kBlack, kWhite);
    ASSERT_TRUE(Draw(q.get()));
    TPixelBuffer px = Read();
    for (int32_t x = 0; x < 256; ++x) {
        // The ramp runs from black at x = 0 to white at x = 256 and is sampled at pixel centres: x
        // = 0 expects 0, x = 128 expects int(127.998 + 0.5) = 128, x = 255 expects 255. A
        // tolerance of one level allows for interpolation rounding.
        int expect = int((x + 0.5) / 256.0 * 255.0 + 0.5);
        // Only the blue byte is read; the ramp is grey, so every colour channel carries the same
        // value. Row 4 is in the middle of the 8-pixel-high quad.
        int got = int(px.Argb(x, 4) & 255);
        EXPECT_NEAR(got, expect, 1) << x;
    }
}

TEST_F(GLDraw, TextureDrawnOneToOneIsReproducedExactly) {
    // Each channel stays within a byte for a 64 x 32 texture: red peaks at 63 * 4 = 252, green at
    // 31 * 8 = 248 and blue at 63 * 3 = 189. This keeps every texel distinct enough to catch a
    // shift or a flip.
    auto pattern = [](int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 8) << 8 | uint32_t((x ^ y) * 3);
    };
    auto tex = MakeTexture(kTexColor, 64, 32,
                           [&](TPixelBuffer& b, int32_t x, int32_t y) { b.SetArgb(x, y, pattern(x, y)); });
    ASSERT_TRUE(tex);
    // The quad is drawn at exact size on pixel boundaries, so point and linear filtering both
    // sample texel centres and must reproduce every texel exactly.
    for (uint8_t filter : {kFilterPoint, kFilterLinear}) {
        screen->Clear(kBlack);
        tex->SetFilter(filter);
        auto q = Quad(100, 50, 164, 82, kWhite, kWhite, {{0, 0, 1, 1}});
        ASSERT_TRUE(Draw(q.get(), {tex.get()}));
        TPixelBuffer px = Read();
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 64; ++x)
                ASSERT_EQ(px.Argb(100 + x, 50 + y), pattern(x, y)) << int(filter) << ": " << x << "," << y;
        // (99, 50) lies just left of the quad and (164, 81) just right of it, so the draw must not
        // spill by one pixel.
        EXPECT_EQ(px.Argb(99, 50), kBlack);
        EXPECT_EQ(px.Argb(164, 81), kBlack);
    }
    // What was uploaded reads back from the texture itself.
    TPixelBuffer back;
    ASSERT_TRUE(tex->GetSurface(0)->CopyTo(back));
    EXPECT_EQ(back.Argb(63, 31), pattern(63, 31));
    // A 2 x 2 region; the locked view is indexed from the region's corner, so view (1, 1) is texel
    // (11, 6).
    TRect part{10, 5, 12, 7};
    TPixelBuffer* view = tex->GetSurface(0)->Lock(&part, true);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->width, 2);
    EXPECT_EQ(view->Argb(1, 1), pattern(11, 6));
    tex->GetSurface(0)->Unlock(view);
}

TEST_F(GLDraw, StagesCombineTexturesAndVertexColour) {
    auto red = MakeTexture(kTexColor, 4, 4,
                           [](TPixelBuffer& b, int32_t x, int32_t y) { b.SetArgb(x, y, 0x80FF0000); });
    auto grey = MakeTexture(kTexColor, 4, 4,
                            [](TPixelBuffer& b, int32_t x, int32_t y) { b.SetArgb(x, y, 0xFF808080); });
    struct Case {
        uint32_t flags;
        uint32_t vertex;
        // Expected results are for drawing over the black clear. With the texture alone,
        // 0x80FF0000 at half alpha gives red 0x80; red modulated by green gives zero in each
        // channel; vertex alpha 0 modulating the texture alpha leaves nothing visible.
        uint32_t expect;  // over black
    } cases[] = {
        // Texture alone: its colour at its own alpha.
        {kDrawTextured, 0xFF00FF00, 0xFF800000},
        // Modulated by the vertex colour: red x green is black.
        {kDrawTextured | kDrawModulateColor, 0xFF00FF00, 0xFF000000},
        // Vertex alpha 0 modulating: nothing shows.
        {kDrawTextured | kDrawModulateAlpha, 0x00FFFFFF, kBlack},
    };
    for (const Case& c : cases) {
        screen->Clear(kBlack);
        auto q = Quad(0, 0, 16, 16, c.vertex, c.vertex, {{0, 0, 1, 1}});
        ASSERT_TRUE(Draw(q.get(), {red.get()}, c.flags));
        EXPECT_LE(ColorDistance(Read().Argb(8, 8), c.expect), 1) << c.flags;
    }
    // Two stages: the second modulates the first's result (coordinate set 1 for stage 1).
    screen->Clear(kBlack);
    // Both coordinate sets are given because stage 1 reads set 1. Grey 0x80 times grey 0x80 gives
    // about 0x80 * 0x80 / 255 = 0x40 in each channel.
    auto q = Quad(0, 0, 16, 16, kWhite, kWhite, {{0, 0, 1, 1}, {0, 0, 1, 1}});
    ASSERT_TRUE(Draw(q.get(), {grey.get(), grey.get()}, kDrawModulateColor | kDrawModulateAlpha));
    EXPECT_LE(ColorDistance(Read().Argb(8, 8), 0xFF404040), 1);
}

// Over blue, normal blending of 0x80FF0000 gives red 255 * 0.5 = 0x80 and blue 255 * (1 - 128/255)
// = 0x7F. Maximum blending takes each channel's larger value: red FF from the source, blue FF from
// the destination.
TEST_F(GLDraw, BlendModes) {
    struct Case {
        uint8_t mode;
        uint32_t expect;
    } cases[] = {
        {kBlendNormal, 0xFF80007F},   // src alpha over
        {kBlendMaximum, 0xFFFF00FF},  // per channel maximum
    };
    for (const Case& c : cases) {
        screen->Clear(kBlue);
        r->SetBlendMode(c.mode);
        FillQuad(0, 0, 32, 32, 0x80FF0000);
        EXPECT_LE(ColorDistance(Read().Argb(16, 16), c.expect), 1) << int(c.mode);
    }
    // The blend mode persists on the renderer, so it is restored before the following draws.
    r->SetBlendMode(kBlendNormal);

    // A premultiplied texture is added, not weighted by its alpha again.
    auto pre = MakeTexture(kTexColor, 4, 4,
                           [](TPixelBuffer& b, int32_t x, int32_t y) { b.SetArgb(x, y, 0x80800000); });
    // Premultiplied 0x80800000 is drawn as source + destination * (1 - alpha): red 0x80 and blue
    // 0x7F, the same result as straight 0x80FF0000 under normal blending.
    pre->premultiplied = true;
    screen->Clear(kBlue);
    auto q = Quad(0, 0, 32, 32, kWhite, kWhite, {{0, 0, 1, 1}});
    ASSERT_TRUE(Draw(q.get(), {pre.get()}));
    EXPECT_LE(ColorDistance(Read().Argb(16, 16), 0xFF80007F), 1);

    // Separate alpha into a target with alpha: alpha accumulates as src + dst (1 - src).
    auto rt = r->CreateTexture(kTexTargetAlpha, 32, false, 32);
    screen->PushRenderTarget(rt.get());
    screen->Clear(0x80000000);
    r->SetBlendMode(kBlendSeparateAlpha);
    FillQuad(0, 0, 32, 32, 0x80FF0000);
    r->SetBlendMode(kBlendNormal);
    screen->PopRenderTarget();
    uint32_t got = Read(rt->GetSurface(0)).Argb(16, 16);
    // Colour follows source-over, so red becomes 0x80 over black. Alpha accumulates as 0.5 + 0.5 *
    // (1 - 0.5) = 0.75, which is 0xC0.
    EXPECT_LE(ColorDistance(got, 0xC0800000), 1) << std::hex << got;
    // Normal blending into the same target lets alpha follow the colour rule.
    screen->PushRenderTarget(rt.get());
    screen->Clear(0x80000000);
    FillQuad(0, 0, 32, 32, 0x80FF0000);
    screen->PopRenderTarget();
    got = Read(rt->GetSurface(0)).Argb(16, 16);
    // Under normal blending, alpha is blended like colour: 0.5 * 0.5 + 0.5 * 0.5 = 0.5, which is
    // 0x80.
    EXPECT_LE(ColorDistance(got, 0x80800000), 1) << std::hex << got;
}

TEST_F(GLDraw, RenderTargetKeepsTopLeftAndDrawsBackUpright) {
    auto rt = r->CreateTexture(kTexTargetAlpha, 128, false, 64);
    ASSERT_TRUE(rt);
    screen->Clear(kBlack);
    screen->PushRenderTarget(rt.get(), 0, 0);
    screen->Clear(0x00000000);
    FillQuad(0, 0, 64, 32, kRed);
    FillQuad(120, 60, 128, 64, kBlue);
    screen->PopRenderTarget();
    TPixelBuffer t = Read(rt->GetSurface(0));
    EXPECT_EQ(t.Argb(0, 0), kRed);
    EXPECT_EQ(t.Argb(63, 31), kRed);
    EXPECT_EQ(t.Argb(64, 31), 0u);
    EXPECT_EQ(t.Argb(127, 63), kBlue);
    // Red fills rows 0 to 31; if the target were stored flipped vertically, red would sit in rows
    // 32 to 63, and (0, 63) would read red instead of transparent.
    EXPECT_EQ(t.Argb(0, 63), 0u);

    // Drawn as a texture, one texel per pixel: still upright.
    rt->SetFilter(kFilterPoint);
    // Each texel maps to one pixel at offset (50, 20). Texel (63, 31) lands on (113, 51). Texel
    // (64, 31) is transparent, so the black beneath shows through at (114, 51). Texel (127, 63)
    // lands on (177, 83).
    auto q = Quad(50, 20, 178, 84, kWhite, kWhite, {{0, 0, 1, 1}});
    ASSERT_TRUE(Draw(q.get(), {rt.get()}));
    TPixelBuffer px = Read();
    EXPECT_EQ(px.Argb(50, 20), kRed);
    EXPECT_EQ(px.Argb(113, 51), kRed);
    EXPECT_EQ(px.Argb(114, 51), kBlack);
    EXPECT_EQ(px.Argb(177, 83), kBlue);

    // A target pushed with an origin shows the slide from there.
    screen->PushRenderTarget(rt.get(), 100, 40);
    screen->Clear(0x00000000);
    FillQuad(100, 40, 110, 45, kWhite);
    screen->PopRenderTarget();
    t = Read(rt->GetSurface(0));
    EXPECT_EQ(t.Argb(0, 0), kWhite);
    EXPECT_EQ(t.Argb(9, 4), kWhite);
    EXPECT_EQ(t.Argb(10, 4), 0u);
}

TEST_F(GLDraw, StretchRectCopiesWithoutFiltering) {
    auto a = r->CreateTexture(kTexTarget, 64, false, 64);
    auto b = r->CreateTexture(kTexTarget, 64, false, 64);
    screen->PushRenderTarget(a.get());
    screen->Clear(kBlack);
    FillQuad(0, 0, 8, 4, kRed);
    screen->PopRenderTarget();
    screen->PushRenderTarget(b.get());
    screen->Clear(kBlue);
    screen->PopRenderTarget();
    // The 8 x 4 source is stretched into a 16 x 8 destination at (16, 8), doubling it. The
    // destination edges are exclusive, so (32, 15) and (16, 16) keep the blue clear.
    TRect src{0, 0, 8, 4}, dst{16, 8, 32, 16};
    ASSERT_TRUE(r->StretchRect(a->GetSurface(0), b->GetSurface(0), 1, &src, &dst));
    TPixelBuffer t = Read(b->GetSurface(0));
    EXPECT_EQ(t.Argb(16, 8), kRed);
    EXPECT_EQ(t.Argb(31, 15), kRed);
    EXPECT_EQ(t.Argb(32, 15), kBlue);
    EXPECT_EQ(t.Argb(16, 16), kBlue);
    // Into the back buffer as well.
    screen->Clear(kBlack);
    TRect bb{200, 100, 208, 104};
    ASSERT_TRUE(r->StretchRect(a->GetSurface(0), r->GetBackBuffer(), 1, &src, &bb));
    EXPECT_EQ(Read().Argb(200, 100), kRed);
    TRect outside{60, 60, 70, 70};
    // A source rectangle reaching beyond the 64 x 64 surface is refused, and the refusal is
    // recorded as an invalid call.
    EXPECT_FALSE(r->StretchRect(a->GetSurface(0), b->GetSurface(0), 1, &outside, &dst));
    EXPECT_EQ(r->LastError(), kDxErrInvalidCall);
}

TEST_F(GLDraw, LuminanceAnd565Textures) {
    auto lum = r->CreateTexture(kTexLuminance, 4, false, 4);
    TPixelBuffer* v = lum->GetSurface(0)->Lock(nullptr, false, true);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->format, TSurfaceFormat::L8);
    // 77 is 0x4D, so with a white vertex colour each colour channel of the drawn pixel reads 0x4D
    // at full alpha.
    std::fill(v->data.begin(), v->data.end(), 77);
    lum->GetSurface(0)->Unlock(v);
    auto c565 = r->CreateTexture(kTex565, 4, false, 4);
    v = c565->GetSurface(0)->Lock(nullptr, false, true);
    ASSERT_TRUE(v);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            // In 565 layout, 0xF800 sets all five red bits and 0x07E0 all six green bits. Both
            // expand to full 0xFF channels, as checked at 497 and 498.
            uint16_t value = y < 2 ? 0xF800 : 0x07E0;  // red, then green
            // Each texel is two bytes; memcpy writes the value in host byte order.
            std::memcpy(v->Row(y) + 2 * x, &value, 2);
        }
    c565->GetSurface(0)->Unlock(v);

    screen->Clear(kBlack);
    auto q1 = Quad(0, 0, 4, 4, kWhite, kWhite, {{0, 0, 1, 1}});
    auto q2 = Quad(10, 0, 14, 4, kWhite, kWhite, {{0, 0, 1, 1}});
    lum->SetFilter(kFilterPoint);
    c565->SetFilter(kFilterPoint);
    ASSERT_TRUE(Draw(q1.get(), {lum.get()}));
    ASSERT_TRUE(Draw(q2.get(), {c565.get()}));
    TPixelBuffer px = Read();
    EXPECT_EQ(px.Argb(1, 1), 0xFF4D4D4Du);
    EXPECT_EQ(px.Argb(10, 0), kRed);
    EXPECT_EQ(px.Argb(13, 3), 0xFF00FF00u);
}

TEST_F(GLDraw, VolumeTextureThroughAPixelProgram) {
    auto vol = r->CreateVolumeTexture(4, 4, 4);
    ASSERT_TRUE(vol);
    TPixelBuffer* v = vol->LockBox(0, nullptr);
    ASSERT_TRUE(v);
    // The 4 x 4 x 4 volume is locked as four stacked 4-row slices, 16 rows in all, and slice z row
    // y is row z * 4 + y.
    EXPECT_EQ(v->height, 16);
    for (int32_t z = 0; z < 4; ++z)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                v->SetArgb(x, z * 4 + y,
                           0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 60) << 8 | uint32_t(z * 60));
    ASSERT_TRUE(vol->UnlockBox(0, v));
    // A box reads back what was written.
    TBox box{1, 2, 3, 2, 3, 4};
    v = vol->LockBox(0, &box);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Argb(0, 0), 0xFF3C78B4u);
    vol->UnlockBox(0, v);

    const char* program = R"(#version 330 core
in vec4 kv_Color;
uniform sampler3D s1;
uniform vec4 c[32];
out vec4 kv_FragColor;
void main() { kv_FragColor = texture(s1, c[0].xyz) * kv_Color; }
)";
    TRef<T3DShader> ps = r->CreateShader(program, false);
    ASSERT_TRUE(ps);
    EXPECT_FALSE(ps->IsVertexShader());
    // Stage 1 matches the sampler s1 in the program. The constants written from index 0 fill c[0].
    ASSERT_TRUE(r->SetTexture(1, vol.get()));
    ASSERT_TRUE(r->SetShader(ps.get()));
    // (2.5/4, 1.5/4, 3.5/4) is the centre of texel x 2, y 1, z 3, which holds red 120, green 60
    // and blue 180, giving 0xFF783CB4 under a white vertex colour.
    float c0[4] = {2.5f / 4, 1.5f / 4, 3.5f / 4, 0};
    ASSERT_TRUE(r->SetShaderConstants(0, c0, false, 1));
    screen->Clear(kBlack);
    FillQuad(0, 0, 8, 8, kWhite);
    r->SetShader(nullptr);
    r->SetTexture(1, nullptr);
    EXPECT_LE(ColorDistance(Read().Argb(4, 4), 0xFF783CB4), 1);

    // Source that fails to compile yields no shader and an invalid-call error.
    EXPECT_FALSE(r->CreateShader("#version 330 core\nvoid main() { nonsense }", false));
    EXPECT_EQ(r->LastError(), kDxErrInvalidCall);
}

TEST_F(GLDraw, CullingDropsCounterClockwiseFaces) {
    auto tri = [&](bool clockwise) {
        auto list = r->CreateVertexList(3, kVertexDiffuse, 0);
        double pts[3][2] = {{10, 10}, {40, 10}, {10, 40}};  // clockwise as seen
        // Swapping the second and third points reverses the winding. (15, 15) lies inside the
        // triangle either way.
        if (!clockwise) std::swap(pts[1], pts[2]);
        TUniversalVertex v[3];
        for (int i = 0; i < 3; ++i) {
            TVec3 d = screen->ToDevice({pts[i][0], pts[i][1], 0});
            v[i].x = float(d.x), v[i].y = float(d.y), v[i].diffuse = kRed;
        }
        list->Write(0, v, 3);
        list->SetPrimitives(0, 1, kPrimTriangleList);
        return list;
    };
    struct Case {
        bool cull_none, clockwise, drawn;
    } cases[] = {{true, true, true}, {true, false, true}, {false, true, true}, {false, false, false}};
    for (const Case& c : cases) {
        screen->Clear(kBlack);
        r->SetCullNone(c.cull_none);
        auto l = tri(c.clockwise);
        ASSERT_TRUE(Draw(l.get()));
        EXPECT_EQ(Read().Argb(15, 15), c.drawn ? kRed : kBlack) << c.cull_none << c.clockwise;
    }
    // Culling is left off again so the fixture's later draws are not culled.
    r->SetCullNone(true);
}

TEST_F(GLDraw, DesignOf1080pMapsExactlyInto720p) {
    // The must-show case at full size: a 1920 x 1080 slide in a 1280 x 720 window.
    TearDown();
    Open(1280, 720);
    // s = 1.5. Slide quad 300 to 1500 by 150 to 900 divides to 200 to 1000 by 100 to 600, giving
    // 800 x 500 pixels.
    const double s = 1920.0 / 1280.0;
    screen->SetCamera(720 / s, 1280 / s, 720, 1280, 0, 0);
    screen->Clear(kBlack);
    auto q = Quad(300, 150, 1500, 900, kWhite, kWhite);  // slide pixels
    ASSERT_TRUE(Draw(q.get()));
    TPixelBuffer px = Read();
    int64_t filled = 0;
    for (int32_t y = 0; y < 720; ++y)
        for (int32_t x = 0; x < 1280; ++x) {
            bool in = x >= 200 && x < 1000 && y >= 100 && y < 600;
            uint32_t p = px.Argb(x, y);
            ASSERT_EQ(p, in ? kWhite : kBlack) << x << "," << y;
            filled += in;
        }
    EXPECT_EQ(filled, 800 * 500);
    // Depth, one slide pixel per pixel: a full-window quad as far behind the slide as the
    // eye is before it is drawn at half its size, about the centre.
    screen->SetCamera(720, 1280, 720, 1280, 0, 0);
    screen->Clear(kBlack);
    // At depth 720, with the eye 720 before the slide, the scale is 720 / (720 + 720) = 1/2. The
    // 1280 x 720 quad shrinks to 640 x 360 about (640, 360), covering x 320 to 959 and y 180 to
    // 539; the six reads check both sides of each edge.
    auto far = Quad(0, 0, 1280, 720, kWhite, kWhite, {}, 720);
    ASSERT_TRUE(Draw(far.get()));
    px = Read();
    EXPECT_EQ(px.Argb(320, 180), kWhite);
    EXPECT_EQ(px.Argb(959, 539), kWhite);
    EXPECT_EQ(px.Argb(319, 180), kBlack);
    EXPECT_EQ(px.Argb(960, 539), kBlack);
    EXPECT_EQ(px.Argb(320, 179), kBlack);
    EXPECT_EQ(px.Argb(959, 540), kBlack);
}

TEST_F(GLDraw, CapabilitiesComeFromTheGLLimits) {
    EXPECT_GE(engine->GetCaps("maxtexwidth", 0), 2048u);
    // A mixed-case name still finds the capability. The test also expects the height limit to
    // equal the width limit.
    EXPECT_EQ(engine->GetCaps("MaxTexHeight", 0), engine->GetCaps("maxtexwidth", 0));
    EXPECT_GE(engine->GetCaps("maxanisotropy", 0), 1u);
    EXPECT_NE(engine->GetCaps("raster", 0) & kRasterMipmapLodBias, 0u);
    // An unknown capability name reads as 0.
    EXPECT_EQ(engine->GetCaps("nonsense", 0), 0u);
    EXPECT_FALSE(engine->GetCapsText("vendor", 0).empty());
    EXPECT_EQ(engine->GetShaderLevel(0), 2);
    EXPECT_EQ(r->GetPixelOffset().x, 0.0f);
    EXPECT_EQ(r->GetPixelOffset().y, 0.0f);
    EXPECT_TRUE(r->L8Supported());
}

TEST_F(GLDraw, FailingCallsAnswerFalse) {
    // A width of 1 << 20 exceeds the texture limit and fails as an invalid call.
    EXPECT_FALSE(r->CreateTexture(kTexColor, 1 << 20, false, 4));
    EXPECT_EQ(r->LastError(), kDxErrInvalidCall);
    auto list = r->CreateVertexList(3, kVertexDiffuse, 0);
    // Two triangles from a list need 2 * 3 = 6 vertices, but only 3 are held. The draw is refused,
    // and the same list draws once it asks for one triangle.
    list->SetPrimitives(0, 2, kPrimTriangleList);  // needs 6 vertices, holds 3
    EXPECT_FALSE(Draw(list.get()));
    EXPECT_EQ(r->LastError(), kDxErrInvalidCall);
    list->SetPrimitives(0, 1, kPrimTriangleList);
    EXPECT_TRUE(Draw(list.get()));
    // A zero-size viewport is refused, while a 10 x 10 one is accepted.
    EXPECT_FALSE(r->SetViewport({0, 0, 0, 0}, 0, 1));
    EXPECT_TRUE(r->SetViewport({0, 0, 10, 10}, 0, 1));
}

}  // namespace
}  // namespace kv
