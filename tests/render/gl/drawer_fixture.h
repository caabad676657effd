#pragma once
// A slide drawer on a headless OpenGL context, frames drawn in capture mode and read back,
// draw items made from functions, and a small test picture.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "image/bitmap.h"
#include "image/bitmap_store.h"
#include "render/device.h"
#include "render/drawer.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_engine.h"

namespace kvtest {

// A draw item that runs a function; counts its AfterDraw calls.
class TFnItem : public kv::TDrawItem {
public:
    explicit TFnItem(std::function<void(kv::TDeviceDrawer&)> fn, double post = 0)
        : fn_(std::move(fn)), post_(post) {}
    void Draw(kv::TDeviceDrawer& d) override {
        if (fn_) fn_(d);
    }
    double GetPostAmount() override { return post_; }
    void AfterDraw(kv::TDeviceDrawer&) override { ++after_draws; }
    int after_draws = 0;

private:
    std::function<void(kv::TDeviceDrawer&)> fn_;
    double post_;
};

inline kv::TRef<TFnItem> Item(std::function<void(kv::TDeviceDrawer&)> fn, double post = 0) {
    return kv::MakeRef<TFnItem>(std::move(fn), post);
}

// 64 x 48: squares of 8 pixels, red growing to the right, green downwards, blue in every
// other square, a white frame one pixel wide, and a half-transparent bottom-right quarter.
inline kv::TRef<kv::TImage> TestPicture(int w = 64, int h = 48) {
    auto bitmap = kv::MakeRef<kv::TDirectBitmap>(w, h, kv::PfA8R8G8B8());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            kv::TBgra8 p{uint8_t(((x / 8 + y / 8) & 1) * 255), uint8_t(y * 255 / (h - 1)),
                         uint8_t(x * 255 / (w - 1)), uint8_t(x >= w / 2 && y >= h / 2 ? 128 : 255)};
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) p = {255, 255, 255, 255};
            bitmap->SetPixel(x, y, p);
        }
    return kv::MakeRef<kv::TImage>(kv::MakeRef<kv::TSysBitmapStore>(bitmap), "test picture");
}

// Axes of a w x h rectangle turned by degrees (clockwise on the screen) about its centre
// (cx, cy); position is its turned top-left corner.
struct TTurned {
    kv::TVec3 position, axis_x, axis_y;
};
inline TTurned Turned(double cx, double cy, double w, double h, double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    kv::TVec3 ax{w * c, w * s, 0}, ay{-h * s, h * c, 0};
    return {{cx - (ax.x + ay.x) / 2, cy - (ax.y + ay.y) / 2, 0}, ax, ay};
}

class DrawerFixture : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 160, kHeight = 120;

    void SetUp() override { Open(kWidth, kHeight); }

    void Open(int32_t w, int32_t h) {
        if (!kv::HeadlessContextAvailable()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here";
        kv::SetPresentPacing(false);
        engine = kv::CreateGLEngine();
        device = kv::MakeRef<kv::TDrawDevice>(kv::TRect{0, 0, w, h});
        drawer = kv::MakeRef<kv::T3DDrawer>(engine.get());
        drawer->Attach(device.get());
        drawer->SetCaptureMode(true);
    }

    void TearDown() override {
        drawer.reset();
        device.reset();
        engine.reset();
        kv::SetPresentPacing(true);
    }

    // One frame: the background cleared, then the scene drawn as an item with that post
    // amount (nested, as the engine's root item draws its slides); the picture read back.
    kv::TPixelBuffer Frame(std::function<void(kv::TDeviceDrawer&)> scene, double post = 0,
                           uint32_t background = 0xFF303030) {
        auto inner = Item(std::move(scene), post);
        auto root = Item([&](kv::TDeviceDrawer& d) {
            d.Clear(background);
            d.Draw(*inner);
        });
        EXPECT_TRUE(drawer->Draw(*root));
        return drawer->CapturedPixels();
    }

    kv::TRef<kv::T3DEngine> engine;
    kv::TRef<kv::TDrawDevice> device;
    kv::TRef<kv::T3DDrawer> drawer;
};

}  // namespace kvtest
