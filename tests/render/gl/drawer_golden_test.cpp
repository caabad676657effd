// The slide drawer on llvmpipe against reference pictures (tests/render/ref; KV_UPDATE_GOLDEN=1
// writes them). Tolerance: every channel within 16, at most 1% of the pixels off by more
// than 2.

#include "drawer_fixture.h"
#include "golden.h"

namespace kv {
namespace {

using kvtest::DrawerFixture;
using kvtest::MatchesGolden;
using kvtest::TestPicture;
using kvtest::Turned;

class DrawerGolden : public DrawerFixture {};

// Fills box parameters from the arguments. Solid boxes pass 0 as the second colour. Opacity
// defaults to 100 and antialiasing to on.
TBoxDrawParams Box(uint32_t c1, uint32_t c2, TBoxGradient gradient, bool antialias = true, double opacity = 100) {
    TBoxDrawParams p;
    p.color = c1;
    p.color2 = c2;
    p.gradient = gradient;
    p.antialias = antialias;
    p.opacity = opacity;
    return p;
}

// Six boxes on the 160 x 120 target: four 70 x 30 gradient boxes in two columns (x 6 and 84) and
// two rows (y 6 and 44), then a solid and a turned box in the bottom row.
TEST_F(DrawerGolden, BoxOfEachGradient) {
    TPixelBuffer px = Frame([](TDeviceDrawer& d) {
        d.DrawBox({6, 6, 0}, {70, 0, 0}, {0, 30, 0}, Box(0xFFFF0000, 0xFF0000FF, kBoxGradientHorizontal));
        // The second colour has alpha 0, so this gradient fades from opaque yellow to transparent
        // green over the background.
        d.DrawBox({84, 6, 0}, {70, 0, 0}, {0, 30, 0}, Box(0xFFFFFF00, 0x0000FF00, kBoxGradientVertical));
        d.DrawBox({6, 44, 0}, {70, 0, 0}, {0, 30, 0},
                  Box(0xFFFFFFFF, 0xFF000000, kBoxGradientTopLeftToBottomRight));
        d.DrawBox({84, 44, 0}, {70, 0, 0}, {0, 30, 0},
                  Box(0xFF00FFFF, 0x80FF00FF, kBoxGradientTopRightToBottomLeft));
        d.DrawBox({6, 82, 0}, {50, 0, 0}, {0, 30, 0}, Box(0xFF20C040, 0, kBoxSolid, false));
        // At 20 degrees, cos is about 0.940 and sin about 0.342. The axes are (56.4, 20.5) and
        // (-6.2, 16.9), so the top-left corner lands at about (89.9, 78.3).
        kvtest::TTurned t = Turned(115, 97, 60, 18, 20);
        // The only box that combines antialiasing, a turn and an opacity below 100.
        d.DrawBox(t.position, t.axis_x, t.axis_y, Box(0xFFFF8000, 0, kBoxSolid, true, 80));
    });
    EXPECT_TRUE(MatchesGolden(px, "drawer_boxes"));
}

TEST_F(DrawerGolden, PictureAtARotation) {
    auto picture = TestPicture();
    TPixelBuffer px = Frame([&](TDeviceDrawer& d) {
        TImageDrawParams p;
        p.antialias = true;
        // The 64 x 48 picture drawn at 1.5 times its size, turned 30 degrees about (64, 60), with
        // antialiased edges.
        kvtest::TTurned t = Turned(64, 60, 96, 72, 30);
        d.DrawImage(*picture, t.position, p, t.axis_x, t.axis_y);
        // A part of it, magnified without filtering.
        TImageDrawParams n;
        n.smooth = false;
        // A 16 x 16 texel block is drawn to 32 x 32, so each texel covers 2 x 2 pixels. Without
        // smoothing, the 8-pixel squares keep hard edges.
        n.src_left = 24, n.src_top = 16, n.src_right = 40, n.src_bottom = 32;
        d.DrawImage(*picture, {120, 10, 0}, n, {32, 0, 0}, {0, 32, 0});
    });
    EXPECT_TRUE(MatchesGolden(px, "drawer_picture_rotated"));
}

TEST_F(DrawerGolden, NestedOpacity) {
    auto picture = TestPicture();
    // A group at 50% holding a box and a picture at 60%: as objects pass their opacity
    // down, the drawer sees 50% and 30%; a border at 70% around the picture.
    TPixelBuffer px = Frame([&](TDeviceDrawer& d) {
        // The group's 50% given straight to the box.
        d.DrawBox({10, 10, 0}, {90, 0, 0}, {0, 70, 0}, Box(0xFFFF2020, 0, kBoxSolid, true, 50));
        TImageDrawParams p;
        // 50% group times 60% picture gives the 30% the drawer receives.
        p.opacity = 30;
        d.DrawImage(*picture, {50, 40, 0}, p, {96, 0, 0}, {0, 72, 0});
        TBoxDrawParams border = Box(0xFF40FF40, 0, kBoxSolid, true, 70);
        d.DrawBorder({50, 40, 0}, {96, 0, 0}, {0, 72, 0}, 3, border);
        d.DrawBox({20, 60, 0}, {40, 0, 0}, {0, 40, 0}, Box(0x80FFFFFF, 0, kBoxSolid, false, 50));
    });
    EXPECT_TRUE(MatchesGolden(px, "drawer_opacity"));
}

TEST_F(DrawerGolden, MaskedViewport) {
    auto picture = TestPicture();
    // The content fills the whole target with a gradient and puts the picture, 80 x 60, in its
    // middle.
    auto content = kvtest::Item([&](TDeviceDrawer& d) {
        d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0},
                  Box(0xFF2040FF, 0xFFFFC000, kBoxGradientHorizontal, false));
        TImageDrawParams p;
        d.DrawImage(*picture, {40, 30, 0}, p, {80, 0, 0}, {0, 60, 0});
    });
    auto mask = kvtest::Item([&](TDeviceDrawer& d) {
        // The mask's box is turned 15 degrees the other way, about (60, 60), and partly covers the
        // picture.
        kvtest::TTurned t = Turned(60, 60, 80, 60, -15);
        d.DrawBox(t.position, t.axis_x, t.axis_y, Box(0xFFFFFFFF, 0, kBoxSolid));
        // Grey: half alpha, the content's own colour.
        TColorVertex tri[3] = {
            {{100, 20, 0}, 0xFF808080}, {{155, 110, 0}, 0xFF808080}, {{95, 110, 0}, 0xFF808080}};
        // Three vertices with opacity 100.
        d.DrawColourQuad(tri, 3, 100);
    });
    // Masked drawing at opacity 80, with no pattern picture.
    TPixelBuffer px = Frame([&](TDeviceDrawer& d) { d.DrawMasked(*content, *mask, 80, nullptr); });
    EXPECT_TRUE(MatchesGolden(px, "drawer_mask"));
}

// One scene shared by the blur and unsharp tests, so their reference pictures differ only by the
// post pass: the picture drawn 1:1 and a hard-edged white box.
void BlurScene(TDeviceDrawer& d, TImage& picture) {
    TImageDrawParams p;
    d.DrawImage(picture, {20, 20, 0}, p, {64, 0, 0}, {0, 48, 0});
    d.DrawBox({100, 30, 0}, {40, 0, 0}, {0, 60, 0}, Box(0xFFFFFFFF, 0, kBoxSolid, false));
}

TEST_F(DrawerGolden, BlurComposite) {
    auto picture = TestPicture();
    // Post amount 500: strength 0.5, half blurred; 2000: strength 2, blurred twice.
    TPixelBuffer half = Frame([&](TDeviceDrawer& d) { BlurScene(d, *picture); }, 500);
    EXPECT_TRUE(MatchesGolden(half, "drawer_blur_half"));
    TPixelBuffer full = Frame([&](TDeviceDrawer& d) { BlurScene(d, *picture); }, 2000);
    EXPECT_TRUE(MatchesGolden(full, "drawer_blur_full"));
}

TEST_F(DrawerGolden, UnsharpPass) {
    auto picture = TestPicture();
    // Post amount -5000: amount 0.5. The slide brings its own background, so that the edges
    // are sharpened on both sides.
    TPixelBuffer px = Frame(
        [&](TDeviceDrawer& d) {
            // An opaque grey box over the whole target, drawn before the scene.
            d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0}, Box(0xFF606060, 0, kBoxSolid, false));
            BlurScene(d, *picture);
        },
        -5000);
    EXPECT_TRUE(MatchesGolden(px, "drawer_unsharp"));
}

TEST_F(DrawerGolden, VideoFramePlanes) {
    // 64 x 32 frame: the fill below writes 32 x 16 chroma planes, half the size in each direction.
    TRef<TVideoFrame> frame = drawer->CreateVideoFrame(64, 32, TVideoFrame::Kind::Yuv);
    ASSERT_EQ(frame->FrameKind(), TVideoFrame::Kind::Yuv);
    auto fill = [&] {
        // LockPlane sets the pitch. Rows are written at r * pitch because a row may be longer than
        // the plane's width.
        int pitch = 0;
        // Y ramps left to right; U grows downwards, V to the right.
        if (uint8_t* y = frame->LockPlane(0, pitch)) {
            for (int r = 0; r < 32; ++r)
                for (int c = 0; c < 64; ++c) y[r * pitch + c] = uint8_t(16 + c * 219 / 63);
            frame->UnlockPlane(0);
        }
        if (uint8_t* u = frame->LockPlane(1, pitch)) {
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 32; ++c) u[r * pitch + c] = uint8_t(64 + r * 8);
            frame->UnlockPlane(1);
        }
        if (uint8_t* v = frame->LockPlane(2, pitch)) {
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 32; ++c) v[r * pitch + c] = uint8_t(64 + c * 4);
            frame->UnlockPlane(2);
        }
    };
    TPixelBuffer px = Frame([&](TDeviceDrawer& d) {
        fill();
        TVideoDrawParams p;
        // The frame goes into a 128 x 96 rectangle with margins of 16 and 12, centred on the 160 x
        // 120 target.
        d.DrawVideoFrame(*frame, {16, 12, 0}, {128, 0, 0}, {0, 96, 0}, p);
    });
    EXPECT_TRUE(MatchesGolden(px, "drawer_video"));
}

}  // namespace
}  // namespace kv
