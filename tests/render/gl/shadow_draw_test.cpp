// Drop shadow pictures drawn on llvmpipe: the cheap ways of drawing them (only the part
// that shows, from the coarse level that still holds the blur) give the picture the whole
// texture at full size gives.

#include <algorithm>

#include "drawer_fixture.h"
#include "gl_fixture.h"
#include "model/shadow_generator.h"

namespace kv {
namespace {

using kvtest::ColorDistance;
using kvtest::DrawerFixture;

class ShadowDraw : public DrawerFixture {};

int LargestDifference(const TPixelBuffer& a, const TPixelBuffer& b) {
    int most = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) most = std::max(most, ColorDistance(a.Argb(x, y), b.Argb(x, y)));
    return most;
}

TEST_F(ShadowDraw, ThePartThatShowsAndTheCoarseLevelDrawTheWholeShadow) {
    const struct {
        const char* what;
        float w, h, blur;
        int level;  // expected coarse level
    } cases[] = {
        {"a wide blur", 100, 60, 20, 2},
        {"a small blur", 100, 60, 4, 0},
        {"a blur of a few pixels on a small shape", 30, 20, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TShadowParams params;
        params.right = c.w, params.bottom = c.h, params.blur = c.blur;
        ASSERT_EQ(TShadowGenerator::DrawLevel(params), c.level);
        TRef<TDirectBitmap> bitmap = TShadowGenerator::Make(params, nullptr);
        ASSERT_TRUE(bitmap);
        auto picture = MakeRef<TImage>(MakeRef<TSysBitmapStore>(TRef<TBitmap>(bitmap)), "shadow");
        const TRect shown = TShadowGenerator::VisibleBounds(*bitmap);
        ASSERT_FALSE(shown.IsEmpty());
        // Turned, and drawn a little smaller than its size (as shadows mostly are).
        const auto q = kvtest::Turned(80, 60, bitmap->Width() * 0.7, bitmap->Height() * 0.7, 20);
        const auto frame = [&](int level, bool cut) {
            return Frame(
                [&](TDeviceDrawer& d) {
                    TImageDrawParams p;
                    p.opacity = 59;
                    p.modulation = 0xFF000000;
                    p.level = level;
                    if (cut) p.shown_part = shown;
                    d.DrawImage(*picture, q.position, p, q.axis_x, q.axis_y);
                },
                0, 0xFFE0E0E0);
        };
        const TPixelBuffer whole = frame(0, false);
        // The shadow darkens the middle: the comparison sees it.
        EXPECT_GT(ColorDistance(whole.Argb(80, 60), 0xFFE0E0E0), 60);
        EXPECT_LE(LargestDifference(whole, frame(0, true)), 1);
        // One level coarser already moves pixels by 3 to 6 steps.
        EXPECT_LE(LargestDifference(whole, frame(c.level, true)), 2);
    }
}

}  // namespace
}  // namespace kv
