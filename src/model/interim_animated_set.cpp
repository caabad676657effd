// A plain keyframe set used until the full animation model (modifiers, filters, time
// scaling, eased progress) is linked in: keyframes with group masks and anchors, values
// interpolated linearly per group. LoadAnimatedTree is the only way in.

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "config/case_fold.h"
#include "config/ini.h"
#include "model/animated_set.h"
#include "model/object_kinds.h"

namespace kv {

// The value of each property, by property index, when no keyframe defines its group; every set
// also starts from these.
const float kPropDefaults[kPropCount] = {100, 0, 0, 0, 100, 100, 0, 0, 0, 0, 0, 0, 100, 0, 0};

namespace {

// Group of each property index; a key contributes to a property only when its grps has bit 1 <<
// group set.
constexpr std::array<int, kPropCount> kPropGroup = {0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 7, 7, 7};

struct TKey {
    double time = 0;
    // 255 marks every group as defined until ReadKey masks it.
    int grps = 255;
    std::array<float, kPropCount> values{};
};

// The groups a kind may animate.
int GroupMask(std::optional<TKvlObjectKind> kind) {
    // No kind, as for the root set, allows every group; 0x7F leaves out group 7, and 0x3F leaves
    // out groups 6 and 7.
    if (!kind) return 0xFF;
    switch (*kind) {
        case TKvlObjectKind::Splitter:
        case TKvlObjectKind::MaskStencil:
        case TKvlObjectKind::MaskContent:
            return 0;
        case TKvlObjectKind::Image:
        case TKvlObjectKind::Video:
            return 0xFF;
        case TKvlObjectKind::AniImage:
        case TKvlObjectKind::Text:
        case TKvlObjectKind::Button:
            return 0x7F;
        default:
            return 0x3F;
    }
}

double AnchorTime(std::string_view origin, const TKvlAnchors& a) {
    if (SameName(origin, "PrevEffectEnd")) return a.effect;
    // NextEffectBegin counts back from the end of the visible time by the next effect's length;
    // SlideBegin and any unknown origin give 0.
    if (SameName(origin, "NextEffectBegin")) return a.visible - a.next_effect;
    if (SameName(origin, "SlideEnd")) return a.visible;
    return 0;
}

float Finite(double v, float def) {
    // NaN, infinities and magnitudes of 1e30 or more give the default.
    return std::isfinite(v) && std::fabs(v) < 1e30 ? float(v) : def;
}

class TInterimSet : public TKvlAnimatedSet {
public:
    TInterimSet(TIniObject* ini, std::optional<TKvlObjectKind> kind) : ini_(ini), kind_(kind) {
        std::copy(std::begin(kPropDefaults), std::end(kPropDefaults), values_.begin());
    }

    void Load(TIniList& list, const TKvlAnchors& anchors, int depth) {
        // Only sets made from an object read DeltaTime1/2; the root has no object and keeps 0.
        if (ini_) {
            dt1_ = ini_->ReadInteger("DeltaTime1", 0);
            dt2_ = ini_->ReadInteger("DeltaTime2", 0);
        }
        visible_ = anchors.visible;
        const int mask = GroupMask(kind_);
        for (TIniObject* o : list.Objects()) {
            if (SameName(o->Name(), "KeyPoint")) {
                keys_.push_back(ReadKey(*o, anchors, mask));
                continue;
            }
            auto kind = KindOfObject(*o);
            // Objects that are neither keypoints nor known kinds are skipped, and so is nesting at
            // kMaxObjectDepth, which bounds the recursion.
            if (!kind || depth >= TIniFile::kMaxObjectDepth) continue;
            auto child = MakeRef<TInterimSet>(o, kind);
            child->Load(*o, anchors, depth + 1);
            children_.push_back(std::move(child));
        }
        // Evaluate walks keys in time order. The stable sort keeps file order among keys with
        // equal times, so the later one in the file ends up as prev.
        std::stable_sort(keys_.begin(), keys_.end(), [](const TKey& a, const TKey& b) { return a.time < b.time; });
        // Fills values_ for time 0 so Values() holds real values before the first outside Evaluate
        // call.
        if (!keys_.empty()) Evaluate(0);
    }

    void Evaluate(double t) override {
        if (keys_.empty()) return;
        // A non-finite time reads as 0, and the time is held within 0 ... the visible length.
        t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, std::max(visible_, 0.0));
        for (int p = 0; p < kPropCount; ++p) {
            const int bit = 1 << kPropGroup[size_t(p)];
            const TKey* prev = nullptr;
            const TKey* next = nullptr;
            // prev ends as the last key at or before t, and next as the first key after it,
            // counting only keys that define this property's group.
            for (const TKey& k : keys_) {
                if (!(k.grps & bit)) continue;
                if (k.time <= t) {
                    prev = &k;
                } else {
                    next = &k;
                    break;
                }
            }
            float v = kPropDefaults[p];
            // Opacity 0 at 0 ms and 100 at 1000 ms gives 25 at t = 250. Keys closer than 0.0001 ms
            // apart hold prev's value instead of dividing by almost nothing.
            if (prev && next && next->time - prev->time > 0.0001) {
                const double u = (t - prev->time) / (next->time - prev->time);
                v = Finite(prev->values[size_t(p)] + (next->values[size_t(p)] - prev->values[size_t(p)]) * u,
                           kPropDefaults[p]);
            } else if (prev) {
                v = prev->values[size_t(p)];
            } else if (next) {
                v = next->values[size_t(p)];
            }
            values_[size_t(p)] = v;
        }
    }

    const float* Values() const override { return values_.data(); }
    double DeltaTime1() const override { return dt1_; }
    double DeltaTime2() const override { return dt2_; }
    void CollectKeyTimes(std::vector<double>& out) const override {
        for (const TKey& k : keys_) out.push_back(k.time);
    }
    int ChildCount() const override { return int(children_.size()); }
    TKvlAnimatedSet* Child(int index) const override { return children_[size_t(index)].get(); }
    TIniObject* Ini() const override { return ini_; }

protected:
    void Dispose() override {
        // Children are released before the base class disposes.
        children_.clear();
        TKvlAnimatedSet::Dispose();
    }

private:
    static TKey ReadKey(const TIniObject& o, const TKvlAnchors& anchors, int mask) {
        TKey k;
        // grps bits that the object's kind cannot animate are cleared here.
        k.grps = o.ReadInteger("grps", 255) & mask;
        // Fractional ms are dropped, so 1500.9 becomes 1500.
        const double time = std::trunc(o.ReadReal("Time", 0));
        k.time = AnchorTime(o.ReadText("Origin", "SlideBegin"), anchors) + (std::isfinite(time) ? time : 0);
        auto one = [&](std::string_view key, int p) { k.values[size_t(p)] = Finite(o.ReadReal(key, kPropDefaults[p]), kPropDefaults[p]); };
        // Reads a comma pair such as "320,240" into two consecutive properties, each falling back
        // to its own default.
        auto two = [&](std::string_view key, int p) {
            const TCommaList list(o.ReadText(key), ',');
            k.values[size_t(p)] = Finite(list.Real(0, kPropDefaults[p]), kPropDefaults[p]);
            k.values[size_t(p + 1)] = Finite(list.Real(1, kPropDefaults[p + 1]), kPropDefaults[p + 1]);
        };
        one("Opacity", kPropOpacity);
        two("Position", kPropPosX);
        one("ZPos", kPropPosZ);
        one("ScaleX", kPropScaleX);
        one("ScaleY", kPropScaleY);
        one("Angle", kPropAngle);
        one("AngleX", kPropAngleX);
        one("AngleY", kPropAngleY);
        two("CenterPos", kPropCenterX);
        one("Blur", kPropBlur);
        one("Zoom", kPropFrameS);
        one("OffsX", kPropFrameX);
        one("OffsY", kPropFrameY);
        return k;
    }

    TIniObject* ini_;
    std::optional<TKvlObjectKind> kind_;
    std::array<float, kPropCount> values_{};
    std::vector<TKey> keys_;
    std::vector<TRef<TInterimSet>> children_;
    double dt1_ = 0, dt2_ = 0, visible_ = 0;
};

}  // namespace

TRef<TKvlAnimatedSet> LoadAnimatedTree(TIniList& section, const TKvlAnchors& anchors) {
    auto root = MakeRef<TInterimSet>(nullptr, std::nullopt);
    root->Load(section, anchors, 0);
    return root;
}

}  // namespace kv
