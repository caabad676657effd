/*
 * Makes the bytes of the built-in matrix-shaper RGB profiles with Little CMS. Recipe gives a
 * space's primaries, description and curve kind. MakeBuiltInProfileBytes builds a D65 profile with
 * one curve shared by all three channels, writes the text tags, saves the profile to memory and
 * overwrites its creation date. Any failure yields an empty vector.
 */
#include "color/builtin_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <lcms2.h>

namespace kv {

namespace {

struct TSpaceRecipe {
    const char* description;
    cmsCIExyYTRIPLE primaries;
    bool srgb_curve;  // else the pure gamma 563/256
};

// FunkyRgb, and any value outside the listed cases, falls through to the last recipe.
TSpaceRecipe Recipe(TBuiltInSpace space) {
    switch (space) {
        case TBuiltInSpace::Srgb:
            return {"sRGB IEC61966-2.1", {{0.6400, 0.3300, 1}, {0.3000, 0.6000, 1}, {0.1500, 0.0600, 1}}, true};
        case TBuiltInSpace::AdobeRgb:
            return {"Adobe RGB (1998)", {{0.6400, 0.3300, 1}, {0.2100, 0.7100, 1}, {0.1500, 0.0600, 1}}, false};
        case TBuiltInSpace::FunkyRgb:
            break;
    }
    return {"FunkyRGB", {{0.6800, 0.3200, 1}, {0.2650, 0.6900, 1}, {0.1500, 0.0600, 1}}, true};
}

struct TCurveFree {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
struct TProfileClose {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TMluFree {
    void operator()(cmsMLU* m) const { cmsMLUfree(m); }
};

bool WriteText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    // The one-entry text is freed on return whatever the outcome; the result is false when
    // allocating, setting or writing the text fails.
    std::unique_ptr<cmsMLU, TMluFree> mlu(cmsMLUalloc(nullptr, 1));
    return mlu && cmsMLUsetASCII(mlu.get(), "en", "US", text) && cmsWriteTag(profile, tag, mlu.get());
}

}  // namespace

std::vector<uint8_t> MakeBuiltInProfileBytes(TBuiltInSpace space) {
    const TSpaceRecipe recipe = Recipe(space);
    cmsCIExyY d65{0.3127, 0.3290, 1.0};
    std::unique_ptr<cmsToneCurve, TCurveFree> curve;
    if (recipe.srgb_curve) {
        // Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below, as a table of 512
        // entries: version 2 profiles hold no formulas, and a short table keeps building
        // transforms to these profiles quick (the curve is inverted each time).
        const cmsFloat64Number p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        std::unique_ptr<cmsToneCurve, TCurveFree> formula(cmsBuildParametricToneCurve(nullptr, 4, p));
        if (!formula) return {};
        std::vector<cmsUInt16Number> table(512);
        for (size_t i = 0; i < table.size(); ++i) {
            // Samples at i / 511, so the first entry is the curve at 0 and the last the curve at
            // 1, each clamped and then scaled to 0 ... 65535.
            const double y = cmsEvalToneCurveFloat(formula.get(), cmsFloat32Number(double(i) / 511));
            table[i] = cmsUInt16Number(std::lround(std::clamp(y, 0.0, 1.0) * 65535));
        }
        curve.reset(cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data()));
    } else {
        curve.reset(cmsBuildGamma(nullptr, 563.0 / 256.0));
    }
    if (!curve) return {};
    // The same curve object is passed for red, green and blue.
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    std::unique_ptr<void, TProfileClose> profile(cmsCreateRGBProfile(&d65, &recipe.primaries, curves));
    if (!profile) return {};
    cmsSetProfileVersion(profile.get(), 2.1);
    if (!WriteText(profile.get(), cmsSigProfileDescriptionTag, recipe.description) ||
        !WriteText(profile.get(), cmsSigCopyrightTag, "No copyright, use freely"))
        return {};
    cmsUInt32Number size = 0;
    // The first call, with no buffer, only asks for the size; anything under the 128-byte ICC
    // header is refused.
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size < 128) return {};
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return {};
    // Shrinks the vector to the size the second call actually wrote.
    bytes.resize(size);
    // The creation date and time (12 bytes at 24): a fixed day, so the bytes never change.
    const uint8_t date[12] = {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 24, date, sizeof date);
    return bytes;
}

}  // namespace kv
