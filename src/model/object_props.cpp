// Loading, time scaling and re-anchoring of property sets; evaluation is in
// object_props_eval.cpp.
#include "model/object_props.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>

#include "config/case_fold.h"

namespace kv {

namespace {

// The table is a constant, so one check per process is enough.
void VerifyTableOnce() {
    // Static-local initialisation runs the check on the first construction only; if
    // VerifyKvlPropTable throws, the static stays uninitialised and the next construction checks
    // again.
    static const bool verified = (VerifyKvlPropTable(KvlProps()), true);
    (void)verified;
}

// With the default rounding mode ties go to even: 2.5 ms becomes 2, 3.5 becomes 4.
double RoundMs(double ms) {
    return std::nearbyint(ms);
}

}  // namespace

TKvlTimeScale TKvlTimeScale::Read(const TIniList& slide) {
    TKvlTimeScale s;
    s.mode = slide.ReadInteger("ScaleMode", 0);
    // A missing ScaleTimes gives an empty list, so a, b and e fall back to 0.
    TCommaList times =
        slide.FindKey("ScaleTimes") ? slide.FindKey("ScaleTimes")->AsCommaList() : TCommaList();
    s.a = times.Integer(0, 0);
    s.b = times.Integer(1, 0);
    s.e = times.Integer(2, 0);
    return s;
}

// Mode 1, a 4000, e 1000, real visible 10000: 10000 / 5000 = 2. Mode 2, a 4000, real visible
// 10000, next transition 2000: 8000 / 4000 = 2. `design` is filled only when a factor is computed.
double TKvlTimeScale::Factor(const TKvlAnchorDurations& real, TKvlAnchorDurations* design) const {
    double divisor, dividend;
    if (mode == 1) {
        divisor = double(a) + e;
        dividend = real.visible;
    } else if (mode == 2) {
        divisor = a;
        dividend = double(real.visible) - real.next_transition;
    } else {
        return 0;
    }
    if (divisor == 0) return 0;
    if (design) {
        // Summed in 64 bits and clamped so a large a + e saturates instead of overflowing int32.
        int64_t visible = int64_t(a) + e;
        design->visible = int32_t(std::clamp<int64_t>(visible, INT32_MIN, INT32_MAX));
        design->transition = b;
        design->next_transition = e;
    }
    return dividend / divisor;
}

TKvlObjectProps::TKvlObjectProps(TKvlObjectKind kind) : kind_(kind) {
    VerifyTableOnce();
    // Until Load, each value is its table default, e.g. Opacity and the scales 100.
    for (const TKvlPropInfo& p : KvlProps()) values_[size_t(p.index)] = float(p.def);
}

void TKvlObjectProps::Load(TIniList& ini, const TKvlAnchorDurations& anchors) {
    LoadTree(ini, anchors);
    Evaluate(true, 0);
}

// The keyframes are read against the durations they were authored for, then stretched and
// re-anchored to the real ones; a zero factor means an unscaled load.
void TKvlObjectProps::Load(TIniList& ini, const TKvlAnchorDurations& anchors, const TKvlTimeScale& scale) {
    TKvlAnchorDurations design;
    double factor = scale.Factor(anchors, &design);
    if (factor == 0) {
        Load(ini, anchors);
        return;
    }
    LoadTree(ini, design);
    ScaleTree(anchors, factor);
    Evaluate(true, 0);
}

// Does not evaluate; children inherit this set's anchors through LoadChildren.
void TKvlObjectProps::LoadTree(TIniList& ini, const TKvlAnchorDurations& anchors) {
    ini_ = TRef<TIniList>::Share(&ini);
    anchors_ = anchors;
    guid_ = ini.ReadText("GUID");
    delta_time1_ = ini.ReadInteger("DeltaTime1", 0);
    delta_time2_ = ini.ReadInteger("DeltaTime2", 0);
    LoadKeyFrames(ini);
    LoadChildren(ini);
}

void TKvlObjectProps::LoadKeyFrames(TIniList& ini) {
    // Old keyframes are indexed by file position so the n-th KeyPoint reuses the n-th old object
    // and pointers to it stay valid; extra old ones are released.
    std::vector<TRef<TKvlKeyFrame>> old(keyframes_.size());
    for (auto& kf : keyframes_)
        if (kf->file_index_ >= 0 && size_t(kf->file_index_) < old.size()) old[size_t(kf->file_index_)] = kf;
    keyframes_.clear();

    // Points into member arrays, so the modifiers' bindings stay valid for this set's lifetime.
    TKvlModBinding binding{values_.data(), progress_.data()};
    uint8_t mask = KvlGroupMaskOf(kind_);
    for (TIniObject* obj : ini.Objects()) {
        if (!SameName(obj->Name(), "KeyPoint")) continue;
        size_t file_index = keyframes_.size();
        TRef<TKvlKeyFrame> kf = file_index < old.size() && old[file_index]
                                    ? old[file_index]
                                    : TRef<TKvlKeyFrame>::Adopt(new TKvlKeyFrame);
        kf->owner_ = this;
        kf->file_index_ = int(file_index);
        kf->Load(*obj, mask, anchors_, binding);
        keyframes_.push_back(std::move(kf));
    }
    // Lets EvaluateSelf skip both modifier passes when no keyframe has one.
    has_mods_ = false;
    for (auto& kf : keyframes_) has_mods_ = has_mods_ || kf->HasMods();
    SortKeyFrames();
    // Before the first evaluation the values are those of the first keyframe.
    for (const TKvlPropInfo& p : KvlProps())
        values_[size_t(p.index)] = keyframes_.empty() ? float(p.def) : keyframes_[0]->Value(p.index);
}

void TKvlObjectProps::LoadChildren(TIniList& ini) {
    // Matching: by GUID first; a GUID-less object may take the old child at its position only when
    // that one also lacks a GUID and has the same kind. Taken entries are moved out, hence the
    // null check.
    std::vector<TRef<TKvlObjectProps>> old = std::move(children_);
    children_.clear();
    std::map<std::string, size_t> by_guid;
    for (size_t i = 0; i < old.size(); ++i)
        if (!old[i]->guid_.empty()) by_guid.emplace(old[i]->guid_, i);

    for (TIniObject* obj : ini.Objects()) {
        TKvlObjectKind kind = KvlObjectKindOf(*obj);
        if (kind == TKvlObjectKind::None) continue;
        size_t position = children_.size();
        TRef<TKvlObjectProps> child;
        std::string guid = obj->ReadText("GUID");
        auto found = guid.empty() ? by_guid.end() : by_guid.find(guid);
        if (found != by_guid.end()) {
            child = std::move(old[found->second]);
            by_guid.erase(found);
        } else if (guid.empty() && position < old.size() && old[position] && old[position]->guid_.empty() &&
                   old[position]->kind_ == kind) {
            child = std::move(old[position]);
        }
        // A GUID match of another kind is replaced by a fresh set.
        if (!child || child->kind_ != kind) child = MakeRef<TKvlObjectProps>(kind);
        child->parent_ = this;
        child->LoadTree(*obj, anchors_);
        children_.push_back(std::move(child));
    }
}

void TKvlObjectProps::SortKeyFrames() {
    auto by_time = [](const TRef<TKvlKeyFrame>& a, const TRef<TKvlKeyFrame>& b) {
        return a->time_ < b->time_;
    };
    // stable_sort keeps file order for equal times; the renumbering lets IndexOf detect a keyframe
    // whose index_ is stale.
    if (!std::is_sorted(keyframes_.begin(), keyframes_.end(), by_time))
        std::stable_sort(keyframes_.begin(), keyframes_.end(), by_time);
    for (size_t i = 0; i < keyframes_.size(); ++i) keyframes_[i]->index_ = int(i);
    Invalidate();
}

void TKvlObjectProps::Invalidate() {
    lists_stale_ = true;
    stale_ = true;
}

void TKvlObjectProps::ScaleTimes(const TKvlAnchorDurations& anchors, double factor) {
    ScaleTree(anchors, factor);
}

void TKvlObjectProps::ScaleTree(const TKvlAnchorDurations& anchors, double factor) {
    // The negated test also catches NaN. A keyframe at 1500 ms with factor 2 moves to 3000, and
    // its offset is recomputed against the new anchors.
    if (!(factor >= 0.0001) || !std::isfinite(factor)) factor = 1;
    for (auto& kf : keyframes_) {
        kf->time_ = RoundMs(kf->time_ * factor);
        kf->offset_ = kf->time_ - anchors.AnchorTime(kf->anchor_);
    }
    delta_time1_ = RoundMs(delta_time1_ * factor);
    delta_time2_ = RoundMs(delta_time2_ * factor);
    anchors_ = anchors;
    SortKeyFrames();
    for (auto& child : children_) child->ScaleTree(anchors, factor);
}

void TKvlObjectProps::SetAnchorDurations(const TKvlAnchorDurations& anchors) {
    anchors_ = anchors;
    // Offset -500 from SlideEnd: visible 8000 to 9000 moves the time from 7500 to 8500, which can
    // reorder keyframes.
    for (auto& kf : keyframes_) kf->time_ = anchors.AnchorTime(kf->anchor_) + kf->offset_;
    SortKeyFrames();
    for (auto& child : children_) child->SetAnchorDurations(anchors);
}

int TKvlObjectProps::IndexOf(const TKvlKeyFrame& keyframe) const {
    int i = keyframe.index_;
    if (i < 0 || size_t(i) >= keyframes_.size() || keyframes_[size_t(i)].get() != &keyframe)
        throw EKvlAnimationError("Index mismatch");
    return i;
}

double TKvlObjectProps::NextChangeAfter(double t) const {
    // Returning t means continuous change; the same holds as soon as any keyframe has modifiers or
    // any child reports t.
    if (kind_ == TKvlObjectKind::AniImage || kind_ == TKvlObjectKind::Video) return t;
    double next = std::numeric_limits<double>::infinity();
    auto consider = [&](double at) {
        if (at > t && at < next) next = at;
    };
    for (const TRef<TKvlKeyFrame>& k : keyframes_) {
        if (k->HasMods()) return t;
        consider(k->Time());
    }
    consider(AnchorTime(TKvlAnchor::SlideBegin) + delta_time1_);
    consider(AnchorTime(TKvlAnchor::SlideEnd) - delta_time2_);
    for (const TRef<TKvlObjectProps>& c : children_) {
        const double child = c->NextChangeAfter(t);
        if (child <= t) return t;
        if (child < next) next = child;
    }
    return next;
}

bool TKvlObjectProps::AliveAt(double t) const {
    return AnchorTime(TKvlAnchor::SlideBegin) + delta_time1_ - 0.00001 < t &&
           t < AnchorTime(TKvlAnchor::SlideEnd) - delta_time2_ + 0.00001;
}

}  // namespace kv
