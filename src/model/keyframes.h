#pragma once
// One keyframe of an object: the groups it defines, its time (an offset from one of the
// slide's anchors), the property values, and the modifiers and colour filters that act
// on the interval starting at it.
//
// INI form (a nested "KeyPoint" object of a slide object):
//   grps = 255 (bit g: defines group g); Origin = SlideBegin | PrevEffectEnd |
//   NextEffectBegin | SlideEnd; Time = ms from the anchor (the part before a decimal point);
//   Opacity, Position = x,y, ZPos, ScaleX, ScaleY, Angle, AngleX, AngleY, CenterPos = x,y,
//   Blur, Zoom, OffsX, OffsY; nested "Mod" and "Filter" objects.

#include <array>
#include <cstdint>
#include <vector>

#include "config/ini.h"
#include "model/object_mod.h"
#include "model/prop_table.h"

namespace kv {

class TKvlObjectProps;
class TObjectFilter;

class TKvlKeyFrame : public TRefObject {
public:
    TKvlObjectProps* Owner() const { return owner_; }
    // Position in the owner's list (sorted by time).
    int Index() const { return index_; }
    // Position among the owner's "KeyPoint" objects in the file.
    int FileIndex() const { return file_index_; }
    TIniObject* Ini() const { return ini_.get(); }

    uint8_t Groups() const { return groups_; }
    bool HasGroup(int group) const { return (groups_ >> group) & 1; }
    TKvlAnchor Anchor() const { return anchor_; }
    // ms from the anchor.
    double Offset() const { return offset_; }
    // ms from the slide start.
    double Time() const { return time_; }
    // In stored units; the default for properties of groups the keyframe does not define.
    float Value(int prop) const { return values_[size_t(prop)]; }

    // Heads of the modifier chains of each destination (nullptr: none).
    TKvlObjectMod* GroupMods(int group) const { return group_mods_[size_t(group)]; }
    TKvlObjectMod* PropMods(int prop) const { return prop_mods_[size_t(prop)]; }
    bool HasMods() const { return !mods_.empty(); }
    // Every modifier, in file order.
    const std::vector<TRef<TKvlObjectMod>>& Mods() const { return mods_; }

    // The nested "Filter" objects in file order: the colour filters of this keyframe,
    // which the colour-filter code builds its chain from.
    const std::vector<TRef<TIniObject>>& FilterObjects() const { return filters_; }
    // Where that code keeps the chain it built (reused while the keyframe is).
    TRef<TRefObject>& FilterChain() { return filter_chain_; }
    // The colour filter chain built from FilterObjects() when the keyframe was loaded
    // (reverse file order, model/object_filter.h); nullptr for none.
    TObjectFilter* Filters() const;

private:
    friend class TKvlObjectProps;
    TKvlKeyFrame() = default;

    // Reads the keyframe; `group_mask` limits grps to what the object's kind allows.
    void Load(TIniObject& ini, uint8_t group_mask, const TKvlAnchorDurations& anchors,
              const TKvlModBinding& binding);
    void LoadMods(const TKvlModBinding& binding);

    TKvlObjectProps* owner_ = nullptr;
    int index_ = -1;
    int file_index_ = -1;
    TRef<TIniObject> ini_;
    uint8_t groups_ = 0;
    TKvlAnchor anchor_ = TKvlAnchor::SlideBegin;
    double offset_ = 0;
    double time_ = 0;
    std::array<float, kKvlPropCount> values_{};
    std::array<TKvlObjectMod*, kKvlGroupCount> group_mods_{};
    std::array<TKvlObjectMod*, kKvlPropCount> prop_mods_{};
    std::vector<TRef<TKvlObjectMod>> mods_;
    std::vector<TRef<TIniObject>> filters_;
    TRef<TRefObject> filter_chain_;
};

// A double as a current value: finite numbers beyond the float range are clamped to it,
// NaN is 0.
float KvlStoreValue(double value);

}  // namespace kv
