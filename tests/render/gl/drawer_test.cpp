// The slide drawer on llvmpipe where the answer is known without a reference picture.

#include <cmath>
#include <stdexcept>
#include <thread>

#include "drawer_fixture.h"
#include "gl_fixture.h"
#include "render/yuv_frame.h"

namespace kv {
namespace {

using kvtest::ColorDistance;
using kvtest::DrawerFixture;
using kvtest::Item;

constexpr uint32_t kBackground = 0xFF303030, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

class Drawer : public DrawerFixture {};

TBoxDrawParams Solid(uint32_t color, bool antialias) {
    TBoxDrawParams p;
    p.color = p.color2 = color;
    p.antialias = antialias;
    return p;
}

// Slide pixels of a 320 x 240 design shown in the 160 x 120 window.
void ShowDesign(T3DDrawer& drawer) {
    drawer.SetView({}, 320, 240, true);
}

TEST_F(Drawer, SolidBoxOverTheLeftHalfOfTheSlideIsExact) {
    ShowDesign(*drawer);
    for (bool antialias : {false, true}) {
        TPixelBuffer px = Frame(
            [&](TDeviceDrawer& d) {
                d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 240, 0}, Solid(kRed, antialias));
            },
            0, kBackground);
        ASSERT_EQ(px.width, kWidth);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // With antialiasing the right edge fades out over the pixel beyond it.
                if (antialias && x == kWidth / 2) continue;
                ASSERT_EQ(px.Argb(x, y), x < kWidth / 2 ? kRed : kBackground)
                    << x << "," << y << (antialias ? " antialiased" : "");
            }
        if (antialias) {
            const uint32_t edge = px.Argb(kWidth / 2, 60);
            EXPECT_GT((edge >> 16) & 255, 0x30u);
            EXPECT_LT((edge >> 16) & 255, 0xFFu) << "the feather is partly covered";
        }
    }
}

TEST_F(Drawer, GradientsRunBetweenTheirColours) {
    TBoxDrawParams h = Solid(kRed, false);
    h.color2 = kBlue;
    h.gradient = kBoxGradientHorizontal;
    TPixelBuffer px = Frame([&](TDeviceDrawer& d) { d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0}, h); });
    EXPECT_LE(ColorDistance(px.Argb(0, 50), kRed), 2);
    EXPECT_LE(ColorDistance(px.Argb(159, 50), kBlue), 2);
    EXPECT_LE(ColorDistance(px.Argb(80, 10), 0xFF7F0080), 2);
    // Diagonal: the mean colour along the other diagonal.
    h.gradient = kBoxGradientTopLeftToBottomRight;
    px = Frame([&](TDeviceDrawer& d) { d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0}, h); });
    EXPECT_LE(ColorDistance(px.Argb(159, 0), 0xFF800080), 3);
    EXPECT_LE(ColorDistance(px.Argb(0, 119), 0xFF800080), 3);
    EXPECT_LE(ColorDistance(px.Argb(0, 0), kRed), 3);
    EXPECT_LE(ColorDistance(px.Argb(159, 119), kBlue), 3);
}

TEST_F(Drawer, PictureDrawnOneToOneIsExact) {
    auto picture = kvtest::TestPicture();
    TPixelBuffer px = Frame(
        [&](TDeviceDrawer& d) {
            TImageDrawParams p;
            d.DrawImage(*picture, {10, 20, 0}, p, {64, 0, 0}, {0, 48, 0});
        },
        0, 0xFF000000);
    TRef<TBitmap> src = picture->GetMipLevel(0, &PfA8R8G8B8());
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            TBgra8 s = src->PixelAt(x, y);
            // Over black: colour x alpha.
            uint32_t expect = 0xFF000000u | uint32_t((s.r * s.a + 127) / 255) << 16 |
                              uint32_t((s.g * s.a + 127) / 255) << 8 | uint32_t((s.b * s.a + 127) / 255);
            ASSERT_LE(ColorDistance(px.Argb(10 + x, 20 + y), expect), 1) << x << "," << y;
        }
    EXPECT_EQ(px.Argb(9, 30), 0xFF000000u);
    EXPECT_EQ(px.Argb(74, 30), 0xFF000000u);
}

TEST_F(Drawer, TheModulationColourColoursAWhiteCoveragePicture) {
    // A text picture: white, its coverage in the alpha (half on the left, full on the right).
    auto bitmap = MakeRef<TDirectBitmap>(64, 48, PfA8R8G8B8());
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) bitmap->SetPixel(x, y, TBgra8{255, 255, 255, uint8_t(x < 32 ? 128 : 255)});
    auto picture = MakeRef<TImage>(MakeRef<TSysBitmapStore>(bitmap), "coverage");
    struct Case {
        uint32_t modulation;
        uint32_t half, full;  // over black
    };
    const Case cases[] = {
        {0xFFFFFFFF, 0xFF808080, 0xFFFFFFFF},
        {kRed, 0xFF800000, kRed},
        {0xFF00FF00, 0xFF008000, 0xFF00FF00},
        {0x80FF0000, 0xFF400000, 0xFF800000},  // the colour's alpha fades the picture
    };
    for (const Case& c : cases) {
        TPixelBuffer px = Frame(
            [&](TDeviceDrawer& d) {
                TImageDrawParams p;
                p.modulation = c.modulation;
                d.DrawImage(*picture, {10, 20, 0}, p, {64, 0, 0}, {0, 48, 0});
            },
            0, 0xFF000000);
        EXPECT_LE(ColorDistance(px.Argb(20, 40), c.half), 2) << std::hex << c.modulation << " " << px.Argb(20, 40);
        EXPECT_LE(ColorDistance(px.Argb(60, 40), c.full), 2) << std::hex << c.modulation << " " << px.Argb(60, 40);
    }
}

TEST_F(Drawer, AMaskThatDrawsNothingHidesTheContent) {
    auto content = Item([](TDeviceDrawer& d) {
        d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0}, Solid(kRed, false));
    });
    auto nothing = Item([](TDeviceDrawer&) {});
    TPixelBuffer px = Frame([&](TDeviceDrawer& d) { d.DrawMasked(*content, *nothing, 100, nullptr); });
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) ASSERT_EQ(px.Argb(x, y), kBackground) << x << "," << y;
}

TEST_F(Drawer, AWhiteMaskShowsTheContentAsItIs) {
    auto content = Item([](TDeviceDrawer& d) {
        d.DrawBox({0, 0, 0}, {80, 0, 0}, {0, 120, 0}, Solid(0xFF40C080, false));
        d.DrawBox({80, 0, 0}, {80, 0, 0}, {0, 120, 0}, Solid(0x8000FF00, false));  // half transparent
    });
    auto white = Item([](TDeviceDrawer& d) {
        d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 60, 0}, Solid(0xFFFFFFFF, false));
    });
    TPixelBuffer px = Frame([&](TDeviceDrawer& d) { d.DrawMasked(*content, *white, 100, nullptr); });
    EXPECT_LE(ColorDistance(px.Argb(20, 20), 0xFF40C080), 1);
    EXPECT_LE(ColorDistance(px.Argb(120, 20), 0xFF189818), 1);  // 50% green over the background
    EXPECT_EQ(px.Argb(20, 100), kBackground) << "below the mask";
    // At half opacity the mask halves the alpha.
    px = Frame([&](TDeviceDrawer& d) { d.DrawMasked(*content, *white, 50, nullptr); });
    EXPECT_LE(ColorDistance(px.Argb(20, 20), 0xFF387858), 2);
}

// Masked drawing keeps its passes to where the mask draws; the picture must be the one the
// passes over the whole target give, bit for bit: masks small, turned, in perspective, partly
// off the target, nested, blurred, with a pattern, and one that draws nothing.
TEST_F(Drawer, MasksKeptToTheirAreaDrawTheSamePictureAsWholeTargetPasses) {
    ShowDesign(*drawer);  // slide pixels are half target pixels: the view maps every pass
    auto picture = kvtest::TestPicture();
    auto pattern = kvtest::TestPicture(8, 6);
    TImageDrawParams smooth;
    smooth.smooth = true;
    smooth.antialias = true;
    // Content larger than the target: a picture over everything and a gradient box.
    auto content = Item([&](TDeviceDrawer& d) {
        d.DrawImage(*picture, {-40, -30, 0}, smooth, {400, 0, 0}, {0, 300, 0});
        TBoxDrawParams g = Solid(0xC0FF8000, true);
        g.color2 = 0x400080FF;
        g.gradient = kBoxGradientVertical;
        d.DrawBox({100, 60, 0}, {150, 0, 0}, {0, 120, 0}, g);
    });
    // Masks: a turned picture partly beyond the right edge; a box turned about the vertical
    // axis (in perspective) across the top edge; a grey gradient in a corner.
    const kvtest::TTurned t = kvtest::Turned(300, 150, 90, 60, 27);
    auto turned = Item([&](TDeviceDrawer& d) { d.DrawImage(*picture, t.position, smooth, t.axis_x, t.axis_y); });
    auto perspective = Item([](TDeviceDrawer& d) {
        d.DrawBox({60, -25, 0}, {80, 0, 90}, {0, 70, 0}, Solid(0xFFFFFFFF, true));
    });
    auto corner = Item([](TDeviceDrawer& d) {
        TBoxDrawParams g = Solid(0xFFFFFFFF, false);
        g.color2 = 0xFF404040;
        g.gradient = kBoxGradientTopLeftToBottomRight;
        d.DrawBox({-10, 200, 0}, {50, 0, 0}, {0, 50, 0}, g);
    });
    auto nothing = Item([](TDeviceDrawer&) {});
    auto blurred = Item([&](TDeviceDrawer& d) { d.Draw(*turned); }, 300);
    // A masked viewport inside the content of another.
    auto band = Item([](TDeviceDrawer& d) { d.DrawBox({30, 10, 0}, {200, 0, 0}, {0, 40, 0}, Solid(0xFFFFFFFF, true)); });
    auto nested = Item([&](TDeviceDrawer& d) { d.DrawMasked(*content, *band, 100, nullptr); });

    struct TCase {
        const char* name;
        TDrawItem* content;
        TDrawItem* mask;
        double opacity;
        TImage* pattern;
    } cases[] = {
        {"turned, off the right edge", content.get(), turned.get(), 100, nullptr},
        {"perspective, off the top edge", content.get(), perspective.get(), 80, nullptr},
        {"grey corner with a pattern", content.get(), corner.get(), 100, pattern.get()},
        {"nested", nested.get(), perspective.get(), 100, nullptr},
        {"blurred mask", content.get(), blurred.get(), 100, nullptr},
        {"empty mask", content.get(), nothing.get(), 100, nullptr},
    };
    for (const TCase& c : cases) {
        auto scene = [&](TDeviceDrawer& d) {
            // Something under the mask, so that the blending shows too.
            d.DrawBox({0, 0, 0}, {320, 0, 0}, {0, 240, 0}, Solid(0x8020A040, false));
            d.DrawMasked(*c.content, *c.mask, c.opacity, c.pattern);
        };
        drawer->SetLimitedMasks(false);
        // Twice: the pass targets then hold an earlier frame where the limited passes do
        // not clear them.
        Frame(scene);
        const TPixelBuffer whole = Frame(scene);
        drawer->SetLimitedMasks(true);
        const TPixelBuffer limited = Frame(scene);
        const TPixelBuffer unmasked = Frame([&](TDeviceDrawer& d) {
            d.DrawBox({0, 0, 0}, {320, 0, 0}, {0, 240, 0}, Solid(0x8020A040, false));
        });
        ASSERT_EQ(limited.width, whole.width);
        int shown = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                ASSERT_EQ(limited.Argb(x, y), whole.Argb(x, y)) << c.name << " at " << x << "," << y;
                shown += whole.Argb(x, y) != unmasked.Argb(x, y);
            }
        // Each mask but the empty one shows a good part of the content.
        if (c.mask != nothing.get()) {
            EXPECT_GT(shown, 200) << c.name;
        } else {
            EXPECT_EQ(shown, 0);
        }
    }
}

// Blurred drawing keeps its passes to what the item draws and as far as the blur spreads;
// the picture must be the one of passes over the whole target, bit for bit, even when the
// pass targets still hold a larger blur of the frame before: small and large items, half
// and strong blurs, partly off every edge, in perspective, inside a mask, and nothing.
TEST_F(Drawer, BlursKeptToTheirAreaDrawTheSamePictureAsWholeTargetPasses) {
    ShowDesign(*drawer);
    auto picture = kvtest::TestPicture();
    TImageDrawParams smooth;
    smooth.smooth = true;
    smooth.antialias = true;
    const kvtest::TTurned t = kvtest::Turned(300, 150, 90, 60, 27);
    auto band = [](TDeviceDrawer& d) { d.DrawBox({40, 90, 0}, {120, 0, 0}, {0, 24, 0}, Solid(0xD0FFFFFF, true)); };
    auto turned = [&](TDeviceDrawer& d) { d.DrawImage(*picture, t.position, smooth, t.axis_x, t.axis_y); };
    auto corner = [&](TDeviceDrawer& d) { d.DrawImage(*picture, {-20, -15, 0}, smooth, {60, 0, 0}, {0, 45, 0}); };
    auto perspective = [](TDeviceDrawer& d) { d.DrawBox({60, -25, 0}, {80, 0, 90}, {0, 70, 0}, Solid(0xFF2040FF, true)); };
    auto everything = [&](TDeviceDrawer& d) { d.DrawImage(*picture, {-40, -30, 0}, smooth, {400, 0, 0}, {0, 300, 0}); };
    auto nothing = [](TDeviceDrawer&) {};
    struct TCase {
        const char* name;
        std::function<void(TDeviceDrawer&)> draw;
        double post;
    } cases[] = {
        {"band, half", band, 500},
        {"band, strong", band, 2000},
        {"turned, off the right edge", turned, 1500},
        {"corner, off the top left", corner, 800},
        {"perspective, off the top edge", perspective, 2000},
        {"over everything", everything, 2000},
        {"nothing", nothing, 2000},
    };
    auto larger = Item(everything, 2000);
    auto white = Item([](TDeviceDrawer& d) { d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0}, Solid(0xFFFFFFFF, false)); });
    for (const TCase& c : cases) {
        auto blurred = Item(c.draw, c.post);
        for (bool masked : {false, true}) {
            auto scene = [&](TDeviceDrawer& d) {
                d.DrawBox({0, 0, 0}, {320, 0, 0}, {0, 240, 0}, Solid(0x8020A040, false));
                if (masked)
                    d.DrawMasked(*blurred, *white, 100, nullptr);
                else
                    d.Draw(*blurred);
            };
            drawer->SetLimitedBlur(false);
            const TPixelBuffer whole = Frame(scene);
            // The pass targets now hold a blur over everything.
            Frame([&](TDeviceDrawer& d) { d.Draw(*larger); });
            drawer->SetLimitedBlur(true);
            const TPixelBuffer limited = Frame(scene);
            ASSERT_EQ(limited.width, whole.width);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    ASSERT_EQ(limited.Argb(x, y), whole.Argb(x, y))
                        << c.name << (masked ? ", masked" : "") << " at " << x << "," << y;
        }
    }
}

TEST_F(Drawer, ABorderOfWidthZeroDrawsNothing) {
    TPixelBuffer px = Frame([](TDeviceDrawer& d) {
        d.DrawBorder({20, 20, 0}, {100, 0, 0}, {0, 60, 0}, 0, Solid(kRed, true));
        d.DrawBorder({20, 20, 0}, {100, 0, 0}, {0, 60, 0}, -3, Solid(kRed, true));
        d.DrawBox({20, 20, 0}, {0, 0, 0}, {0, 60, 0}, Solid(kRed, true));
    });
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) ASSERT_EQ(px.Argb(x, y), kBackground) << x << "," << y;
    // A border of 4 lies around the rectangle: the inside stays clear.
    px = Frame([](TDeviceDrawer& d) {
        d.DrawBorder({20, 20, 0}, {100, 0, 0}, {0, 60, 0}, 4, Solid(kRed, false));
    });
    EXPECT_EQ(px.Argb(16, 16), kRed);
    EXPECT_EQ(px.Argb(123, 83), kRed);
    EXPECT_EQ(px.Argb(21, 21), kBackground);
    EXPECT_EQ(px.Argb(15, 15), kBackground);
}

TEST_F(Drawer, BrokenGeometryDrawsNothing) {
    const double nan = std::nan(""), inf = INFINITY;
    auto picture = kvtest::TestPicture();
    TPixelBuffer px = Frame([&](TDeviceDrawer& d) {
        const TVec3 bad[] = {{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}};
        for (const TVec3& b : bad) {
            d.DrawImage(*picture, b, {}, {64, 0, 0}, {0, 48, 0});
            d.DrawImage(*picture, {0, 0, 0}, {}, b, {0, 48, 0});
            d.DrawBox(b, {10, 0, 0}, {0, 10, 0}, Solid(kRed, true));
            d.DrawBox({0, 0, 0}, b, {0, 10, 0}, Solid(kRed, true));
            d.DrawBorder({5, 5, 0}, {10, 0, 0}, {0, 10, 0}, float(b.x + b.y + b.z), Solid(kRed, true));
            TColorVertex tri[3] = {{b, 0xFFFF0000}, {{100, 0, 0}, 0xFFFF0000}, {{0, 100, 0}, 0xFFFF0000}};
            d.DrawColourQuad(tri, 3, 100);
        }
        TImageDrawParams p;
        p.opacity = nan;
        d.DrawImage(*picture, {0, 0, 0}, p, {64, 0, 0}, {0, 48, 0});
    });
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) ASSERT_EQ(px.Argb(x, y), kBackground) << x << "," << y;
}

TEST_F(Drawer, TransitionsDrawTheRightSlide) {
    auto old_slide = Item([](TDeviceDrawer& d) {
        d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0}, Solid(kRed, false));
    });
    auto new_slide = Item([](TDeviceDrawer& d) {
        d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0}, Solid(kBlue, false));
    });
    struct Case {
        bool is_transition;
        double elapsed;
        uint32_t expect;
    } cases[] = {
        {false, 500, kRed}, {true, -1, kBlue}, {true, 0, kBlue}, {true, 500, kBlue}, {true, 1000, kBlue}};
    for (const Case& c : cases) {
        TTransitionParams params;
        params.is_transition = c.is_transition;
        params.elapsed = c.elapsed;
        params.duration = 1000;
        TPixelBuffer px =
            Frame([&](TDeviceDrawer&) { drawer->DrawTransition(old_slide.get(), new_slide.get(), params); });
        EXPECT_EQ(px.Argb(80, 60), c.expect) << c.is_transition << " " << c.elapsed;
    }
}

TEST_F(Drawer, BackgroundBarsFrameTheSlide) {
    TPixelBuffer px = Frame([&](TDeviceDrawer& d) {
        d.DrawBox({0, 0, 0}, {160, 0, 0}, {0, 120, 0}, Solid(kRed, false));
        drawer->DrawBackgroundBars({40, 10, 120, 110}, 0x123456);
    });
    EXPECT_EQ(px.Argb(80, 60), kRed);
    EXPECT_EQ(px.Argb(40, 10), kRed) << "the slide rectangle stays";
    EXPECT_EQ(px.Argb(38, 60), 0xFF123456u);
    EXPECT_EQ(px.Argb(39, 60), kRed) << "one pixel grown";
    EXPECT_EQ(px.Argb(121, 60), 0xFF123456u);
    EXPECT_EQ(px.Argb(80, 8), 0xFF123456u);
    EXPECT_EQ(px.Argb(80, 111), 0xFF123456u);
}

TEST_F(Drawer, CentredSizeCentresTheSlide) {
    drawer->SetView({}, 320, 240, true);
    drawer->SetCentredSize(80, 60);
    TPixelBuffer px = Frame([](TDeviceDrawer& d) {
        d.DrawBox({0, 0, 0}, {320, 0, 0}, {0, 240, 0}, Solid(kRed, false));
    });
    EXPECT_EQ(drawer->EffectiveViewport().left, 40);
    EXPECT_EQ(drawer->EffectiveViewport().top, 30);
    EXPECT_EQ(px.Argb(40, 30), kRed);
    EXPECT_EQ(px.Argb(119, 89), kRed);
    EXPECT_EQ(px.Argb(39, 30), kBackground);
    EXPECT_EQ(px.Argb(120, 89), kBackground);
}

TEST_F(Drawer, UnsharpAmountReachesTheProgram) {
    // A post amount of -50 at zoom 1: amount 0.005, threshold 0.
    Frame([](TDeviceDrawer& d) { d.DrawBox({10, 10, 0}, {50, 0, 0}, {0, 50, 0}, Solid(kRed, false)); }, -50);
    const float* c = drawer->Screen()->Renderer()->ShaderConstants(false);
    EXPECT_FLOAT_EQ(c[4], 0.0f);
    EXPECT_FLOAT_EQ(c[8], 0.005f);
}

TEST_F(Drawer, VideoPlanesGiveTheirColour) {
    TRef<TVideoFrame> frame = drawer->CreateVideoFrame(32, 16, TVideoFrame::Kind::Yuv);
    auto fill = [&](int plane, uint8_t value) {
        int pitch = 0;
        uint8_t* p = frame->LockPlane(plane, pitch);
        ASSERT_TRUE(p);
        int rows = plane == 0 ? 16 : 8, cols = plane == 0 ? 32 : 16;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) p[r * pitch + c] = value;
        frame->UnlockPlane(plane);
    };
    TPixelBuffer px = Frame([&](TDeviceDrawer& d) {
        fill(0, 235), fill(1, 128), fill(2, 128);  // video white
        d.DrawVideoFrame(*frame, {0, 0, 0}, {160, 0, 0}, {0, 120, 0}, {});
    });
    EXPECT_LE(ColorDistance(px.Argb(80, 60), 0xFFFFFFFF), 4);
    EXPECT_LE(ColorDistance(px.Argb(159, 119), 0xFFFFFFFF), 4) << "the chroma edge repeats, no padding";
    EXPECT_EQ(static_cast<T3DYUV*>(frame.get())->LockCount(), 3);
    int pitch = 0;
    EXPECT_FALSE(frame->LockPlane(4, pitch)) << "a YUV frame has no RGBA plane";
}

TEST_F(Drawer, VideoFieldsChromaKeyAndCropOfOddFrames) {
    // 33 x 15: even rows white, odd rows black; the left chroma columns green (U, V of
    // pure green), the right ones grey. Chroma planes are 17 x 8.
    TRef<TVideoFrame> frame = drawer->CreateVideoFrame(33, 15, TVideoFrame::Kind::Yuv);
    auto fill = [&] {
        int pitch = 0;
        uint8_t* y = frame->LockPlane(0, pitch);
        ASSERT_TRUE(y);
        for (int r = 0; r < 15; ++r)
            for (int c = 0; c < 33; ++c) y[r * pitch + c] = r % 2 ? 16 : 235;
        frame->UnlockPlane(0);
        for (int plane = 1; plane < 3; ++plane) {
            uint8_t* p = frame->LockPlane(plane, pitch);
            ASSERT_TRUE(p);
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 17; ++c) p[r * pitch + c] = c < 8 ? (plane == 1 ? 54 : 34) : 128;
            frame->UnlockPlane(plane);
        }
    };
    auto draw = [&](TVideoDrawParams p) {
        return Frame(
            [&](TDeviceDrawer& d) {
                fill();
                d.DrawVideoFrame(*frame, {0, 0, 0}, {160, 0, 0}, {0, 120, 0}, p);
            },
            0, 0xFFFF0000);
    };
    auto luma = [](const TPixelBuffer& px, int x, int y) { return int(px.Argb(x, y) >> 8 & 0xFF); };
    // Weave: the rows alternate on screen (each source row is 8 screen rows high).
    TVideoDrawParams weave;
    TPixelBuffer px = draw(weave);
    EXPECT_GT(std::abs(luma(px, 140, 4) - luma(px, 140, 12)), 150);
    // Bob: one field fills the picture.
    for (int field : {1, 2}) {
        TVideoDrawParams bob;
        bob.deinterlace = field;
        px = draw(bob);
        for (int y : {4, 12, 60, 100}) {
            if (field == 1) {
                EXPECT_GT(luma(px, 140, y), 200) << "even field, row " << y;
            } else {
                EXPECT_LT(luma(px, 140, y), 60) << "odd field, row " << y;
            }
        }
    }
    // Chroma key on the green columns: the red background shows through there only.
    TVideoDrawParams key;
    key.chroma_key = true;
    key.chromakey[0] = 54 / 255.0f;
    key.chromakey[1] = 34 / 255.0f;
    key.deltas[0] = 0.1f;
    key.deltas[1] = 10;
    px = draw(key);
    EXPECT_LE(ColorDistance(px.Argb(10, 60), 0xFFFF0000), 8);
    EXPECT_GT(ColorDistance(px.Argb(150, 4), 0xFFFF0000), 100);
    // A crop of the right half: the grey columns fill the picture, no key colour remains.
    TVideoDrawParams crop;
    crop.image.src_left = 17;
    crop.image.src_right = 33;
    crop.image.src_bottom = 15;
    crop.deinterlace = 1;
    px = draw(crop);
    const uint32_t c = px.Argb(5, 60);
    EXPECT_LE(std::abs(int(c >> 16 & 0xFF) - int(c & 0xFF)), 6) << "grey, not green";
}

TEST_F(Drawer, PicturesPreparedAndReleasedOnAnotherThread) {
    // The loader prepares and releases pictures on its own thread, where the device's
    // context is not current: the drawer does that work at the start of its next frame.
    auto kept = kvtest::TestPicture(), dropped = kvtest::TestPicture();
    auto draw_both = [&](TDeviceDrawer& d) {
        d.DrawImage(*kept, {0, 0, 0}, {}, {64, 0, 0}, {0, 48, 0});
        d.DrawImage(*dropped, {80, 0, 0}, {}, {64, 0, 0}, {0, 48, 0});
    };
    Frame(draw_both);
    std::thread loader([&] {
        drawer->PrepareImage(*kept, {});
        drawer->ReleaseImage(*dropped);
    });
    loader.join();
    TPixelBuffer px = Frame(draw_both, 0, 0xFF000000);
    EXPECT_EQ(px.Argb(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(px.Argb(80, 0), 0xFFFFFFFFu) << "a released picture is made again when drawn";
    // Ours, the manager's and the one texture's: the old set is gone.
    EXPECT_EQ(dropped->RefCount(), 3);
}

TEST_F(Drawer, PreparedPicturesAreWrittenOverSeveralFrames) {
    // 1024 x 1024, drawn texel for texel: more than one frame's share of writing.
    auto draw = [](TImage& p) {
        return [&p](TDeviceDrawer& d) { d.DrawImage(p, {0, 0, 0}, {}, {1024, 0, 0}, {0, 1024, 0}); };
    };
    auto reference = kvtest::TestPicture(1024, 1024);
    const TPixelBuffer expected = Frame(draw(*reference));
    auto empty = Item([](TDeviceDrawer&) {});
    auto prepare = [&](TImage& p) {
        // On the drawing thread, as the engine takes a new slide list: this frame's share
        // is written at once, the rest in the next frames.
        auto item = Item([&p](TDeviceDrawer& d) { d.PrepareImage(p, {}); });
        drawer->Draw(*item);
    };
    auto slow = kvtest::TestPicture(1024, 1024);
    prepare(*slow);
    EXPECT_EQ(drawer->PreparingCount(), 1u) << "not all written at once";
    int frames = 0;
    while (drawer->PreparingCount() > 0 && frames < 50) {
        drawer->Draw(*empty);
        ++frames;
    }
    EXPECT_GE(frames, 1) << "the rest in the frames after";
    EXPECT_LT(frames, 50);
    EXPECT_EQ(Frame(draw(*slow)).data, expected.data);
    // Drawn before it is complete (four frames' share): finished for that frame, the same
    // picture.
    auto wide = kvtest::TestPicture(2048, 1024), early = kvtest::TestPicture(2048, 1024);
    const TPixelBuffer expected_wide = Frame(draw(*wide));
    prepare(*early);
    drawer->Draw(*empty);
    EXPECT_EQ(drawer->PreparingCount(), 1u);
    EXPECT_EQ(Frame(draw(*early)).data, expected_wide.data);
    drawer->Draw(*empty);
    EXPECT_EQ(drawer->PreparingCount(), 0u);
}

TEST_F(Drawer, FrameProtocol) {
    // AfterDraw runs after an exception too, and the drawer draws again afterwards.
    auto failing = Item([](TDeviceDrawer&) { throw std::runtime_error("broken object"); });
    EXPECT_THROW(drawer->Draw(*failing), std::runtime_error);
    EXPECT_EQ(failing->after_draws, 1);
    int nested_result = -1;
    auto inner = Item([](TDeviceDrawer&) {});
    auto outer = Item([&](TDeviceDrawer& d) { nested_result = d.Draw(*inner); });
    EXPECT_TRUE(drawer->Draw(*outer));
    EXPECT_EQ(nested_result, 1);
    EXPECT_EQ(outer->after_draws, 1);
    EXPECT_EQ(inner->after_draws, 0) << "nested items are drawn inside the frame only";
    // Without a ready screen nothing is drawn.
    auto unattached = MakeRef<T3DDrawer>(engine.get());
    EXPECT_FALSE(unattached->Draw(*inner));
    EXPECT_EQ(inner->after_draws, 1);
}

}  // namespace
}  // namespace kv
