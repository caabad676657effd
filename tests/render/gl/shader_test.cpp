// The fourteen built-in pixel programs on the OpenGL device, headless: each runs over a small
// render target with known textures, constants and vertex colour, and the read-back result
// is compared with the same maths done here.

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "gl_fixture.h"

namespace kv {
namespace {

using kvtest::GLFixture;

// A colour with channels as fractions of 1, used for the results worked out here.
struct RGBA {
    double r, g, b, a;
};

// Clamps to 0…1 and rounds to nearest: 0.5 gives 127.5 and so 128, 1.2 gives 255, -0.1 gives 0.
uint8_t ToByte(double v) {
    return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Packs alpha, red, green and blue into the 0xAARRGGBB form that TPixelBuffer::Argb returns.
uint32_t ToArgb(const RGBA& c) {
    return uint32_t(ToByte(c.a)) << 24 | uint32_t(ToByte(c.r)) << 16 | uint32_t(ToByte(c.g)) << 8 |
           ToByte(c.b);
}

// Unpacks 0xAARRGGBB into fractions without rounding; 0x80 becomes 128/255 ≈ 0.502.
RGBA FromArgb(uint32_t c) {
    return {(c >> 16 & 255) / 255.0, (c >> 8 & 255) / 255.0, (c & 255) / 255.0, (c >> 24) / 255.0};
}

// Each test builds small textures, runs one program through Run, and compares each read-back pixel
// through ExpectNear with the same maths done in doubles.
class GLShaders : public GLFixture {
protected:
    using Constants = std::vector<std::array<float, 4>>;

    // Runs a built-in program over a w x h target. Stage i samples stages[i] (volume
    // textures are bound with SetTexture); every coordinate set spans 0...1 over the target.
    TPixelBuffer Run(const std::string& name, const std::vector<TBaseTexture*>& stages, const Constants& c,
                     uint32_t color, int32_t w, int32_t h) {
        // A fresh w x h target with alpha for each run, so no result carries over between runs.
        auto target = r->CreateTexture(kTexTargetAlpha, w, false, h);
        EXPECT_TRUE(target);
        if (!target) return {};
        screen->PushRenderTarget(target.get());
        // Cleared to 0, transparent black, so blending with source factor one leaves exactly the
        // program's output.
        screen->Clear(0);
        auto shader = MakeRef<TShader>(screen.get(), name);
        EXPECT_TRUE(shader->Bind()) << name << " does not compile";
        if (!c.empty()) {
            // Constants are loaded from register 0 on, one row of four floats per register.
            EXPECT_TRUE(r->SetShaderConstants(0, &c[0][0], false, int(c.size())));
        }
        std::vector<TBaseTexture*> flat;
        for (size_t i = 0; i < stages.size(); ++i) {
            // Volume textures are bound directly at their stage and passed to Draw as null; plain
            // textures go through the list.
            bool volume = stages[i] && stages[i]->IsVolume();
            if (volume) {
                EXPECT_TRUE(r->SetTexture(int(i), stages[i]));
            }
            // Stage 0 must be a plain, non-null texture, since its entry is cast and marked
            // premultiplied below; every call here passes one.
            flat.push_back(volume ? nullptr : stages[i]);
        }
        // Marked premultiplied, the draw blends with source factor one onto the cleared
        // target: what is read back is the program's result itself.
        static_cast<T3DTexture*>(flat[0])->premultiplied = true;
        // Two coordinate sets, both 0…1, for the programs that read a second set.
        auto q = Quad(0, 0, w, h, color, color, {{0, 0, 1, 1}, {0, 0, 1, 1}});
        EXPECT_TRUE(Draw(q.get(), flat));
        TPixelBuffer px = Read(target->GetSurface(0));
        // Shader, stages and target are reset so the next Run in the same test starts unbound.
        r->SetShader(nullptr);
        for (size_t i = 0; i < stages.size(); ++i) r->SetTexture(int(i), nullptr);
        screen->PopRenderTarget();
        return px;
    }

    // A 32-bit texture of ARGB texels, row by row.
    TRef<T3DTexture> Colors(int32_t w, int32_t h, const std::vector<uint32_t>& texels) {
        // Texels are taken row by row, so texels needs w * h entries.
        return MakeTexture(kTexColor, w, h, [&](TPixelBuffer& v, int32_t x, int32_t y) {
            v.SetArgb(x, y, texels[size_t(y * w + x)]);
        });
    }
    // A luminance texture.
    TRef<T3DTexture> Plane(int32_t w, int32_t h, const std::vector<uint8_t>& values) {
        return MakeTexture(kTexLuminance, w, h, [&](TPixelBuffer& v, int32_t x, int32_t y) {
            // One byte per texel, written straight into its row.
            v.Row(y)[x] = values[size_t(y * w + x)];
        });
    }
    // Look-up tables: identity, or every entry's colour turned negative.
    TRef<TCustomColorGradeTexture> Table(int mode, bool negative) {
        // The tests pass mode 1 for the volume program and 2 for the strip one.
        auto t = MakeRef<TCustomColorGradeTexture>(screen.get(), mode);
        if (negative)
            t->SetFilter([](TPixelBuffer& b) {
                for (int32_t y = 0; y < b.height; ++y)
                    for (int32_t x = 0; x < b.width; ++x) b.SetArgb(x, y, b.Argb(x, y) ^ 0x00FFFFFFu);
            });
        return t;
    }

    static void ExpectNear(const TPixelBuffer& px, int32_t x, int32_t y, const RGBA& want, int tolerance,
                           const std::string& what) {
        uint32_t got = px.Argb(x, y);
        // Passes when the distance between the read-back and wanted colours is at most tolerance;
        // a failure prints both in hex.
        EXPECT_LE(kvtest::ColorDistance(got, ToArgb(want)), tolerance)
            << what << " at " << x << "," << y << ": got " << std::hex << got << " want " << ToArgb(want);
    }
};

TEST_F(GLShaders, EveryBuiltInProgramCompiles) {
    for (const char* name : kPixelShaderNames) {
        auto s = MakeRef<TShader>(screen.get(), name);
        EXPECT_TRUE(s->DeviceShader()) << name;
    }
    // Neither "prologue" nor an unknown name yields a built-in program text.
    EXPECT_TRUE(r->BuiltinProgram("prologue").empty());
    EXPECT_TRUE(r->BuiltinProgram("nonsense").empty());
}

TEST_F(GLShaders, PremultipliedPrograms) {
    // Texels chosen to cover opaque, half and fully transparent ones.
    std::vector<uint32_t> a = {0xFF336699, 0x80402010, 0x00000000, 0xFFFFFFFF};
    // b's alphas 0x80, 0xFF, 0, 0 pair with a's so products range over half, full and zero.
    std::vector<uint32_t> b = {0x80404040, 0xFF102030, 0x00000000, 0x00000000};
    auto ta = Colors(4, 1, a), tb = Colors(4, 1, b);
    const uint32_t v = 0xC0FFFFFF;
    // The vertex alpha as a fraction, 192/255 ≈ 0.753, which each program multiplies into its
    // alpha.
    const double va = 0xC0 / 255.0;
    auto straight = [](RGBA k, double by) {
        // With alpha 0 the divisor becomes 1/255, so a zero colour stays zero.
        double d = std::max(by, 1.0 / 255.0);  // never divided by zero
        return RGBA{k.r / d, k.g / d, k.b / d, k.a};
    };
    struct Case {
        const char* name;
        std::function<RGBA(RGBA, RGBA)> f;
    } cases[] = {
        {"premul",
         [&](RGBA s0, RGBA s1) {
             // The texels are multiplied, turned back to straight colour by the product's alpha,
             // and given that alpha times the vertex alpha; at x = 0 that is 1 × 128/255 × 192/255
             // ≈ 0.378, byte 96.
             RGBA k{s0.r * s1.r, s0.g * s1.g, s0.b * s1.b, s0.a * s1.a};
             RGBA o = straight(k, k.a);
             return RGBA{o.r, o.g, o.b, k.a * va};
         }},
        {"premul2",
         [&](RGBA s0, RGBA s1) {
             // Only the second texel is made straight before it multiplies the first.
             RGBA m = straight(s1, s1.a);
             return RGBA{s0.r * m.r, s0.g * m.g, s0.b * m.b, s0.a * m.a * va};
         }},
        {"premul3",
         [&](RGBA s0, RGBA s1) {
             // g is 1 for a grey texel and falls as its channels differ; for 0xFF336699 (0.2, 0.4,
             // 0.6) it is 0.8 × 0.8 × 0.6 = 0.384, giving m.r = 0.384 + 0.616 × 0.2 ≈ 0.507 and
             // alpha 0.6, the largest channel.
             double g =
                 (1 - std::fabs(s0.r - s0.g)) * (1 - std::fabs(s0.g - s0.b)) * (1 - std::fabs(s0.b - s0.r));
             RGBA m{g + (1 - g) * s0.r, g + (1 - g) * s0.g, g + (1 - g) * s0.b, std::max({s0.r, s0.g, s0.b})};
             RGBA k{s1.r * m.r, s1.g * m.g, s1.b * m.b, s1.a * m.a};
             // Unlike premul, the division uses the second texel's alpha, not the product's.
             RGBA o = straight(k, s1.a);
             return RGBA{o.r, o.g, o.b, k.a * va};
         }},
    };
    for (const Case& c : cases) {
        // A 4 x 1 target gives one output pixel per texel pair.
        TPixelBuffer px = Run(c.name, {ta.get(), tb.get()}, {}, v, 4, 1);
        for (int32_t x = 0; x < 4; ++x)
            ExpectNear(px, x, 0, c.f(FromArgb(a[size_t(x)]), FromArgb(b[size_t(x)])), 1, c.name);
        // Fully transparent texels give transparent black, not an undefined colour.
        EXPECT_EQ(px.Argb(2, 0), 0u) << c.name;
    }
}

TEST_F(GLShaders, UnsharpSharpensDetailAboveTheThreshold) {
    std::vector<uint32_t> img(25, 0xFF404040);
    // The centre's red and green differ from the 0x40 surroundings; its blue does not.
    img[12] = 0xFF80A040;  // a bright centre
    // Texel (3, 0) is 2 steps brighter than its neighbours.
    img[3] = 0xFF424242;   // a faint detail
    auto tex = Colors(5, 5, img);
    auto at = [&](int x, int y) {
        // Clamping repeats the edge texels outside the 5 x 5 picture.
        return FromArgb(img[size_t(std::clamp(y, 0, 4) * 5 + std::clamp(x, 0, 4))]);
    };
    // Threshold 0 sharpens every difference by half; threshold 0.05 with amount 2 leaves the faint
    // detail alone. The first constant row, 0.2, equals one texel of the 5-texel width.
    for (auto [threshold, amount] : {std::pair{0.0, 0.5}, {0.05, 2.0}}) {
        TPixelBuffer px = Run("unsharp", {tex.get()},
                              {{0.2f, 0.2f, 0, 0}, {float(threshold), 0, 0, 0}, {float(amount), 0, 0, 0}},
                              0xFFFFFFFF, 5, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                double ch[3];
                RGBA c = at(x, y);
                double cc[3] = {c.r, c.g, c.b};
                for (int i = 0; i < 3; ++i) {
                    auto get = [&](int dx, int dy) {
                        RGBA p = at(x + dx, y + dy);
                        return i == 0 ? p.r : i == 1 ? p.g : p.b;
                    };
                    // A 3 x 3 blur weighted 1 at corners, 2 at edges and 4 at the centre, over 16;
                    // at the centre, red gives (12 × 64 + 4 × 128) / 16 = 80, d = 48 steps, so
                    // amount 2 gives 128 + 96 = 224, while green 160 goes to 304 and is clamped to
                    // 255.
                    double blur = (get(-1, -1) + get(1, -1) + get(-1, 1) + get(1, 1) +
                                   2 * (get(-1, 0) + get(1, 0) + get(0, -1) + get(0, 1)) + 4 * cc[i]) /
                                  16;
                    double d = cc[i] - blur;
                    // At the faint detail the blur is 64.75 against 66, d ≈ 0.0049, below 0.05, so
                    // the second case leaves it unchanged.
                    ch[i] = std::fabs(d) >= threshold ? cc[i] + amount * d : cc[i];
                }
                ExpectNear(px, x, y, {ch[0], ch[1], ch[2], c.a}, 1, "unsharp");
            }
    }
}

TEST_F(GLShaders, VideoMaskStretchesAndInverts) {
    // 16 and 235 are the ends of the studio range; 0 lies below it.
    std::vector<uint8_t> ys = {16, 128, 235, 0};
    auto plane = Plane(4, 1, ys);
    for (float invert : {0.0f, 1.0f}) {
        TPixelBuffer px = Run("videomask", {plane.get()}, {{invert, 0, 0, 0}}, 0x80FFFFFF, 4, 1);
        for (int32_t x = 0; x < 4; ++x) {
            // The studio range is stretched to 0…1: 16 gives 0, 235 ≈ 1.0, 128 ≈ 0.512, and 0 a
            // negative value written as 0.
            double y = (ys[size_t(x)] / 255.0 - 0.0625) * 1.16438;
            // invert 1 turns y into 1 - y.
            double value = invert + (1 - 2 * invert) * y;
            // The result is written clamped; its alpha is the value times the vertex alpha.
            ExpectNear(px, x, 0, {value, value, value, value * 128 / 255.0}, 1, "videomask");
        }
    }
}

TEST_F(GLShaders, GradingThroughVolumeTablesAndStrips) {
    std::vector<uint32_t> img = {0xFF000000, 0xFF808080, 0xFFFF4010, 0x80204060};
    auto tex = Colors(4, 1, img);
    const uint32_t v = 0xFFFFFFC0;  // vertex colour darkens blue
    // The share of the second, negative table.
    const double t = 0.25;
    for (int mode : {1, 2}) {
        auto id = Table(mode, false), neg = Table(mode, true);
        TPixelBuffer px =
            Run(mode == 1 ? "color_grading" : "color_grade_linear",
                {tex.get(), id->GetDeviceTexture(), neg->GetDeviceTexture()}, {{float(t), 0, 0, 0}}, v, 4, 1);
        for (int32_t x = 0; x < 4; ++x) {
            RGBA k = FromArgb(img[size_t(x)]);
            // The vertex colour's blue, 0xC0, scales the texel's blue before grading.
            k.b *= 0xC0 / 255.0;
            // The identity gives the colour back, the negative table its complement.
            auto mix = [&](double c) { return (1 - t) * c + t * (1 - c); };
            // Full red 1 becomes 0.75 × 1 + 0.25 × 0 = 0.75, byte 191.
            ExpectNear(px, x, 0, {mix(k.r), mix(k.g), mix(k.b), k.a}, 2, mode == 1 ? "volume" : "strip");
        }
    }
}

TEST_F(GLShaders, VideoPlanesThroughTheTables) {
    // Y at full size (2 x 4), U and V at coordinate set 1 (here of the same size).
    std::vector<uint8_t> ys = {40, 60, 100, 140, 180, 220, 235, 128};
    std::vector<uint8_t> us = {128, 90, 160, 128, 100, 128, 200, 128};
    std::vector<uint8_t> vs = {128, 170, 100, 128, 140, 128, 60, 128};
    auto y = Plane(2, 4, ys), u = Plane(2, 4, us), vv = Plane(2, 4, vs);
    auto video = MakeRef<TCustomColorGradeTexture>(screen.get(), 1);
    // The volume table from MakeVideoVolumeTable serves as the first table and the identity as the
    // second.
    video->SetTable(MakeVideoVolumeTable());
    auto id = Table(1, false);
    const uint32_t v = 0xA0FFFFFF;
    const double va = 0xA0 / 255.0;
    auto convert = [](double Y, double U, double V) {
        // Studio-range YUV to RGB with BT.601 factors: Y 235 with U = V = 128 gives k = 1.164 ×
        // 219 ≈ 255, white; Y 128 gives about 130.
        double k = 1.1643835616438356 * (Y * 255 - 16);
        return RGBA{(k + 1.596 * (V * 255 - 128)) / 255,
                    (k - 0.813 * (V * 255 - 128) - 0.391 * (U * 255 - 128)) / 255,
                    (k + 2.018 * (U * 255 - 128)) / 255, 0};
    };
    // Between table entries the video table interpolates a straight line, except where it
    // clamps: allow a few steps.
    TPixelBuffer px = Run("color_grade_video",
                          {y.get(), u.get(), vv.get(), video->GetDeviceTexture(), id->GetDeviceTexture()},
                          {{0, 0, 0, 0}}, v, 2, 4);
    for (int32_t i = 0; i < 8; ++i) {
        RGBA want = convert(ys[size_t(i)] / 255.0, us[size_t(i)] / 255.0, vs[size_t(i)] / 255.0);
        // Alpha is the vertex alpha, 160/255.
        want.a = va;
        ExpectNear(px, i % 2, i / 2, want, 4, "color_grade_video");
    }
    // With t = 1 the second (identity) table gives (V, U, Y) as red, green, blue.
    px = Run("color_grade_video",
             {y.get(), u.get(), vv.get(), video->GetDeviceTexture(), id->GetDeviceTexture()}, {{1, 0, 0, 0}},
             v, 2, 4);
    for (int32_t i = 0; i < 8; ++i)
        ExpectNear(px, i % 2, i / 2,
                   {vs[size_t(i)] / 255.0, us[size_t(i)] / 255.0, ys[size_t(i)] / 255.0, va}, 2, "identity");
}

TEST_F(GLShaders, ChromaKeyAndDeinterlacing) {
    // One column of 8 rows: distinct Y per row; U, V constant per row.
    std::vector<uint8_t> ys = {0, 40, 80, 120, 160, 200, 240, 255};
    std::vector<uint8_t> us = {128, 128, 100, 100, 200, 200, 128, 60};
    std::vector<uint8_t> vs = {128, 120, 100, 100, 60, 60, 128, 60};
    auto y = Plane(1, 8, ys), u = Plane(1, 8, us), vv = Plane(1, 8, vs);
    auto id = Table(1, false);
    // d0 and d1 feed key_alpha: distances from d0 up stay opaque, smaller ones fade as (e × d1)².
    const double key_u = 100 / 255.0, key_v = 100 / 255.0, d0 = 0.1, d1 = 8.0;
    // c[2][0] holds the field and is set in the loop; c[3] holds the two distances and c[4] the
    // key.
    Constants c = {{1, 0, 0, 0},
                   {8, 1.0f / 8, 0, 0},
                   {0, 0, 0, 0},
                   {float(d0), float(d1), 0, 0},
                   {float(key_u), float(key_v), 0, 0}};
    // Y of the texture at v (linear between row centres, clamped at the ends).
    auto sample = [&](double v) {
        // Row i's centre sits at (i + 0.5) / 8; positions beyond the first or last centre take
        // that end row.
        double pos = std::clamp(v * 8 - 0.5, 0.0, 7.0);
        int lo = int(std::floor(pos));
        double f = pos - lo;
        return ((1 - f) * ys[size_t(lo)] + f * ys[size_t(std::min(lo + 1, 7))]) / 255.0;
    };
    // Each output row mixes two rows of the chosen field: row 3 with field 1 gives r = 3.5, k = 1,
    // w = 0.5, and samples at 5.5/8 (row 5, 200) and 3.5/8 (row 3, 120), so 160/255; field 0 uses
    // rows 4 and 2 and gives 120.
    auto deinterlaced = [&](int row, double field) {
        double r = (row + 0.5) / 8 * 8 + 0;  // t0.y * rows + row offset
        double k = std::floor(r / 2);
        double w = (r - (2 * k + 0.5)) / 2;
        return w * sample((2 * k + field + 2.5) / 8) + (1 - w) * sample((2 * k + 0.5 + field) / 8);
    };
    auto key_alpha = [&](int row) {
        // The distance is half the size of the summed U and V offsets; row 1 gives (28 + 20) / 255
        // / 2 ≈ 0.094 < 0.1 and alpha (0.094 × 8)² ≈ 0.57, and row 4 gives (100 - 40) / 255 / 2 ≈
        // 0.118, so it is opaque.
        double e = std::fabs((us[size_t(row)] / 255.0 - key_u) + (vs[size_t(row)] / 255.0 - key_v)) / 2;
        return e >= d0 ? 1.0 : (e * d1) * (e * d1);
    };
    // Y, U and V planes, then the identity table twice, so colours come out as (V, U, Y).
    std::vector<TBaseTexture*> stages = {y.get(), u.get(), vv.get(), id->GetDeviceTexture(),
                                         id->GetDeviceTexture()};
    for (double field : {0.0, 1.0}) {
        c[2][0] = float(field);
        TPixelBuffer de = Run("color_grade_deinter", stages, c, 0xFFFFFFFF, 1, 8);
        TPixelBuffer both = Run("color_grade_chroma_deinter", stages, c, 0xFFFFFFFF, 1, 8);
        for (int row = 0; row < 8; ++row) {
            // Red is V and green is U; blue is the deinterlaced Y, and the combined program adds
            // the key alpha.
            RGBA want{vs[size_t(row)] / 255.0, us[size_t(row)] / 255.0, deinterlaced(row, field), 1.0};
            ExpectNear(de, 0, row, want, 2, "color_grade_deinter");
            want.a = key_alpha(row);
            ExpectNear(both, 0, row, want, 2, "color_grade_chroma_deinter");
        }
    }
    // The chroma key alone keeps each row's own Y.
    TPixelBuffer key = Run("color_grade_chromakey", stages, c, 0xFFFFFFFF, 1, 8);
    for (int row = 0; row < 8; ++row)
        ExpectNear(
            key, 0, row,
            {vs[size_t(row)] / 255.0, us[size_t(row)] / 255.0, ys[size_t(row)] / 255.0, key_alpha(row)}, 2,
            "color_grade_chromakey");
    EXPECT_EQ(key.Argb(0, 2) >> 24, 0u) << "the key colour itself is transparent";
}

TEST_F(GLShaders, GaussianBlurAndMix) {
    // One white and one dim texel on black, 4 apart, so the 7-tap blurs of both reach pixels 3 to
    // 5.
    std::vector<uint32_t> line = {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF000000,
                                  0xFF000000, 0xFF000000, 0xFF402000, 0xFF000000};
    // The weights sum to 0.3 + 2 × (0.2 + 0.1 + 0.05) = 1, so opaque input stays opaque.
    const float w3 = 0.05f, w2 = 0.1f, w1 = 0.2f, w0 = 0.3f;
    for (bool across : {true, false}) {
        auto tex = across ? Colors(8, 1, line) : Colors(1, 8, line);
        TPixelBuffer px =
            Run(across ? "gauss_blur_h7" : "gauss_blur_v7", {tex.get()},
                {{w3, w2, w1, w0}, {1.0f / 8, 0, 0, 0}}, 0xFFFFFFFF, across ? 8 : 1, across ? 1 : 8);
        // Indexed by distance from the centre, so both sides share a weight.
        const float weight[4] = {w0, w1, w2, w3};
        for (int i = 0; i < 8; ++i) {
            RGBA sum{0, 0, 0, 0};
            for (int k = -3; k <= 3; ++k) {
                // Edge texels repeat past both ends; pixel 3 red is 0.2 × 1 from the white plus
                // 0.05 × 64/255 from the dim texel ≈ 0.213, byte 54.
                RGBA p = FromArgb(line[size_t(std::clamp(i + k, 0, 7))]);
                double wk = weight[std::abs(k)];
                sum = {sum.r + wk * p.r, sum.g + wk * p.g, sum.b + wk * p.b, sum.a + wk * p.a};
            }
            ExpectNear(px, across ? i : 0, across ? 0 : i, sum, 1,
                       across ? "gauss_blur_h7" : "gauss_blur_v7");
        }
    }
    // big's second texel is half-transparent green, small's second is fully transparent.
    std::vector<uint32_t> big = {0xFFFF0000, 0x80008000}, small = {0xFF0000FF, 0x00000000};
    auto tb = Colors(2, 1, big), ts = Colors(2, 1, small);
    // The constant 0.25 is the share of the small picture.
    TPixelBuffer px = Run("gauss_mix", {tb.get(), ts.get()}, {{0.25f, 0, 0, 0}}, 0xFFFFFFFF, 2, 1);
    for (int32_t x = 0; x < 2; ++x) {
        RGBA b = FromArgb(big[size_t(x)]), s = FromArgb(small[size_t(x)]);
        // Every channel, alpha included, is mixed: at x = 1 alpha is 0.75 × 128/255 ≈ 0.376, byte
        // 96.
        ExpectNear(px, x, 0,
                   {0.25 * s.r + 0.75 * b.r, 0.25 * s.g + 0.75 * b.g, 0.25 * s.b + 0.75 * b.b,
                    0.25 * s.a + 0.75 * b.a},
                   1, "gauss_mix");
    }
}

}  // namespace
}  // namespace kv
