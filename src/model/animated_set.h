#pragma once
// The animated half of a slide object as the object tree reads it: the current values of
// the 15 animated properties, evaluated at a slide-local time, the life-span offsets, the
// keyframe times, and the child sets in INI order. The tree never reads keyframes itself;
// the set that implements this owns them.

#include <cstdint>
#include <vector>

#include "foundation/ref_ptr.h"

namespace kv {

class TIniObject;
class TIniList;

// Indices of the animated properties.
enum TKvlPropIndex : int {
    kPropOpacity = 0,
    kPropPosX,
    kPropPosY,
    kPropPosZ,
    kPropScaleX,
    kPropScaleY,
    kPropAngle,
    kPropAngleX,
    kPropAngleY,
    kPropCenterX,
    kPropCenterY,
    kPropBlur,
    kPropFrameS,
    kPropFrameX,
    kPropFrameY,
    kPropCount
};

// Values of a set without keyframes, in stored units (percent, degrees).
extern const float kPropDefaults[kPropCount];

// Durations that keyframe anchors are measured against, ms.
struct TKvlAnchors {
    double visible = 0;      // slide end - start + next transition
    double effect = 0;       // this slide's incoming transition
    double next_effect = 0;  // the next slide's transition
};

class TKvlAnimatedSet : public TRefObject {
public:
    // Brings the current values to slide-local time t (this set only, not its children).
    virtual void Evaluate(double t) = 0;
    // The current values, kPropCount of them, in stored units.
    virtual const float* Values() const = 0;
    // The life-span offsets DeltaTime1 and DeltaTime2, ms (after any time scaling).
    virtual double DeltaTime1() const = 0;
    virtual double DeltaTime2() const = 0;
    // Appends the resolved times of this set's own keyframes.
    virtual void CollectKeyTimes(std::vector<double>& out) const = 0;
    // The child sets: one per nested object of a known kind, in INI order.
    virtual int ChildCount() const = 0;
    virtual TKvlAnimatedSet* Child(int index) const = 0;
    // The INI object the set was read from; nullptr for a slide's root set.
    virtual TIniObject* Ini() const = 0;
};

// Builds the set tree of a slide section (or a dialog's) with its anchors.
TRef<TKvlAnimatedSet> LoadAnimatedTree(TIniList& section, const TKvlAnchors& anchors);

}  // namespace kv
