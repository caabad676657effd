#pragma once
// The animated property set of a slide object: its keyframes, the current values of the
// fifteen animated properties, and the child sets of the objects nested in it. The set
// never draws; the visual object reads Value(i) after Evaluate.
//
//   auto props = MakeRef<TKvlObjectProps>();             // the slide's root set
//   props->Load(*slide_section, anchors, TKvlTimeScale::Read(*slide_section));
//   props->Evaluate(true, t);                             // slide-local ms, every frame
//   props->Children()[0]->Value(kPropOpacity);            // percent
//
// Evaluation allocates nothing. Times are slide-local ms; t is clamped into
// [0, visible duration]; a NaN time counts as 0.

#include <array>
#include <string>
#include <vector>

#include "config/ini.h"
#include "model/keyframes.h"
#include "model/object_kind.h"
#include "model/prop_table.h"

namespace kv {

class TKvlObject;  // the visual half of an object (object tree)

// A slide's time scaling: keys ScaleMode and ScaleTimes = a, b, e of its section. The
// keyframes were authored for a visible duration of a + e with transitions b and e.
struct TKvlTimeScale {
    int mode = 0;  // 0 none, 1 by the visible duration, 2 by the visible duration without the next transition
    int32_t a = 0, b = 0, e = 0;

    static TKvlTimeScale Read(const TIniList& slide);
    // The factor for the real durations, or 0 for no scaling; `design` gets the anchors
    // the keyframes were authored for.
    double Factor(const TKvlAnchorDurations& real, TKvlAnchorDurations* design) const;
};

// Where a group stands after the last evaluation.
struct TKvlGroupState {
    int first = -1, last = -1;  // first and last keyframe that defines the group; -1: none
    int prev = -1, next = -1;   // the keyframes around the evaluated time (equal outside the range)
    double inv_span = 0;  // 1 / (next time - prev time), or after the last keyframe 1 / (visible - its time)
};

class TKvlObjectProps : public TRefObject {
public:
    explicit TKvlObjectProps(TKvlObjectKind kind = TKvlObjectKind::None);

    // Builds the set from an object's INI block (or a slide's section): GUID, DeltaTime1,
    // DeltaTime2, the "KeyPoint" keyframes resolved against `anchors`, and one child set per
    // nested object of a known kind; then evaluates at time 0. Loading again keeps the
    // keyframe objects (by file position) and child sets (by GUID, else by position).
    void Load(TIniList& ini, const TKvlAnchorDurations& anchors);
    // The same, with the slide's time scaling for the real durations `anchors`.
    void Load(TIniList& ini, const TKvlAnchorDurations& anchors, const TKvlTimeScale& scale);

    // Multiplies every keyframe time and the life-span offsets by `factor` (one below 0.0001
    // counts as 1) and rounds to whole ms, then takes `anchors` as the slide's durations.
    // Recursive.
    void ScaleTimes(const TKvlAnchorDurations& anchors, double factor);
    // The slide's durations changed: every keyframe keeps its offset from its anchor.
    // Recursive.
    void SetAnchorDurations(const TKvlAnchorDurations& anchors);

    // Multiplies ScaleX and ScaleY of every keyframe that defines the Scale group (a text
    // whose picture grew keeps the size of its glyphs). Not recursive.
    void MultiplyScaleKeys(double factor);
    // Sets ScaleX and ScaleY of the first keyframe when it defines the Scale group (a button
    // theme gives its caption its height share); false when there is no such keyframe.
    bool SetFirstScaleKey(double scale);
    // The largest |ScaleX| or |ScaleY| among the keyframes that define the Scale group;
    // 0 when none does.
    double LargestScaleKey() const;

    // Updates the current values for slide-local time t (and the children's when
    // `recursive`).
    void Evaluate(bool recursive, double t);

    // ---- current state ---------------------------------------------------------------

    // Property i in stored units (percent, degrees).
    float Value(int prop) const { return values_[size_t(prop)]; }
    const std::array<float, kKvlPropCount>& Values() const { return values_; }
    // The group's interpolation progress (after its modifiers).
    double Progress(int group) const { return progress_[size_t(group)]; }
    const TKvlGroupState& GroupState(int group) const { return groups_[size_t(group)]; }
    // The time of the last evaluation (clamped), -1 before the first.
    double LastTime() const { return last_time_; }

    // ---- structure -------------------------------------------------------------------

    TKvlObjectKind Kind() const { return kind_; }
    const std::string& Guid() const { return guid_; }
    TIniList* Ini() const { return ini_.get(); }
    TKvlObjectProps* Parent() const { return parent_; }
    const std::vector<TRef<TKvlObjectProps>>& Children() const { return children_; }
    // Sorted by time; equal times keep their file order.
    const std::vector<TRef<TKvlKeyFrame>>& KeyFrames() const { return keyframes_; }
    // The keyframe's position; raises EKvlAnimationError ("Index mismatch") when the
    // keyframe is not where it says it is.
    int IndexOf(const TKvlKeyFrame& keyframe) const;

    const TKvlAnchorDurations& Anchors() const { return anchors_; }
    double AnchorTime(TKvlAnchor anchor) const { return anchors_.AnchorTime(anchor); }
    // Life-span offsets (ms, after time scaling).
    double DeltaTime1() const { return delta_time1_; }
    double DeltaTime2() const { return delta_time2_; }
    // Whether the object lives at slide time t: (start + DeltaTime1) < t < (visible end
    // - DeltaTime2), with 0.00001 ms of tolerance.
    bool AliveAt(double t) const;
    // The earliest slide time after t at which the values of this set or of a set nested
    // in it may change: the next keyframe or life-span boundary. t itself when they may
    // change at any time (keyframes with modifiers, animated pictures, video clips).
    // Infinity when nothing changes after t.
    double NextChangeAfter(double t) const;

    // Frame factors of the object per axis (for the zoom-corrected frame offsets); 1, 1
    // until the object sets them.
    void SetFrameFactors(double kx, double ky) {
        if (frame_factor_[0] != kx || frame_factor_[1] != ky) stale_ = true;
        frame_factor_ = {kx, ky};
    }
    // The visual object of this set (not owned).
    TKvlObject* LinkedObject() const { return linked_; }
    void SetLinkedObject(TKvlObject* object) { linked_ = object; }

private:
    void LoadTree(TIniList& ini, const TKvlAnchorDurations& anchors);
    void LoadKeyFrames(TIniList& ini);
    void LoadChildren(TIniList& ini);
    void ScaleTree(const TKvlAnchorDurations& anchors, double factor);
    void SortKeyFrames();
    void Invalidate();
    void RebuildGroupLists();
    void EvaluateSelf(double t);
    void LocateGroup(int g, double t);
    double Interpolate(int prop) const;
    void ApplyGroupMods(int g);
    void ApplyPropMods(int prop);

    TKvlObjectKind kind_;
    std::string guid_;
    TRef<TIniList> ini_;
    TKvlObjectProps* parent_ = nullptr;
    TKvlObject* linked_ = nullptr;
    std::vector<TRef<TKvlObjectProps>> children_;
    std::vector<TRef<TKvlKeyFrame>> keyframes_;
    TKvlAnchorDurations anchors_;
    double delta_time1_ = 0, delta_time2_ = 0;
    std::array<double, 2> frame_factor_{1, 1};

    std::array<float, kKvlPropCount> values_{};
    std::array<double, kKvlGroupCount> progress_{};
    std::array<TKvlGroupState, kKvlGroupCount> groups_{};
    // Keyframes that define each group, in time order, and where the last search ended.
    std::array<std::vector<int>, kKvlGroupCount> group_keys_;
    std::array<size_t, kKvlGroupCount> cursor_{};
    bool lists_stale_ = true;
    bool stale_ = true;
    bool has_mods_ = false;
    double last_time_ = -1;
};

}  // namespace kv
