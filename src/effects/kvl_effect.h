#pragma once
// TKvlEffect: one transition effect instance made from a description: its kind, the option
// flags that say which directions and actions are allowed, and its numeric parameters.
// The draw filters of the transitions read these; the show source only needs the variants.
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

#include "foundation/ref_ptr.h"
#include "model/transition_catalog.h"

namespace kv {

class TEffectProp;
class TIniObject;

enum class TEffectType : int32_t {
    kDissolve = 1,
    kHourHand = 2,
    kShapes = 3,
    kGates = 4,
    kPage = 5,
    kMosaic = 6,
    kPush = 7,
    kSlide = 8,
    kCurling = 9,
    kFlip = 10,
    kSwap = 11,
    kCustom = 12,
};

// Indices into the parameters of the kinds that have them.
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
    int32_t ActionCount() const { return actions_; }
    int32_t DirectionCount() const { return directions_; }
    bool Flag(int i) const { return i >= 0 && size_t(i) < flags_.size() && flags_[size_t(i)]; }
    bool Action(int i) const { return i < actions_ && Flag(i); }
    bool Direction(int i) const { return i < directions_ && Flag(actions_ + i); }
    const std::vector<bool>& Flags() const { return flags_; }
    const std::vector<int32_t>& Ints() const { return ints_; }
    const std::vector<double>& Floats() const { return floats_; }
    int32_t Int(int i) const { return size_t(i) < ints_.size() ? ints_[size_t(i)] : 0; }
    double Float(int i) const { return size_t(i) < floats_.size() ? floats_[size_t(i)] : 0; }
    // Kind 12: the object that defines the slide-based transition (null when none), its name.
    const TIniObject* Section() const { return section_.get(); }
    std::string SectionName() const;

    // TKvlTransition
    int32_t VariantCount() const override;
    TRef<TKvlTransition> WithVariant(int32_t v) const override;
    bool NeedsSeed() const override { return type_ == TEffectType::kMosaic; }
    TRef<TKvlTransition> WithSeed(int32_t seed) const override;
    double Smoothing() const override { return smoothing_; }
    std::string KindName() const override;

protected:
    void Dispose() override;

private:
    explicit TKvlEffect(TEffectType type) : type_(type) {}
    TRef<TKvlEffect> Copy() const;

    TEffectType type_;
    double smoothing_ = kDefaultSmoothing;
    int32_t actions_ = 0;
    int32_t directions_ = 0;
    std::vector<bool> flags_;
    std::vector<int32_t> ints_;
    std::vector<double> floats_;
    TRef<TIniObject> section_;
};

}  // namespace kv
