#pragma once
// The fifteen animated properties of a slide object, their eight groups, and the anchors
// of keyframe times. Current values are kept in the stored units (percent, degrees);
// modifier expressions see them multiplied by the property's multiplier (fractions and
// turns) and their results are divided by it again.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/exceptions.h"

namespace kv {

KV_EXCEPTION_CLASS(EKvlAnimationError, TCommonException);

constexpr int kKvlPropCount = 15;
constexpr int kKvlGroupCount = 8;

enum TKvlProp : int {
    kPropOpacity = 0,
    kPropPosX = 1,
    kPropPosY = 2,
    kPropPosZ = 3,
    kPropScaleX = 4,
    kPropScaleY = 5,
    kPropAngle = 6,
    kPropAngleX = 7,
    kPropAngleY = 8,
    kPropCenterX = 9,
    kPropCenterY = 10,
    kPropBlur = 11,
    kPropFrameS = 12,
    kPropFrameX = 13,
    kPropFrameY = 14,
};

enum TKvlGroup : int {
    kGroupOpacity = 0,
    kGroupPos = 1,
    kGroupScale = 2,
    kGroupAngle = 3,
    kGroupCenter = 4,
    kGroupBlur = 5,
    kGroupColor = 6,  // no property of its own: it times the colour filters
    kGroupFrame = 7,
};

struct TKvlPropInfo {
    int index;
    int group;
    std::string_view name;  // in expressions and modifier destinations
    std::string_view key;   // in keyframes
    int component;          // -1: the key holds one number; 0 or 1: x or y of a pair
    double multiplier;      // stored unit -> fraction
    double def;
};

// The table, by index.
std::span<const TKvlPropInfo, kKvlPropCount> KvlProps();
const TKvlPropInfo& KvlProp(int index);
// "Opacity", "Pos", "Scale", "Angle", "Center", "Blur", "Color", "Frame".
std::string_view KvlGroupName(int group);

// Index by name without regard to letter case, or -1.
int FindKvlProp(std::string_view name);
int FindKvlGroup(std::string_view name);

// Checks a property table: consecutive indices, non-zero multipliers ("Invalid keyframe
// Value multiplier"), groups 0..7 ("Invalid Group Range") and exactly two keys that hold a
// pair, each with both components. Raises EKvlAnimationError.
void VerifyKvlPropTable(std::span<const TKvlPropInfo> table);

// Points of a slide's timeline that keyframe times are measured from.
enum class TKvlAnchor : uint8_t { SlideBegin = 0, PrevEffectEnd = 1, NextEffectBegin = 2, SlideEnd = 3 };

// "SlideBegin", ... ; the anchor of that name (case ignored), SlideBegin when unknown.
std::string_view KvlAnchorName(TKvlAnchor anchor);
TKvlAnchor KvlAnchorOf(std::string_view name);

// A slide's durations in ms: visible (end - start + next transition), its own transition,
// and the next slide's transition.
struct TKvlAnchorDurations {
    int32_t visible = 0;
    int32_t transition = 0;
    int32_t next_transition = 0;

    // ms from the slide start.
    double AnchorTime(TKvlAnchor anchor) const;
    bool operator==(const TKvlAnchorDurations&) const = default;
};

}  // namespace kv
