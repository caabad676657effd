/*
 * Tests TCurvesData, a 256-entry lookup table built from control points. The ten builtin curves
 * are checked against their names, their own points, their flat ends and a Catmull-Rom spline
 * evaluated here independently. The point rules of SetPoints and the Save/Load byte form are
 * checked too. Every rejected Load must leave the identity table and an empty name, which
 * IsIdentity tests.
 */
#include "model/curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// True only when each of the 256 entries maps to its own index, the state of a fresh or reset
// curve.
bool IsIdentity(const TCurvesData& c) {
    for (int i = 0; i < 256; ++i)
        if (c[i] != i) return false;
    return true;
}

TEST(Curves, BuiltinCurves) {
    const char* names[] = {"Linear",         "Cone",     "Cone - Inverted", "Cove - Deep",
                           "Cove - Shallow", "Gaussian", "Half Round",      "Ring",
                           "Ring - Double",  "Tooth"};
    // names holds ten entries, so the loop reads past it if kBuiltinCount is ever above ten.
    for (int n = 0; n < TCurvesData::kBuiltinCount; ++n) {
        TCurvesData c;
        ASSERT_TRUE(c.SetBuiltin(n));
        EXPECT_EQ(c.Name(), names[n]);
        EXPECT_STREQ(TCurvesData::BuiltinName(n), names[n]);
        // Every control point holds its own value; outside the points the end values hold.
        for (TCurvePoint p : c.Points()) EXPECT_EQ(c[p.x], p.y) << names[n] << " at " << p.x;
        // Entries left of the first point repeat its y; the next loop does the same right of the
        // last point, that point included.
        for (int x = 0; x < c.Points().front().x; ++x) EXPECT_EQ(c[x], c.Points().front().y);
        for (int x = c.Points().back().x; x < 256; ++x) EXPECT_EQ(c[x], c.Points().back().y);
    }
    TCurvesData linear;
    linear.SetBuiltin(0);
    EXPECT_TRUE(IsIdentity(linear));

    // The cone rises to its peak and falls back, smoothly.
    TCurvesData cone;
    cone.SetBuiltin(1);
    // Rising up to 128 and falling after it puts the peak at x = 128; the next check asks the two
    // flanks to mirror within 4.
    for (int x = 1; x <= 128; ++x) EXPECT_GE(cone[x], cone[x - 1]) << x;
    for (int x = 129; x < 256; ++x) EXPECT_LE(cone[x], cone[x - 1]) << x;
    EXPECT_NEAR(cone[64], cone[192], 4);
    EXPECT_GT(cone[64], 128);  // the spline bulges above the straight line

    // Against the Catmull-Rom polynomials evaluated directly.
    for (int n = 0; n < TCurvesData::kBuiltinCount; ++n) {
        TCurvesData c;
        c.SetBuiltin(n);
        const auto& p = c.Points();
        // The table starts as identity, and the first point wins the left end before the splines
        // overwrite the rest.
        int table[256];
        for (int i = 0; i < 256; ++i) table[i] = i;
        int count = int(p.size());
        for (int j = 0; j + 1 < count; ++j) {
            // Missing neighbours at either end repeat the end point: for j = 0 the four points are
            // p0, p0, p1, p2.
            TCurvePoint q[4] = {p[size_t(std::max(j - 1, 0))], p[size_t(j)], p[size_t(j + 1)],
                                p[size_t(std::min(j + 2, count - 1))]};
            auto at = [&](double t, int TCurvePoint::*axis) {
                double p0 = q[0].*axis, p1 = q[1].*axis, p2 = q[2].*axis, p3 = q[3].*axis;
                // Uniform Catmull-Rom: at t = 0 the terms reduce to p1, and at t = 1 every p0, p1
                // and p3 term cancels, leaving p2.
                return 0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                              (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
            };
            // x and y come from the same t, so 1001 samples per segment leave no x gap; where
            // several samples round to one x, the last one wins.
            for (int s = 0; s <= 1000; ++s) {
                double x = at(s / 1000.0, &TCurvePoint::x), y = at(s / 1000.0, &TCurvePoint::y);
                int xi = std::clamp(int(std::nearbyint(x)), 0, 255),
                    yi = std::clamp(int(std::nearbyint(y)), 0, 255);
                table[xi] = yi;
            }
        }
        for (int x = 0; x < p.front().x; ++x) table[x] = p.front().y;
        for (int x = p.back().x; x < 256; ++x) table[x] = p.back().y;
        for (TCurvePoint q : p) table[q.x] = q.y;
        for (int i = 0; i < 256; ++i) EXPECT_NEAR(c[i], table[i], 1) << c.Name() << " at " << i;
    }

    // Cove - Deep starts at x = 1: entry 0 takes the first point's value.
    TCurvesData cove;
    cove.SetBuiltin(3);
    EXPECT_EQ(cove[0], 63);
    EXPECT_EQ(cove[200], 255);

    TCurvesData none;
    // 10 is one past the ten builtins, and -1 is below them; both fail and leave the default
    // identity table untouched.
    EXPECT_FALSE(none.SetBuiltin(10));
    EXPECT_FALSE(none.SetBuiltin(-1));
    EXPECT_TRUE(IsIdentity(none));
    EXPECT_EQ(TCurvesData::BuiltinName(10), nullptr);
}

TEST(Curves, PointRules) {
    TCurvesData c;
    EXPECT_TRUE(IsIdentity(c));
    const TCurvePoint one[] = {{100, 40}};
    c.SetPoints("one", one);
    // With one point, both end rules cover the whole table, so every entry is that point's y.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(c[i], 40);
    // Consecutive points with one x: the first stays.
    const TCurvePoint dup[] = {{0, 0}, {128, 200}, {128, 10}, {255, 255}};
    c.SetPoints("dup", dup);
    EXPECT_EQ(c[128], 200);
    // Out-of-range points are clamped.
    const TCurvePoint wild[] = {{-5, 300}, {400, -2}};
    c.SetPoints("wild", wild);
    // (-5, 300) clamps to (0, 255) and (400, -2) to (255, 0), so the table falls from 255 to 0.
    EXPECT_EQ(c[0], 255);
    EXPECT_EQ(c[255], 0);
    // An empty point list resets to the identity table.
    c.SetPoints("none", {});
    EXPECT_TRUE(IsIdentity(c));
}

TEST(Curves, StoredForm) {
    TCurvesData ring;
    ring.SetBuiltin(8);
    std::vector<uint8_t> bytes = ring.Save();
    TCurvesData loaded;
    ASSERT_TRUE(loaded.Load(bytes));
    EXPECT_EQ(loaded.Name(), "Ring - Double");
    EXPECT_EQ(loaded.Table(), ring.Table());
    // Load reads only the curve's own bytes, so an extra trailing byte still loads.
    bytes.push_back(0xEE);  // what follows the curve is not ours
    EXPECT_TRUE(loaded.Load(bytes));

    // name length 2 "ab", count 2, (0,10) (255,20)
    const std::vector<uint8_t> good = {2, 0, 0, 0, 'a', 'b', 0, 2, 0, 0, 0, 10, 0, 255, 0, 20};
    // The layout is a 4-byte little-endian name length, then the name, then a 2-byte count and
    // each point's x and y as 2 bytes, high byte first.
    ASSERT_TRUE(loaded.Load(good));
    EXPECT_EQ(loaded[0], 10);
    EXPECT_EQ(loaded[255], 20);

    // Copies good and overwrites bytes from offset at, so each bad case differs from a valid curve
    // in one field only.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> values) {
        std::vector<uint8_t> b = good;
        size_t i = at;
        for (uint8_t v : values) b[i++] = v;
        return b;
    };
    const std::pair<const char*, std::vector<uint8_t>> bad[] = {
        {"empty", {}},
        {"short length", {2, 0, 0}},
        {"name length beyond the bytes", patched(0, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"name length leaving no count", patched(0, {11, 0, 0, 0})},
        {"name length 2^31", patched(0, {0, 0, 0, 0x80})},
        {"one point", patched(6, {0, 1})},
        {"256 points", patched(6, {1, 0})},
        {"points missing", patched(6, {0, 3})},
        {"x above 255", patched(8, {1, 0})},
        {"y above 255", patched(14, {0x80, 0})},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    // Each case starts from a builtin, so the identity and empty-name checks prove that a failed
    // Load resets the curve rather than keeping it.
    for (const auto& [what, b] : bad) {
        TCurvesData c;
        c.SetBuiltin(1);
        EXPECT_FALSE(c.Load(b)) << what;
        EXPECT_TRUE(IsIdentity(c)) << what;
        EXPECT_TRUE(c.Name().empty()) << what;
    }
}

}  // namespace
}  // namespace kv
