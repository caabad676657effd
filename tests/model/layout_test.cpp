/*
 * Checks the geometry helpers of the layout model: the factor that scales a natural size into a
 * panel, scaled rotation rows, composing a local transform into its parent, projecting a point
 * through an eye, the facing test, and casting a screen point back onto a plane. Each test also
 * feeds zero, negative or non-finite input and expects a neutral or finite result.
 */
#include "model/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// PlaceInto takes the smaller side ratio and Cover the larger: for 4000 x 3000 in 1920 x 1080 the
// ratios are 0.48 and 0.36, so PlaceInto gives 0.36 and Cover 0.48; any size that is not positive
// and finite gives 1.
TEST(Layout, FitFactors) {
    const struct {
        TFitMode mode;
        TSizeD n, p;
        double f;
    } cases[] = {
        {TFitMode::PlaceInto, {4000, 3000}, {1920, 1080}, 0.36},
        {TFitMode::Cover, {4000, 3000}, {1920, 1080}, 0.48},
        {TFitMode::PlaceInto, {100, 100}, {200, 400}, 2},
        {TFitMode::Cover, {100, 100}, {200, 400}, 4},
        {TFitMode::None, {4000, 3000}, {1920, 1080}, 1},
        // Nothing to fit: zero, negative and broken sizes keep the natural size.
        {TFitMode::PlaceInto, {0, 0}, {1920, 1080}, 1},
        {TFitMode::Cover, {100, 0}, {1920, 1080}, 1},
        {TFitMode::PlaceInto, {100, 100}, {0, 1080}, 1},
        {TFitMode::Cover, {-100, 100}, {1920, 1080}, 1},
        {TFitMode::PlaceInto, {kNaN, 100}, {1920, 1080}, 1},
        {TFitMode::Cover, {100, 100}, {kInf, 1080}, 1},
        {TFitMode::PlaceInto, {1e-300, 1e-300}, {1e300, 1e300}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.n.w << "x" << c.n.h << " in " << c.p.w << "x" << c.p.h);
        EXPECT_NEAR(FitFactor(c.mode, c.n, c.p), c.f, 1e-12);
    }
}

TEST(Layout, RotationRows) {
    TVec3 r[3];
    // Scales 2 and 3 with a 90 degree turn about z; the expected rows are the scaled axes after
    // the turn.
    ScaledRotation(2, 3, 0, 0, 90, r);
    // Turned a quarter about z: x goes down, y goes left.
    EXPECT_NEAR(r[0].x, 0, 1e-12);
    EXPECT_NEAR(r[0].y, 2, 1e-12);
    EXPECT_NEAR(r[1].x, -3, 1e-12);
    EXPECT_NEAR(r[1].y, 0, 1e-12);
    EXPECT_NEAR(r[2].z, 3, 1e-12);
    ScaledRotation(1, 1, 0, 90, 0, r);
    EXPECT_NEAR(r[0].z, 1, 1e-12);
    EXPECT_NEAR(r[0].x, 0, 1e-12);
    // Non-finite scales and angles must still give finite rows.
    ScaledRotation(kNaN, kInf, kNaN, kInf, -kInf, r);
    for (const TVec3& v : r) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

TEST(Layout, ComposeAndProject) {
    TKvlTransform parent;
    parent.origin = {100, 50, 0};
    ScaledRotation(2, 2, 0, 0, 0, parent.axis);
    TKvlTransform local;
    local.origin = {10, 10, 0};
    ScaledRotation(1, 1, 0, 0, 90, local.axis);
    // Local (1, 0) turned a quarter becomes (0, 1), the local origin moves it to (10, 11), and the
    // parent doubles it and adds its origin to give (120, 72).
    TKvlTransform world = local.InParent(parent);
    TVec3 p = world.Apply(1, 0);
    EXPECT_NEAR(p.x, 120, 1e-9);
    EXPECT_NEAR(p.y, 72, 1e-9);

    TEye eye{{320, 240, -480}};
    TPointF s = ProjectPoint({320 + 100, 240, 480}, eye);  // twice as far: half the offset
    EXPECT_NEAR(s.x, 370, 1e-4);
    // A point behind the eye must not project to an infinite or NaN position.
    TPointF behind = ProjectPoint({400, 240, -10000}, eye);
    EXPECT_TRUE(std::isfinite(behind.x) && std::isfinite(behind.y));
}

TEST(Layout, SideTestAndCasting) {
    TEye eye{{320, 240, -480}};
    TKvlTransform f;
    f.origin = {320, 240, 0};
    EXPECT_TRUE(FrontFaces(f.Apply(-10, -10), f.Apply(10, -10), f.Apply(-10, 10), eye));
    // Half a turn about y shows the back, so the same three corners no longer face the eye.
    ScaledRotation(1, 1, 0, 180, 0, f.axis);
    EXPECT_FALSE(FrontFaces(f.Apply(-10, -10), f.Apply(10, -10), f.Apply(-10, 10), eye));

    TKvlTransform g;
    g.origin = {320, 240, 0};
    // The untransformed plane lies at z = 0 facing the eye, so a screen point 10 right and 10 down
    // of its origin lands at plane coordinates (10, 10).
    auto uv = CastOntoPlane(g, 330, 250, eye);
    ASSERT_TRUE(uv);
    EXPECT_NEAR(uv->x, 10, 1e-4);
    EXPECT_NEAR(uv->y, 10, 1e-4);
    // Seen edge-on, or with no extent, nothing is hit.
    ScaledRotation(1, 1, 0, 90, 0, g.axis);
    g.origin = {320, 240, 0};
    EXPECT_FALSE(CastOntoPlane(g, 500, 240, eye));
    EXPECT_FALSE(CastOntoPlane(g, 320, 240, eye));
    TKvlTransform flat;
    ScaledRotation(0, 0, 0, 0, 0, flat.axis);
    EXPECT_FALSE(CastOntoPlane(flat, 0, 0, eye));
}

}  // namespace
}  // namespace kv
