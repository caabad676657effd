#pragma once
// A headless OpenGL drawing context for tests: an EGL context (llvmpipe where there is no
// GPU) behind a window-less draw device, bound to a T3DScreen, plus helpers that draw
// quads in slide pixels and read the result back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/device.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_engine.h"

namespace kvtest {

class GLFixture : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 256, kHeight = 128;

    void SetUp() override { Open(kWidth, kHeight); }

    void Open(int32_t w, int32_t h) {
        if (!kv::HeadlessContextAvailable())
            GTEST_SKIP()
                << "no OpenGL 3.3 context can be made here (EGL surfaceless and device platforms failed)";
        kv::SetPresentPacing(false);
        engine = kv::CreateGLEngine();
        device = kv::MakeRef<kv::TDrawDevice>(kv::TRect{0, 0, w, h});
        screen = kv::MakeRef<kv::T3DScreen>(engine.get());
        screen->SetDrawDevice(device.get());
        ASSERT_TRUE(screen->BeginScene()) << "the headless renderer must be ready";
        r = screen->Renderer();
    }

    void TearDown() override {
        screen.reset();
        device.reset();
        engine.reset();
        kv::SetPresentPacing(true);
    }

    // Two triangles over (x0, y0)-(x1, y1) at depth z, corner colours left/right, one
    // texture-coordinate set per texture rectangle given (u0, v0, u1, v1).
    kv::TRef<kv::T3DVertexList> Quad(double x0, double y0, double x1, double y1, uint32_t left,
                                     uint32_t right, std::vector<std::array<float, 4>> uv = {},
                                     double z = 0) {
        auto list = r->CreateVertexList(6, kv::kVertexDiffuse, int(uv.size()));
        EXPECT_TRUE(list);
        if (!list) return list;
        struct C {
            double x, y;
            int u, v;
            uint32_t c;
        } corners[6] = {{x0, y0, 0, 0, left},  {x1, y0, 1, 0, right}, {x0, y1, 0, 1, left},
                        {x1, y0, 1, 0, right}, {x1, y1, 1, 1, right}, {x0, y1, 0, 1, left}};
        kv::TUniversalVertex v[6];
        for (int i = 0; i < 6; ++i) {
            kv::TVec3 d = screen->ToDevice({corners[i].x, corners[i].y, z});
            v[i].x = float(d.x), v[i].y = float(d.y), v[i].z = float(d.z);
            v[i].diffuse = corners[i].c;
            for (size_t s = 0; s < uv.size(); ++s) {
                v[i].tex[s][0] = corners[i].u ? uv[s][2] : uv[s][0];
                v[i].tex[s][1] = corners[i].v ? uv[s][3] : uv[s][1];
            }
        }
        list->Write(0, v, 6);
        list->SetPrimitives(0, 2, kv::kPrimTriangleList);
        return list;
    }

    bool Draw(kv::T3DVertexList* list, std::vector<kv::TBaseTexture*> textures = {}, uint32_t flags = 0) {
        if (!textures.empty()) flags |= kv::kDrawTextured;
        return r->DrawPrimitives(textures.data(), int(textures.size()) - 1, flags, list,
                                 int(textures.size()));
    }

    void FillQuad(double x0, double y0, double x1, double y1, uint32_t color) {
        auto q = Quad(x0, y0, x1, y1, color, color);
        EXPECT_TRUE(Draw(q.get(), {}, kv::kDrawModulateColor | kv::kDrawModulateAlpha));
    }

    kv::TPixelBuffer Read(kv::T3DSurface* surface = nullptr) {
        kv::TPixelBuffer out;
        EXPECT_TRUE(r->ReadPixels(surface, out));
        return out;
    }

    // A texture whose level 0 is filled by a function of (x, y).
    template <class F>
    kv::TRef<kv::T3DTexture> MakeTexture(uint8_t kind, int32_t w, int32_t h, F pixel) {
        auto tex = r->CreateTexture(kind, w, false, h);
        EXPECT_TRUE(tex);
        if (!tex) return tex;
        kv::T3DSurface* level = tex->GetSurface(0);
        kv::TPixelBuffer* view = level->Lock(nullptr, false, true);
        EXPECT_TRUE(view);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) pixel(*view, x, y);
        EXPECT_TRUE(level->Unlock(view));
        return tex;
    }

    kv::TRef<kv::T3DEngine> engine;
    kv::TRef<kv::TDrawDevice> device;
    kv::TRef<kv::T3DScreen> screen;
    kv::T3DRenderer* r = nullptr;
};

// Channel distance of two ARGB colours.
inline int ColorDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s = 0; s < 32; s += 8) d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
    return d;
}

}  // namespace kvtest
