/*
 * Holds the constant table of the fifteen animated properties, the group and anchor names, and the
 * lookups over them. Each entry gives the index, group, expression name, INI key, pair component,
 * multiplier to fractions and default. The table is checked twice: at compile time by
 * TableIsConsistent for order, multipliers and group range, and at run time by VerifyKvlPropTable,
 * which also checks the two-component pairs. Name lookups compare with SameCalcName and return -1,
 * or SlideBegin for anchors, when nothing matches.
 */
#include "model/prop_table.h"

#include <vector>

#include "model/calc_function.h"

namespace kv {

namespace {

// Multipliers turn stored units into the fractions expressions see: 50 percent becomes 0.5, 90
// degrees becomes 0.25.
constexpr double kPercent = 0.01;
constexpr double kDegrees = 1.0 / 360;

// Component 0 or 1 marks the x or y half of a pair sharing one INI key (Position, CenterPos); -1
// marks a single property.
constexpr std::array<TKvlPropInfo, kKvlPropCount> kProps = {{
    {0, kGroupOpacity, "Opacity", "Opacity", -1, kPercent, 100},
    {1, kGroupPos, "Pos.X", "Position", 0, kPercent, 0},
    {2, kGroupPos, "Pos.Y", "Position", 1, kPercent, 0},
    {3, kGroupPos, "Pos.Z", "ZPos", -1, kPercent, 0},
    {4, kGroupScale, "Scale.X", "ScaleX", -1, kPercent, 100},
    {5, kGroupScale, "Scale.Y", "ScaleY", -1, kPercent, 100},
    {6, kGroupAngle, "Angle", "Angle", -1, kDegrees, 0},
    {7, kGroupAngle, "Angle.X", "AngleX", -1, kDegrees, 0},
    {8, kGroupAngle, "Angle.Y", "AngleY", -1, kDegrees, 0},
    {9, kGroupCenter, "Center.X", "CenterPos", 0, kPercent, 0},
    {10, kGroupCenter, "Center.Y", "CenterPos", 1, kPercent, 0},
    {11, kGroupBlur, "Blur", "Blur", -1, kPercent, 0},
    {12, kGroupFrame, "Frame.S", "Zoom", -1, kPercent, 100},
    {13, kGroupFrame, "Frame.X", "OffsX", -1, kPercent, 0},
    {14, kGroupFrame, "Frame.Y", "OffsY", -1, kPercent, 0},
}};

// The position is the group index, since KvlGroupName indexes this array and FindKvlGroup returns
// the position; no property in kProps belongs to Color.
constexpr std::string_view kGroupNames[kKvlGroupCount] = {"Opacity", "Pos",  "Scale", "Angle",
                                                          "Center",  "Blur", "Color", "Frame"};

// The position is the TKvlAnchor value, since KvlAnchorOf returns TKvlAnchor(i).
constexpr std::string_view kAnchorNames[] = {"SlideBegin", "PrevEffectEnd", "NextEffectBegin", "SlideEnd"};

constexpr bool TableIsConsistent() {
    for (int i = 0; i < kKvlPropCount; ++i)
        if (kProps[size_t(i)].index != i || kProps[size_t(i)].multiplier == 0 ||
            kProps[size_t(i)].group < 0 || kProps[size_t(i)].group >= kKvlGroupCount)
            return false;
    return true;
}
static_assert(TableIsConsistent(), "the property table is out of order");

}  // namespace

std::span<const TKvlPropInfo, kKvlPropCount> KvlProps() {
    return kProps;
}

const TKvlPropInfo& KvlProp(int index) {
    return kProps[size_t(index)];
}

std::string_view KvlGroupName(int group) {
    return group >= 0 && group < kKvlGroupCount ? kGroupNames[group] : std::string_view();
}

int FindKvlProp(std::string_view name) {
    for (const TKvlPropInfo& p : kProps)
        if (SameCalcName(p.name, name)) return p.index;
    return -1;
}

int FindKvlGroup(std::string_view name) {
    for (int g = 0; g < kKvlGroupCount; ++g)
        if (SameCalcName(kGroupNames[g], name)) return g;
    return -1;
}

// Beyond the static_assert's checks, exactly two paired keys must exist, each with both
// components; a third pair, a lone X, or a component of 2 throws.
void VerifyKvlPropTable(std::span<const TKvlPropInfo> table) {
    std::vector<std::string_view> pair_keys;
    std::vector<int> components;  // bit 0: x seen, bit 1: y seen
    for (size_t i = 0; i < table.size(); ++i) {
        const TKvlPropInfo& p = table[i];
        if (p.index != int(i)) throw EKvlAnimationError("Index mismatch");
        if (p.multiplier == 0) throw EKvlAnimationError("Invalid keyframe Value multiplier");
        if (p.group < 0 || p.group >= kKvlGroupCount) throw EKvlAnimationError("Invalid Group Range");
        if (p.component < 0) continue;
        if (p.component > 1) throw EKvlAnimationError("Invalid two-component property");
        size_t k = 0;
        while (k < pair_keys.size() && pair_keys[k] != p.key) ++k;
        if (k == pair_keys.size()) {
            pair_keys.push_back(p.key);
            components.push_back(0);
        }
        components[k] |= 1 << p.component;
    }
    bool complete = pair_keys.size() == 2;
    for (int c : components) complete = complete && c == 3;
    if (!complete) throw EKvlAnimationError("Invalid two-component property");
}

std::string_view KvlAnchorName(TKvlAnchor anchor) {
    // The mask keeps any enum value inside the four names rather than indexing past the array.
    return kAnchorNames[size_t(anchor) & 3];
}

TKvlAnchor KvlAnchorOf(std::string_view name) {
    for (size_t i = 0; i < 4; ++i)
        if (SameCalcName(kAnchorNames[i], name)) return TKvlAnchor(i);
    // An unknown name falls back to SlideBegin, which is time 0.
    return TKvlAnchor::SlideBegin;
}

// With visible 10000, transition 1000 and next_transition 2000 the four anchors are 0, 1000, 8000
// and 10000 ms.
double TKvlAnchorDurations::AnchorTime(TKvlAnchor anchor) const {
    switch (anchor) {
        case TKvlAnchor::SlideBegin:
            return 0;
        case TKvlAnchor::PrevEffectEnd:
            return transition;
        case TKvlAnchor::NextEffectBegin:
            return double(visible) - next_transition;
        case TKvlAnchor::SlideEnd:
            return visible;
    }
    return 0;
}

}  // namespace kv
