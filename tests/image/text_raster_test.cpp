// The outline rasteriser and the text layout on a tiny font the tests write themselves:
// exact picture sizes, edge coverage, the winding rule, curves, alignment and bars.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "image/outline_raster.h"
#include "image/pixel_format.h"
#include "image/text_layout.h"
#include "image/vector_text.h"

namespace {

using kv::TOutlinePoint;

kv::TRef<kv::TDirectBitmap> Blank(int w, int h) {
    return kv::MakeRef<kv::TDirectBitmap>(w, h, kv::PfA8R8G8B8());
}

int Alpha(const kv::TBitmap& b, int x, int y) {
    return b.Row(y)[x * 4 + 3];
}

double Area(const kv::TBitmap& b) {
    double sum = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) sum += Alpha(b, x, y) / 255.0;
    return sum;
}

TEST(TextRaster, EdgesCoverTheirShareOfAPixel) {
    // Left edge on a pixel boundary, right edge through the middle of pixel 2, bottom edge a
    // quarter into row 1.
    auto b = Blank(4, 3);
    kv::TRasterHelper r(*b);
    r.Rectangle(0, 0, 2.5, 1.25);
    r.Fill();
    EXPECT_EQ(Alpha(*b, 0, 0), 255);
    EXPECT_EQ(Alpha(*b, 1, 0), 255);
    EXPECT_EQ(Alpha(*b, 2, 0), (128 * 255) >> 8);
    EXPECT_EQ(Alpha(*b, 3, 0), 0);
    EXPECT_EQ(Alpha(*b, 0, 1), (64 * 255) >> 8);
    EXPECT_EQ(Alpha(*b, 2, 1), (32 * 255) >> 8);
    EXPECT_EQ(Alpha(*b, 0, 2), 0);
}

// Slanted edges cover exactly the area on their inner side, also where the outline runs
// past the picture's borders (beyond the left one it still covers what lies right of it).
TEST(TextRaster, SlantsCoverTheirExactAreaAlsoAcrossTheBorders) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> points;
        int full, half;  // pixels expected at 255 and at half coverage; the rest empty
    };
    const int half = (128 * 255) >> 8;
    const Case cases[] = {
        {"inside", {{0, 0}, {4, 0}, {0, 4}}, 6, 4},
        {"past the left border", {{-2, 0}, {2, 0}, {-2, 4}}, 1, 2},
        {"past the right border", {{1.5, 0}, {9, 0}, {9, 4}, {1.5, 4}}, 8, 4},
        {"past every border", {{-4, 8}, {8, -4}, {8, 8}}, 6, 4},
    };
    for (const Case& c : cases) {
        auto b = Blank(4, 4);
        kv::TRasterHelper r(*b);
        r.MoveTo(c.points[0].first, c.points[0].second);
        for (size_t i = 1; i < c.points.size(); ++i) r.LineTo(c.points[i].first, c.points[i].second);
        r.Fill();
        int full = 0, halves = 0, other = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int a = Alpha(*b, x, y);
                full += a == 255;
                halves += a == half;
                other += a != 0 && a != 255 && a != half;
            }
        EXPECT_EQ(full, c.full) << c.what;
        EXPECT_EQ(halves, c.half) << c.what;
        EXPECT_EQ(other, 0) << c.what;
    }
}

TEST(TextRaster, NonZeroWindingAndFillsBlendedInTurn) {
    struct Case {
        const char* what;
        bool inner_reversed;
        int inner_alpha;
    };
    // The same direction twice stays filled; the reversed inner square is a hole.
    for (const Case& c : {Case{"same direction", false, 255}, Case{"reversed", true, 0}}) {
        auto b = Blank(10, 10);
        kv::TRasterHelper r(*b);
        r.Rectangle(0, 0, 10, 10);
        if (c.inner_reversed) {
            r.MoveTo(3, 3);
            r.LineTo(3, 7);
            r.LineTo(7, 7);
            r.LineTo(7, 3);
            r.Close();
        } else {
            r.Rectangle(3, 3, 7, 7);
        }
        r.Fill();
        EXPECT_EQ(Alpha(*b, 5, 5), c.inner_alpha) << c.what;
        EXPECT_EQ(Alpha(*b, 1, 1), 255) << c.what;
    }
    // Two half-covering fills of one pixel: the second is blended over the first.
    auto b = Blank(2, 1);
    kv::TRasterHelper r(*b);
    r.Rectangle(0, 0, 0.5, 1);
    r.Fill();
    r.Rectangle(0, 0, 0.5, 1);
    r.Fill();
    const int half = (128 * 255) >> 8;
    EXPECT_EQ(Alpha(*b, 0, 0), half + (half * (255 - half) + 127) / 255);
}

TEST(TextRaster, CurvesAreFlattenedCloseToTheirShape) {
    // A circle of radius 20 from four cubic arcs, and one from eight quadratic arcs.
    const double r0 = 20, c = 25, k = 0.5522847498 * r0;
    auto cubic = Blank(50, 50);
    {
        kv::TRasterHelper r(*cubic);
        r.MoveTo(c + r0, c);
        r.CubicTo(c + r0, c + k, c + k, c + r0, c, c + r0);
        r.CubicTo(c - k, c + r0, c - r0, c + k, c - r0, c);
        r.CubicTo(c - r0, c - k, c - k, c - r0, c, c - r0);
        r.CubicTo(c + k, c - r0, c + r0, c - k, c + r0, c);
        r.Fill();
    }
    auto quad = Blank(50, 50);
    {
        kv::TRasterHelper r(*quad);
        const double pi = std::acos(-1.0), t = std::tan(pi / 8);
        r.MoveTo(c + r0, c);
        for (int i = 0; i < 8; ++i) {
            const double a0 = i * pi / 4, a1 = (i + 1) * pi / 4;
            const double cx = c + r0 * (std::cos(a0) - t * std::sin(a0)), cy = c + r0 * (std::sin(a0) + t * std::cos(a0));
            r.QuadTo(cx, cy, c + r0 * std::cos(a1), c + r0 * std::sin(a1));
        }
        r.Fill();
    }
    const double area = std::acos(-1.0) * r0 * r0;
    EXPECT_NEAR(Area(*cubic), area, area * 0.01);
    EXPECT_NEAR(Area(*quad), area, area * 0.01);
    EXPECT_EQ(Alpha(*cubic, 25, 25), 255);
    EXPECT_EQ(Alpha(*cubic, 2, 2), 0);
}

TEST(TextRaster, HostileCoordinatesStayBounded) {
    auto b = Blank(8, 8);
    kv::TRasterHelper r(*b);
    r.MoveTo(-1e30, -1e30);
    r.CubicTo(1e30, -1e30, 1e30, 1e30, -1e30, 1e30);
    r.QuadTo(1e9, 4, -1e9, 4);
    r.Fill();
    // An edge of next to no height across the picture, and points that are not numbers.
    r.MoveTo(-1e5, -1e-310);
    r.LineTo(1e5, 1e-310);
    r.LineTo(1e5, 4);
    r.LineTo(std::nan(""), 4);
    r.Fill();
    SUCCEED();
}

// An outline of more pieces than are listed at once (a line retraced back and forth, which
// covers nothing) still fills what it covers, and only that.
TEST(TextRaster, OutlinesOfCountlessPiecesStillFillRight) {
    auto b = Blank(8, 32);
    kv::TRasterHelper r(*b);
    r.MoveTo(5.5, -1);
    for (int i = 0; i < 20000; ++i) {
        r.LineTo(5.5, 40);
        r.LineTo(5.5, -1);
    }
    r.Rectangle(0, 0, 2, 32);
    r.Fill();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(Alpha(*b, x, y), x < 2 ? 255 : 0) << x << "," << y;
}

// The exact area of a polygon inside the pixel at (x, y): the polygon cut to the pixel's
// four sides in turn, then its area.
using Polygon = std::vector<std::pair<double, double>>;

Polygon CutTo(const Polygon& in, bool vertical, double at, bool keep_below) {
    Polygon out;
    for (size_t i = 0; i < in.size(); ++i) {
        const auto a = in[i], b = in[(i + 1) % in.size()];
        const double ca = vertical ? a.first : a.second, cb = vertical ? b.first : b.second;
        const bool ina = keep_below ? ca <= at : ca >= at, inb = keep_below ? cb <= at : cb >= at;
        if (ina) out.push_back(a);
        if (ina != inb) {
            const double t = (at - ca) / (cb - ca);
            out.push_back({a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)});
        }
    }
    return out;
}

double AreaInPixel(const Polygon& p, int x, int y) {
    const Polygon c = CutTo(CutTo(CutTo(CutTo(p, true, x, false), true, x + 1, true), false, y, false), false, y + 1, true);
    double twice = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        const auto a = c[i], b = c[(i + 1) % c.size()];
        twice += a.first * b.second - b.first * a.second;
    }
    return std::fabs(twice) / 2;
}

// The alpha a pixel covered `share` of a pixel takes.
int AlphaOf(double share) {
    const int k = share >= 1 ? 256 : int(share * 256 + 0.5);
    return (k * 255) >> 8;
}

// Points at any position: every pixel within 2 of the alpha of its exact share (points
// are taken in 1/256 pixel), also where the outline runs across the picture's borders.
TEST(TextRaster, StraightEdgesAnywhereCoverTheirExactShare) {
    struct Case {
        const char* what;
        Polygon points;
    };
    std::vector<Case> cases = {
        {"slim sliver", {{1.13, 0.37}, {14.71, 2.29}, {1.05, 1.01}}},
        {"shallow edge across a row", {{0.31, 5.12}, {15.77, 5.61}, {15.77, 7.93}, {0.31, 7.93}}},
        {"steep edge down the rows", {{7.41, -0.6}, {7.93, 16.3}, {3.2, 16.3}}},
        {"concave arrow", {{2.2, 2.7}, {13.6, 8.1}, {2.2, 13.4}, {6.35, 8.1}}},
        {"past the left and top borders", {{-5.3, -2.2}, {9.71, 3.33}, {0.42, 12.9}}},
        {"past the right and bottom borders", {{6.6, 4.4}, {21.3, 9.1}, {11.1, 19.7}}},
        {"thinner than a pixel, both ways", {{4.3, 4.3}, {4.9, 4.45}, {4.6, 4.8}}},
    };
    // And triangles from a fixed sequence, anywhere in and around the picture.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return -3 + 22 * double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 150; ++i) cases.push_back({"triangle", {{next(), next()}, {next(), next()}, {next(), next()}}});
    for (const Case& c : cases) {
        auto b = Blank(16, 16);
        kv::TRasterHelper r(*b);
        r.MoveTo(c.points[0].first, c.points[0].second);
        for (size_t i = 1; i < c.points.size(); ++i) r.LineTo(c.points[i].first, c.points[i].second);
        r.Fill();
        int worst = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) worst = std::max(worst, std::abs(Alpha(*b, x, y) - AlphaOf(AreaInPixel(c.points, x, y))));
        EXPECT_LE(worst, 2) << c.what << " from " << c.points[0].first << "," << c.points[0].second;
    }
}

// Small round shapes, where few lines stand for a tight curve: each pixel within 16 (a
// sixteenth of a pixel off the curve) of the alpha of its exact share of the disk.
TEST(TextRaster, TightCurvesStayWithinASixteenthOfAPixel) {
    const double pi = std::acos(-1.0);
    // The share of pixel (x, y) inside the circle, summed over thin columns.
    auto disk_share = [](double cx, double cy, double r0, int x, int y) {
        const int steps = 2048;
        double sum = 0;
        for (int i = 0; i < steps; ++i) {
            const double px = x + (i + 0.5) / steps, dx = px - cx;
            const double s = std::sqrt(std::max(0.0, r0 * r0 - dx * dx));
            sum += std::max(0.0, std::min(y + 1.0, cy + s) - std::max(double(y), cy - s));
        }
        return sum / steps;
    };
    struct Case {
        double radius;
        bool quadratic;  // sixteen quadratic arcs, else four cubic ones
    };
    for (const Case& c : {Case{1.5, false}, Case{3, false}, Case{7.3, false}, Case{1.5, true}, Case{3, true}, Case{7.3, true}}) {
        const double cx = 10.3, cy = 9.6, r0 = c.radius;
        auto b = Blank(20, 20);
        kv::TRasterHelper r(*b);
        r.MoveTo(cx + r0, cy);
        if (c.quadratic) {
            const double t = std::tan(pi / 16);
            for (int i = 0; i < 16; ++i) {
                const double a0 = i * pi / 8, a1 = (i + 1) * pi / 8;
                r.QuadTo(cx + r0 * (std::cos(a0) - t * std::sin(a0)), cy + r0 * (std::sin(a0) + t * std::cos(a0)),
                         cx + r0 * std::cos(a1), cy + r0 * std::sin(a1));
            }
        } else {
            const double k = 0.5522847498 * r0;
            r.CubicTo(cx + r0, cy + k, cx + k, cy + r0, cx, cy + r0);
            r.CubicTo(cx - k, cy + r0, cx - r0, cy + k, cx - r0, cy);
            r.CubicTo(cx - r0, cy - k, cx - k, cy - r0, cx, cy - r0);
            r.CubicTo(cx + k, cy - r0, cx + r0, cy - k, cx + r0, cy);
        }
        r.Fill();
        int worst = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                worst = std::max(worst, std::abs(Alpha(*b, x, y) - AlphaOf(disk_share(cx, cy, r0, x, y))));
        EXPECT_LE(worst, 16) << "radius " << r0 << (c.quadratic ? " quadratic" : " cubic");
        // The lines cut inside the curve: a disk of 1.5 pixels is a twelve-sided figure.
        const double area = pi * r0 * r0;
        EXPECT_NEAR(Area(*b), area, area * 0.05) << "radius " << r0 << (c.quadratic ? " quadratic" : " cubic");
    }
}

// Windings are counted exactly however many outlines pile up: a thousand squares one way
// stay full (their edge pixels too, the shares adding up past one), and as many the other
// way leave nothing behind, not even a trace.
TEST(TextRaster, DeepWindingsAreCountedExactly) {
    struct Case {
        const char* what;
        int forward, backward;
        int inside, edge;
    };
    const int edge = (int(0.49 * 256 + 0.5) * 255) >> 8;  // a corner pixel covered 0.7 x 0.7
    for (const Case& c : {Case{"stacked", 1000, 0, 255, 255}, Case{"cancelled", 500, 500, 0, 0},
                          Case{"one left over", 500, 499, 255, edge}}) {
        auto b = Blank(8, 8);
        kv::TRasterHelper r(*b);
        auto square = [&r](bool reversed) {
            const std::pair<double, double> p[4] = {{1.3, 1.3}, {6.7, 1.3}, {6.7, 6.7}, {1.3, 6.7}};
            r.MoveTo(p[0].first, p[0].second);
            for (int i = 1; i < 4; ++i) r.LineTo(p[reversed ? 4 - i : i].first, p[reversed ? 4 - i : i].second);
            r.Close();
        };
        for (int i = 0; i < c.forward; ++i) square(false);
        for (int i = 0; i < c.backward; ++i) square(true);
        r.Fill();
        EXPECT_EQ(Alpha(*b, 4, 4), c.inside) << c.what;
        EXPECT_EQ(Alpha(*b, 1, 1), c.edge) << c.what;
        EXPECT_EQ(Alpha(*b, 0, 0), 0) << c.what;
    }
}

// A plane of alphas with rows further apart than its width: the same coverage as in a
// picture, and the bytes between the rows untouched.
TEST(TextRaster, AlphaPlanesKeepTheirRowPitch) {
    const int w = 9, h = 7, pitch = 13;
    std::vector<uint8_t> plane(size_t(pitch) * h, 0x5A);
    for (int y = 0; y < h; ++y) std::fill_n(plane.begin() + y * pitch, w, 0);
    auto b = Blank(w, h);
    for (int target = 0; target < 2; ++target) {
        auto draw = [](kv::TRasterHelper& r) {
            r.MoveTo(-2.3, 1.7);
            r.QuadTo(4.4, -3.1, 11.2, 2.6);
            r.LineTo(6.1, 8.4);
            r.Fill();
            r.Rectangle(0.5, 3.25, 8.5, 4.75);
            r.Fill(128);
        };
        if (target == 0) {
            kv::TRasterHelper r(*b);
            draw(r);
        } else {
            kv::TRasterHelper r(plane.data(), w, h, pitch);
            draw(r);
        }
    }
    int inked = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(plane[size_t(y * pitch + x)], Alpha(*b, x, y)) << x << "," << y;
            inked += Alpha(*b, x, y) != 0;
        }
        for (int x = w; x < pitch; ++x) ASSERT_EQ(plane[size_t(y * pitch + x)], 0x5A) << x << "," << y;
    }
    EXPECT_GT(inked, 20);
}

// --- outlines and streams ---

std::vector<TOutlinePoint> P(std::initializer_list<TOutlinePoint> points) {
    return points;
}

TEST(VectorTextStreams, OutlinesKeepOnlyWellFormedFigures) {
    const TOutlinePoint m{0, 0, kv::kPathMove}, l{1, 0, kv::kPathLine}, e{0, 0, kv::kPathEnd};
    const TOutlinePoint q{1, 1, kv::kPathQuad}, cu{1, 1, kv::kPathCubic}, bad{1, 1, 7};
    const TOutlinePoint nan{std::nanf(""), 0, kv::kPathLine};
    struct Case {
        const char* what;
        std::vector<TOutlinePoint> in;
        size_t kept;
    };
    const Case cases[] = {
        {"closed triangle", P({m, l, l, e}), 4},
        {"no move first", P({l, m, l, e}), 0},
        {"figure after an end without a move", P({m, l, e, l, l, e}), 0},
        {"quadratic short of its end point: figure dropped", P({m, l, e, m, l, q}), 3},
        {"cubic short of points: figure dropped", P({m, l, cu, l}), 0},
        {"unknown command drops its figure only", P({m, bad, l, e, m, l, l, e}), 4},
        {"coordinate not a number", P({m, nan, l, e, m, l, l, e}), 4},
        {"two figures, second open at the end", P({m, l, l, e, m, q, l}), 7},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::CleanOutline(c.in).size(), c.kept) << c.what;
}

kv::TGlyph Square(uint16_t index) {
    // Design size 100: a 80-wide black box standing on the baseline, 70 high.
    kv::TGlyph g;
    g.index = index;
    g.before = 10;
    g.width = 80;
    g.after = 10;
    g.ascent = 70;
    g.descent = 0;
    g.design_size = 100;
    g.path = {{10, -70, kv::kPathMove}, {90, -70, kv::kPathLine}, {90, 0, kv::kPathLine},
              {10, 0, kv::kPathLine}, {10, -70, kv::kPathEnd}};
    return g;
}

kv::TVectorText TinyText(const std::vector<int>& glyphs_per_line, const std::string& key = "Tiny:") {
    kv::TVectorText t;
    t.ascent = 80;
    t.descent = 20;
    t.underline_position = -4;
    t.underline_thickness = 3;
    t.strikeout_position = 30;
    t.strikeout_thickness = 5;
    for (int n : glyphs_per_line) {
        std::vector<kv::TVectorGlyph> line;
        for (int j = 0; j < n; ++j) line.push_back({j * 100, 100, 1, key});
        t.lines.push_back(line);
    }
    return t;
}

TEST(VectorTextStreams, RoundTripAndEveryTruncationIsRefused) {
    kv::TGlyphCacheData cache{"Tiny:Bold", {Square(1), Square(2)}};
    cache.glyphs[1].path.push_back({0, 0, kv::kPathMove});  // a lone move stays a figure
    const auto cache_bytes = kv::WriteGlyphCache(cache);
    const kv::TGlyphCacheData back = kv::ReadGlyphCache(cache_bytes);
    EXPECT_EQ(back.key, "Tiny:Bold");
    ASSERT_EQ(back.glyphs.size(), 2u);
    EXPECT_EQ(back.glyphs[0].path.size(), 5u);
    EXPECT_EQ(back.glyphs[1].path.size(), 6u);
    EXPECT_EQ(back.glyphs[1].before, 10);

    const kv::TVectorText text = TinyText({2, 0, 1}, "Ωμέγα:Bold");
    const auto text_bytes = kv::WriteVectorText(text);
    const kv::TVectorText t2 = kv::ReadVectorText(text_bytes);
    ASSERT_EQ(t2.lines.size(), 3u);
    EXPECT_EQ(t2.lines[0][1].x, 100);
    EXPECT_EQ(t2.lines[2][0].font_key, "Ωμέγα:Bold");
    EXPECT_FLOAT_EQ(t2.strikeout_thickness, 5);

    for (const auto* bytes : {&cache_bytes, &text_bytes}) {
        for (size_t n = 0; n < bytes->size(); ++n) {
            const std::span<const uint8_t> part(bytes->data(), n);
            if (bytes == &cache_bytes)
                EXPECT_THROW(kv::ReadGlyphCache(part), kv::EVectorTextError) << n;
            else
                EXPECT_THROW(kv::ReadVectorText(part), kv::EVectorTextError) << n;
        }
    }
}

TEST(VectorTextStreams, CountsBeyondTheBytesLeftAndBrokenSizes) {
    // A line count of two billion in a 40-byte stream.
    auto bytes = kv::WriteVectorText(TinyText({1}));
    bytes[0] = 0xFF, bytes[1] = 0xFF, bytes[2] = 0xFF, bytes[3] = 0x7F;
    EXPECT_THROW(kv::ReadVectorText(bytes), kv::EVectorTextError);
    // A negative glyph count.
    bytes = kv::WriteVectorText(TinyText({1}));
    bytes[28] = 0xFF, bytes[29] = 0xFF, bytes[30] = 0xFF, bytes[31] = 0xFF;
    EXPECT_THROW(kv::ReadVectorText(bytes), kv::EVectorTextError);
    // A point count past the end.
    kv::TGlyphCacheData cache{"k", {Square(1)}};
    auto c = kv::WriteGlyphCache(cache);
    const size_t points_at = 4 + 4 + 2 + 2 + 5 * 4 + 4;
    c[points_at] = 0x00, c[points_at + 1] = 0x10;
    EXPECT_THROW(kv::ReadGlyphCache(c), kv::EVectorTextError);
    // Design sizes of 0 and infinity keep the glyph's widths but draw nothing.
    for (float size : {0.0f, INFINITY, NAN}) {
        kv::TGlyphCacheData d{"k", {Square(1)}};
        d.glyphs[0].design_size = size;
        const auto back = kv::ReadGlyphCache(kv::WriteGlyphCache(d));
        EXPECT_TRUE(back.glyphs[0].path.empty());
        EXPECT_EQ(back.glyphs[0].width, 80);
        EXPECT_EQ(back.glyphs[0].design_size, 1);
    }
}

TEST(VectorTextStreams, FontCacheIsTaggedAndGlyphsStayOnceAdded) {
    kv::TFontCache cache;
    cache.SetTag("show A");
    cache.AddGlyphs("Tiny:", {Square(1)});
    kv::TGlyphPtr kept = cache.Find("Tiny:", 1);
    ASSERT_TRUE(kept);
    // A second glyph of the same index does not replace the first.
    kv::TGlyph other = Square(1);
    other.width = 5;
    cache.AddGlyphs("Tiny:", {other});
    EXPECT_EQ(cache.Find("Tiny:", 1)->width, 80);
    cache.SetTag("show A");
    EXPECT_TRUE(cache.HasFont("Tiny:"));
    cache.SetTag("show B");
    EXPECT_FALSE(cache.HasFont("Tiny:"));
    EXPECT_EQ(kept->width, 80);  // a glyph found before stays valid
}

// --- layout and pictures ---

struct Fixture {
    kv::TFontCache fonts;
    Fixture() { fonts.AddGlyphs("Tiny:", {Square(1)}); }
};

TEST(TextLayout, ExactSizeAndGlyphPixels) {
    Fixture f;
    const kv::TVectorText text = TinyText({2});
    kv::TTextLayoutOptions o;
    o.scale = 1;
    const kv::TTextLayout L = kv::LayoutVectorText(text, o, f.fonts);
    // Width: two glyphs of advance 100 + 2; height: ceil(70 - 80) + 100 + ceil(0 - 20) + 2.
    EXPECT_EQ(L.width, 202);
    EXPECT_EQ(L.height, 72);
    EXPECT_DOUBLE_EQ(L.line_height, 100);
    const auto b = kv::RenderVectorText(text, L, o);
    // Glyph 0 covers x 11..90, glyph 1 x 111..190, both y 1..70 (baseline at 71).
    EXPECT_EQ(Alpha(*b, 11, 1), 255);
    EXPECT_EQ(Alpha(*b, 90, 70), 255);
    EXPECT_EQ(Alpha(*b, 10, 30), 0);
    EXPECT_EQ(Alpha(*b, 91, 30), 0);
    EXPECT_EQ(Alpha(*b, 100, 30), 0);
    EXPECT_EQ(Alpha(*b, 150, 71), 0);
    EXPECT_EQ(Alpha(*b, 150, 0), 0);
    EXPECT_EQ(b->Row(40)[150 * 4], 255);  // white everywhere, coverage in the alpha
    EXPECT_EQ(b->Row(0)[0], 255);
    EXPECT_NEAR(Area(*b), 2 * 80 * 70, 0.5);

    // Half a pixel of phase: every edge pixel is half covered.
    o.offset_x = 0.5;
    const auto shifted = kv::RenderVectorText(text, kv::LayoutVectorText(text, o, f.fonts), o);
    EXPECT_EQ(Alpha(*shifted, 11, 30), (128 * 255) >> 8);
    EXPECT_EQ(Alpha(*shifted, 12, 30), 255);
    EXPECT_EQ(Alpha(*shifted, 91, 30), (128 * 255) >> 8);
}

TEST(TextLayout, ScaleLinesSpacingAndAlignment) {
    Fixture f;
    const kv::TVectorText text = TinyText({3, 1});
    struct Case {
        int align;
        int second_left;  // where the one-glyph line's box starts
    };
    for (const Case& c : {Case{kv::kAlignLeft, 1}, Case{kv::kAlignCenter, 1 + 50}, Case{kv::kAlignRight, 1 + 100}}) {
        kv::TTextLayoutOptions o;
        o.scale = 0.5;
        o.align = c.align;
        o.line_spacing = 100;  // half a line more before the second line
        const kv::TTextLayout L = kv::LayoutVectorText(text, o, f.fonts);
        ASSERT_EQ(L.line_boxes.size(), 2u);
        EXPECT_EQ(L.width, 150 + 2);
        // Line 2 starts 75 px lower; total 75 + 50; plus ceil(35 - 40) + ceil(0 - 10) + 2.
        EXPECT_EQ(L.height, 125 - 5 - 10 + 2);
        EXPECT_EQ(L.line_boxes[0].left, 1);
        EXPECT_EQ(L.line_boxes[0].right, 151);
        EXPECT_EQ(L.line_boxes[1].left, c.second_left) << c.align;
        EXPECT_EQ(L.line_boxes[1].right - L.line_boxes[1].left, 50);
        EXPECT_EQ(L.line_boxes[1].top, 1 + 75);
        EXPECT_EQ(L.line_boxes[1].bottom, 1 + 75 + 50);
    }
}

TEST(TextLayout, UnderlineAndStrikeOutBars) {
    // The glyph stands on the baseline: the picture still reaches down to the underline.
    kv::TFontCache fonts;
    fonts.AddGlyphs("Tiny:", {Square(1)});
    const kv::TVectorText text = TinyText({1});
    kv::TTextLayoutOptions o;
    o.style = kv::kTextUnderline | kv::kTextStrikeOut;
    const auto L = kv::LayoutVectorText(text, o, fonts);
    ASSERT_EQ(L.height, -10 + 100 + (4 + 3 - 20) + 2);
    const auto b = kv::RenderVectorText(text, L, o);
    // Baseline at y 71. Underline top 4 below it, 3 thick; strike-out top 30 above, 5 thick.
    // Both run across the line's advance (x 1 .. 101), past the glyph's black box.
    for (int y = 75; y < 78; ++y) EXPECT_EQ(Alpha(*b, 3, y), 255) << y;
    EXPECT_EQ(Alpha(*b, 3, 74), 0);
    EXPECT_EQ(Alpha(*b, 3, 78), 0);
    for (int y = 41; y < 46; ++y) EXPECT_EQ(Alpha(*b, 3, y), 255) << y;
    EXPECT_EQ(Alpha(*b, 3, 40), 0);
    EXPECT_EQ(Alpha(*b, 3, 46), 0);
    EXPECT_EQ(Alpha(*b, 100, 76), 255);
    EXPECT_EQ(Alpha(*b, 101, 76), 0);
}

TEST(TextLayout, MissingGlyphsAndFontsAreSkipped) {
    Fixture f;
    kv::TVectorText text = TinyText({2});
    text.lines[0][1].index = 9;              // not in the font
    text.lines[0].push_back({200, 100, 1, "Nowhere:"});  // font unknown
    const auto L = kv::LayoutVectorText(text, {}, f.fonts);
    EXPECT_EQ(L.width, 100 + 2);  // only the first glyph measures
    const auto b = kv::RenderVectorText(text, L, {});
    EXPECT_NEAR(Area(*b), 80 * 70, 0.5);
    // A line without any glyph has no width but the font's height.
    const kv::TVectorText empty = TinyText({0});
    const auto E = kv::LayoutVectorText(empty, {}, f.fonts);
    EXPECT_EQ(E.width, 2);
    EXPECT_EQ(E.height, 100 + 2);
}

}  // namespace
