// Evaluation of a property set at a slide-local time: per group, find the keyframes around
// the time and the progress between them, let group modifiers reshape the progress,
// interpolate the properties, correct the frame offsets for a changing zoom, and let
// property modifiers reshape the values. Runs every frame: no allocation.
#include <algorithm>
#include <cmath>

#include "model/object_props.h"

namespace kv {

namespace {

// Spans and distances below this many ms count as none.
constexpr double kTinySpan = 0.0001;

}  // namespace

void TKvlObjectProps::MultiplyScaleKeys(double factor) {
    if (!std::isfinite(factor) || factor == 1) return;
    for (auto& k : keyframes_) {
        if (!k->HasGroup(kGroupScale)) continue;
        for (int prop : {kPropScaleX, kPropScaleY}) {
            const double v = double(k->values_[size_t(prop)]) * factor;
            k->values_[size_t(prop)] = float(std::clamp(v, -1e7, 1e7));
        }
    }
    stale_ = true;
}

bool TKvlObjectProps::SetFirstScaleKey(double scale) {
    if (keyframes_.empty() || !keyframes_.front()->HasGroup(kGroupScale) || !std::isfinite(scale)) return false;
    TKvlKeyFrame& k = *keyframes_.front();
    for (int prop : {kPropScaleX, kPropScaleY}) k.values_[size_t(prop)] = float(std::clamp(scale, -1e7, 1e7));
    stale_ = true;
    return true;
}

double TKvlObjectProps::LargestScaleKey() const {
    double m = 0;
    for (const auto& k : keyframes_) {
        if (!k->HasGroup(kGroupScale)) continue;
        for (int prop : {kPropScaleX, kPropScaleY}) {
            const double v = std::fabs(double(k->Value(prop)));
            if (std::isfinite(v)) m = std::max(m, v);
        }
    }
    return m;
}

void TKvlObjectProps::Evaluate(bool recursive, double t) {
    double visible = anchors_.visible > 0 ? double(anchors_.visible) : 0.0;
    double clamped = t > 0 ? (t < visible ? t : visible) : 0.0;  // NaN counts as 0
    if (stale_ || clamped != last_time_) {
        EvaluateSelf(clamped);
        last_time_ = clamped;
        stale_ = false;
    }
    if (recursive)
        for (auto& child : children_) child->Evaluate(true, t);
}

void TKvlObjectProps::RebuildGroupLists() {
    for (int g = 0; g < kKvlGroupCount; ++g) {
        std::vector<int>& keys = group_keys_[size_t(g)];
        keys.clear();
        for (size_t i = 0; i < keyframes_.size(); ++i)
            if (keyframes_[i]->HasGroup(g)) keys.push_back(int(i));
        TKvlGroupState& s = groups_[size_t(g)];
        s.first = keys.empty() ? -1 : keys.front();
        s.last = keys.empty() ? -1 : keys.back();
        cursor_[size_t(g)] = 0;
    }
    lists_stale_ = false;
}

// previous = the last keyframe of the group at or before t, next = the first after it;
// before the group's first keyframe both are that one, after its last both are the last.
// The search starts where the previous one ended, so a playing slide moves a step at most.
void TKvlObjectProps::LocateGroup(int g, double t) {
    const std::vector<int>& keys = group_keys_[size_t(g)];
    TKvlGroupState& s = groups_[size_t(g)];
    double& u = progress_[size_t(g)];
    if (keys.empty()) {
        s.prev = s.next = -1;
        s.inv_span = 0;
        u = 0;
        return;
    }
    auto time_of = [&](size_t k) { return keyframes_[size_t(keys[k])]->Time(); };
    size_t n = keys.size(), c = cursor_[size_t(g)] < n ? cursor_[size_t(g)] : n - 1;
    while (c + 1 < n && time_of(c + 1) <= t) ++c;
    while (c > 0 && time_of(c) > t) --c;
    cursor_[size_t(g)] = c;

    double prev_time = time_of(c);
    if (prev_time > t) {  // before the first keyframe of the group
        s.prev = s.next = keys[0];
        s.inv_span = 0;
        u = 0;
        return;
    }
    s.prev = keys[c];
    double span;
    if (c + 1 < n) {
        s.next = keys[c + 1];
        span = time_of(c + 1) - prev_time;
    } else {
        s.next = s.prev;
        span = double(anchors_.visible) - prev_time;
    }
    s.inv_span = span > kTinySpan ? 1 / span : 0;
    u = (t - prev_time) * s.inv_span;
}

double TKvlObjectProps::Interpolate(int prop) const {
    const TKvlGroupState& s = groups_[size_t(KvlProp(prop).group)];
    if (s.prev < 0) return KvlProp(prop).def;
    double va = keyframes_[size_t(s.prev)]->Value(prop);
    if (s.prev == s.next) return va;
    double vb = keyframes_[size_t(s.next)]->Value(prop);
    double u = progress_[size_t(KvlProp(prop).group)];
    if ((prop == kPropFrameX || prop == kPropFrameY) && std::fabs(va - vb) > kTinySpan) {
        // While the zoom changes, the offset moves in step with the room the zoomed frame
        // leaves (zoom x factor - 1), so the window does not drift past the picture edge.
        double z0 = keyframes_[size_t(s.prev)]->Value(kPropFrameS) * 0.01;
        double z1 = keyframes_[size_t(s.next)]->Value(kPropFrameS) * 0.01;
        if (z0 != z1) {
            double k = frame_factor_[prop == kPropFrameX ? 0 : 1];
            double z = values_[kPropFrameS] * 0.01;
            double d = z * k - 1;
            if (d > 0) {
                double a = (z0 * k - 1) * va, b = (z1 * k - 1) * vb;
                return (a + (b - a) * u) / d;
            }
        }
    }
    return va + (vb - va) * u;
}

void TKvlObjectProps::ApplyGroupMods(int g) {
    int prev = groups_[size_t(g)].prev;
    if (prev < 0) return;
    for (TKvlObjectMod* m = keyframes_[size_t(prev)]->GroupMods(g); m; m = m->Next())
        if (!m->Disabled()) progress_[size_t(g)] = m->Apply(progress_[size_t(g)]);
}

void TKvlObjectProps::ApplyPropMods(int prop) {
    int prev = groups_[size_t(KvlProp(prop).group)].prev;
    if (prev < 0) return;
    for (TKvlObjectMod* m = keyframes_[size_t(prev)]->PropMods(prop); m; m = m->Next())
        if (!m->Disabled()) values_[size_t(prop)] = KvlStoreValue(m->Apply(values_[size_t(prop)]));
}

void TKvlObjectProps::EvaluateSelf(double t) {
    if (keyframes_.empty()) {
        for (const TKvlPropInfo& p : KvlProps()) values_[size_t(p.index)] = float(p.def);
        for (int g = 0; g < kKvlGroupCount; ++g) {
            groups_[size_t(g)] = {};
            progress_[size_t(g)] = 0;
        }
        return;
    }
    if (lists_stale_) RebuildGroupLists();
    for (int g = 0; g < kKvlGroupCount; ++g) LocateGroup(g, t);
    if (has_mods_)
        for (int g = 0; g < kKvlGroupCount; ++g) ApplyGroupMods(g);
    // The zoom comes first: the frame offsets depend on it.
    for (int i = 0; i < kKvlPropCount; ++i) values_[size_t(i)] = KvlStoreValue(Interpolate(i));
    if (has_mods_)
        for (int i = 0; i < kKvlPropCount; ++i) ApplyPropMods(i);
}

}  // namespace kv
