#pragma once
// TKvlEffect: one transition effect instance made from a description: its kind (a row of
// effects/transition_kinds.h), the option flags that say which directions and actions are
// allowed, and its typed parameters. The kind's draw filter reads these; the show source
// only needs the variants.
//
// Layout of the parameters by kind (flags: action flags first, then direction flags, then
// the kind's own; option strings are runs of "0" and "1", one flag a character):
//   1 dissolve   flags: checked
//   2 hourhand   flags: action[2] direction[9];        floats: offset;  smoothing: smoothline (0.35)
//   3 shapes     flags: action[2] direction[3];        ints: centerx, centery (percent, 50)
//   4 gates      flags: direction[8]
//   5 page       flags: direction[8]
//   6 mosaic     flags: checked;                       ints: cols, rows, appearance, seed
//   7 push       flags: direction[4] (characters 1, 0, 2, 3 of the string)
//   8 slide      as push
//   9 curling    flags: action[2] direction[8] (bits of a number, highest first), usecolor,
//                usevolume;   ints: pipe (1), color (0xRRGGBB);  floats: radius, 3dvolume (0.125)
//  10 flip       flags: direction[4] (as push), spin_center, nonlinear_speed;  floats: 3dvolume (0.5)
//  11 swap       flags: direction[4] (as push);        floats: depth (4), distance (1), angle (60)
//  12 custom     flags: one, set;  the section that defines the slide-based transition
// Kinds 3, 4 and 5 also take "smoothline" (0) as their smoothing; the others keep 0.001.

#include <cstdint>
#include <string>
#include <vector>

#include "effects/transition_kinds.h"
#include "foundation/ref_ptr.h"
#include "model/transition_catalog.h"

namespace kv {

class TEffectProp;
class TIniObject;

// Indices of the parameters as Int and Float read them (tools and tests; code uses Params).
namespace effect_param {
inline constexpr int kMosaicCols = 0, kMosaicRows = 1, kMosaicAppearance = 2, kMosaicSeed = 3;
inline constexpr int kShapesCenterX = 0, kShapesCenterY = 1;
inline constexpr int kCurlingPipe = 0, kCurlingColor = 1;
inline constexpr int kCurlingRadius = 0, kCurlingVolume = 1;
inline constexpr int kHourHandOffset = 0;
inline constexpr int kFlipVolume = 0;
inline constexpr int kSwapDepth = 0, kSwapDistance = 1, kSwapAngle = 2;
// Own flags after the directions.
inline constexpr int kCurlingUseColor = 10, kCurlingUseVolume = 11;
inline constexpr int kFlipSpinCenter = 4, kFlipNonlinearSpeed = 5;
// Mosaic grids larger than this on a side are refused (the pattern is one value a cell).
inline constexpr int32_t kMaxMosaicCells = 1000;
}  // namespace effect_param

class TKvlEffect : public TKvlTransition {
public:
    static constexpr double kDefaultSmoothing = 0.001;

    // The effect a description names, or null when the kind allows no variant. Names that
    // are none of the built-in kinds make a custom effect from the description's first
    // child object whose "checked" is "1" (none: a custom effect without a section).
    static TRef<TKvlEffect> Create(const TEffectProp& prop);
    // The custom effect defined by one child object of a description.
    static TRef<TKvlEffect> CreateCustom(const TIniObject* section);
    // The kind of a name, or kCustom for names that are not built in.
    static TEffectType TypeOfName(std::string_view name);

    TEffectType Type() const { return type_; }
    int32_t ActionCount() const { return f_.actions; }
    int32_t DirectionCount() const { return f_.directions; }
    bool Flag(int i) const { return i >= 0 && size_t(i) < f_.flags.size() && f_.flags[size_t(i)]; }
    bool Action(int i) const { return i < f_.actions && Flag(i); }
    bool Direction(int i) const { return i < f_.directions && Flag(f_.actions + i); }
    const std::vector<bool>& Flags() const { return f_.flags; }
    // The kind's typed parameters; ParamsAs gives them when they are of type T.
    const TEffectParams& Params() const { return f_.params; }
    template <class T>
    const T* ParamsAs() const {
        return std::get_if<T>(&f_.params);
    }
    // A parameter by its index in effect_param (0 for none).
    int32_t Int(int i) const;
    double Float(int i) const;
    // Kind 12: the object that defines the slide-based transition (null when none), its name.
    const TIniObject* Section() const { return section_.get(); }
    std::string SectionName() const;

    // TKvlTransition
    int32_t VariantCount() const override;
    TRef<TKvlTransition> WithVariant(int32_t v) const override;
    bool NeedsSeed() const override { return type_ == TEffectType::kMosaic; }
    TRef<TKvlTransition> WithSeed(int32_t seed) const override;
    double Smoothing() const override { return f_.smoothing; }
    std::string KindName() const override;
    TRef<TTransitionFilter> MakeFilter() const override;

protected:
    void Dispose() override;

private:
    explicit TKvlEffect(TEffectType type) : type_(type) {}
    TRef<TKvlEffect> Copy() const;

    TEffectType type_;
    TEffectFields f_;
    TRef<TIniObject> section_;
};

}  // namespace kv
