/*
 * Implements the colour filter types as TObjectFilter subclasses that rewrite look-up-table texels
 * in place, each writing back an opaque colour. Per-channel filters fill the 256-byte map_ once:
 * when their parameters change, or at construction for Invert. Their ApplyToTable then sends red,
 * green and blue through that map. Mixing filters work out each texel from all three channels
 * together with values cached in ParamsChanged. The Make functions hand out each type behind a
 * TRef.
 */
#include "model/filter_generators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "image/hsl_model.h"

namespace kv {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

inline int Red(uint32_t c) { return int(c >> 16 & 0xFF); }
inline int Green(uint32_t c) { return int(c >> 8 & 0xFF); }
inline int Blue(uint32_t c) { return int(c & 0xFF); }
inline uint32_t Pack(int r, int g, int b) {
    return kOpaque | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
inline int Clamp255(int v) { return std::clamp(v, 0, 255); }

// ---- per-channel filters: one map of 256 values applied to each channel

class TChannelMapFilter : public TObjectFilter {
public:
    // The input alpha is ignored, because Pack sets alpha to 255.
    void ApplyToTable(uint32_t* texels, size_t count) const override {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t c = texels[i];
            texels[i] = Pack(map_[size_t(Red(c))], map_[size_t(Green(c))], map_[size_t(Blue(c))]);
        }
    }
    TFilterKind GetKind() const override { return kFilterPerChannel; }

protected:
    std::array<uint8_t, 256> map_{};
};

// out = clamp(round(in * k + d))
class TLinearGenerator : public TChannelMapFilter {
protected:
    void SetLine(double k, double d) {
        // Values are rounded half to even before clamping. For example, k = -1 and d = 255 give
        // 255 - i, the inverse.
        for (int i = 0; i < 256; ++i) map_[size_t(i)] = uint8_t(Clamp255(RoundHalfEven(i * k + d)));
    }
};

class TBrightContrastGenerator final : public TLinearGenerator {
    static constexpr TFilterParamInfo kParams[] = {
        {"bright", "Brightness", kParamInteger, -100, 100, 0, {}, {}},
        {"contrast", "Contrast", kParamInteger, -100, 100, 0, {}, {}},
    };
    std::span<const TFilterParamInfo> Params() const override { return kParams; }
    void ParamsChanged() override {
        const int bright = Param(0), contrast = Param(1);
        // The slope is the cotangent of an angle that closes from 45 degrees (contrast 0)
        // to 0 (contrast 100: a step at 127.5), computed in single precision.
        const float angle = float(100 - contrast) * std::numbers::pi_v<float> * 0.0025f;
        // Contrast 0 gives an angle of 45 degrees and k = 1. Contrast 100 gives angle 0, which the
        // threshold catches, so k takes the cap of 10000. Contrast -100 gives about 90 degrees,
        // and k is clamped to 0, a flat line.
        double k = 10000;
        if (std::fabs(angle) > 0.001f) k = std::min(10000.0, std::max(0.0, 1.0 / std::tan(double(angle))));
        // The line works out to out = k * (i - 127.5 + bright) + 127.5, pivoting on mid-grey. For
        // example, bright 20 at contrast 0 maps i to i + 20.
        const double d = ((1 - k) * 0.5 + k * bright / 255.0) * 255.0;
        SetLine(k, d);
    }
};

class TInvertColor final : public TLinearGenerator {
public:
    TInvertColor() { SetLine(-1, 255); }

private:
    std::span<const TFilterParamInfo> Params() const override { return {}; }
};

class TLevelsGenerator final : public TChannelMapFilter {
    static constexpr TFilterParamInfo kParams[] = {
        {"Min", "Min", kParamInteger, 0, 255, 0, {}, {}},
        {"Med", "Med", kParamInteger, -100, 100, 0, {}, {}},
        {"Max", "Max", kParamInteger, 0, 255, 255, {}, {}},
    };
    std::span<const TFilterParamInfo> Params() const override { return kParams; }
    void ParamsChanged() override {
        int lo = Param(0), hi = Param(2);
        const int med = Param(1);
        // A maximum below the minimum would give negative bases and no numbers at all.
        if (hi < lo) std::swap(lo, hi);
        // Equal Min and Max give r = 1, so every input above Min reaches 255 and the rest give 0:
        // a threshold.
        const double r = hi == lo ? 1.0 : 1.0 / (hi - lo);
        // Med 0 gives exponent 1, a straight ramp. Med 50 gives 1/3 and lifts the mid-tones, while
        // Med -50 gives 3. Med -100 is set to 10 directly because the formula would divide by zero
        // there. Med 100 gives exponent 0, which the clamp raises to 0.1.
        double g = med == -100 ? 10.0 : (100.0 - med) / (med + 100.0);
        g = std::clamp(g, 0.1, 10.0);
        for (int i = 0; i < 256; ++i) {
            // Inputs above Max give x > 1 and end at 255 through the clamp. Min 0, Max 255 and Med
            // 0 together give the identity.
            const double x = std::max(0, i - lo) * r;
            map_[size_t(i)] = uint8_t(Clamp255(RoundHalfEven(std::pow(x, g) * 255.0)));
        }
    }
};

// ---- colourisation: each channel moves towards a target by Amount

constexpr std::string_view kPresetNames[] = {"GrayScale", "Sepia", "Cyan", "Custom"};
constexpr TFilterPreset kPresets[] = {
    {"GrayScale", 0x808080, true},
    {"Sepia", 0x9B8263, true},  // 155, 130, 99
    {"Cyan", 0x6B7E92, true},
    {"Custom", 0, false},
};

class TColorizationGenerator : public TObjectFilter {
public:
    // Only Color is read here; Preset takes no part in the result.
    void ApplyToTable(uint32_t* texels, size_t count) const override {
        const int qr = Red(ColorParam(0)), qg = Green(ColorParam(0)), qb = Blue(ColorParam(0));
        for (size_t i = 0; i < count; ++i) {
            const uint32_t c = texels[i];
            const int r = Red(c), g = Green(c), b = Blue(c);
            const TTargets t = Targets(r, g, b, qr, qg, qb);
            texels[i] = Pack(Towards(r, t.r), Towards(g, t.g), Towards(b, t.b));
        }
    }
    TFilterKind GetKind() const override { return kFilterMixing; }

protected:
    struct TTargets {
        int r, g, b;
    };
    // What the texel (r, g, b) moves towards, for the colour (qr, qg, qb).
    virtual TTargets Targets(int r, int g, int b, int qr, int qg, int qb) const {
        // Weights as authored shows were made with: they sum to 68275, so white gives 265.
        const int y = (13933 * r + 46871 * g + 7471 * b) >> 16;
        // A colour component of 128 gives a target of y, and 255 nearly doubles it. Targets above
        // 255 are only clamped after mixing, in Towards.
        return {y * qr / 128, y * qg / 128, y * qb / 128};
    }

private:
    static constexpr TFilterParamInfo kParams[] = {
        {"Color", "Color", kParamColor, 0, 0, 0, {}, {}},
        {"Amount", "Amount", kParamInteger, 0, 100, 100, {}, {}},
        {"Preset", "Preset", kParamChoice, 0, 3, 3, kPresetNames, kPresetNames},
    };
    std::span<const TFilterParamInfo> Params() const override { return kParams; }
    // Amount 100 gives 256, a full move to the target; Amount 50 gives 128, halfway.
    void ParamsChanged() override { amount_ = RoundHalfEven(Param(1) / 100.0 * 256.0); }
    // The division truncates towards zero: in 200, target 100 and amount 128 give 200 - 50 = 150.
    int Towards(int in, int target) const { return Clamp255(in + (amount_ * (target - in)) / 256); }

    int amount_ = 256;
};

class TColorMultiply final : public TColorizationGenerator {
    TTargets Targets(int r, int g, int b, int qr, int qg, int qb) const override {
        // Colour 255 does not quite keep a channel: 255 * 200 / 256 gives 199.
        return {qr * r / 256, qg * g / 256, qb * b / 256};
    }
};

class TDoubleColorMultiply final : public TColorizationGenerator {
    TTargets Targets(int r, int g, int b, int qr, int qg, int qb) const override {
        // Dividing by 128 means a component of 128 leaves the channel as it is: 128 * 200 >> 7 is
        // 200. Brighter components brighten the channel, capped at 255.
        return {std::min(255, (qr * r) >> 7), std::min(255, (qg * g) >> 7), std::min(255, (qb * b) >> 7)};
    }
};

// ---- hue, saturation, lightness

class THSLGenerator final : public TObjectFilter {
public:
    void ApplyToTable(uint32_t* texels, size_t count) const override {
        // All three steps 0 would not be the identity through the model (red comes back
        // as 255, 1, 1): such a filter leaves the table as it is.
        if (dh_ == 0 && ds_ == 0 && dl_ == 0) return;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t c = texels[i];
            const TRgbColor o = ShiftRgb(uint8_t(Red(c)), uint8_t(Green(c)), uint8_t(Blue(c)), dh_, ds_, dl_);
            texels[i] = Pack(o.r, o.g, o.b);
        }
    }
    TFilterKind GetKind() const override { return kFilterMixing; }

private:
    static constexpr TFilterParamInfo kParams[] = {
        {"Hue", "Hue", kParamInteger, -180, 180, 0, {}, {}},
        {"Saturation", "Saturation", kParamInteger, -100, 100, 0, {}, {}},
        {"Lightness", "Lightness", kParamInteger, -100, 100, 0, {}, {}},
    };
    std::span<const TFilterParamInfo> Params() const override { return kParams; }
    void ParamsChanged() override {
        // Hue degrees become 256ths of a turn: 180 gives 128 and -90 gives -64. Saturation and
        // lightness percents become -256 to 256.
        dh_ = RoundHalfEven(Param(0) / 360.0 * 256.0);
        ds_ = RoundHalfEven(Param(1) * 2.56);
        dl_ = RoundHalfEven(Param(2) * 2.56);
    }
    int dh_ = 0, ds_ = 0, dl_ = 0;
};

}  // namespace

TRef<TObjectFilter> MakeLevelsFilter() { return MakeRef<TLevelsGenerator>(); }
TRef<TObjectFilter> MakeColorizationFilter() { return MakeRef<TColorizationGenerator>(); }
TRef<TObjectFilter> MakeBrightContrastFilter() { return MakeRef<TBrightContrastGenerator>(); }
TRef<TObjectFilter> MakeHslFilter() { return MakeRef<THSLGenerator>(); }
TRef<TObjectFilter> MakeColorMultiplyFilter() { return MakeRef<TColorMultiply>(); }
TRef<TObjectFilter> MakeDoubleColorMultiplyFilter() { return MakeRef<TDoubleColorMultiply>(); }
TRef<TObjectFilter> MakeInvertFilter() { return MakeRef<TInvertColor>(); }

std::span<const TFilterPreset> ColorizationPresets() {
    return kPresets;
}

}  // namespace kv
