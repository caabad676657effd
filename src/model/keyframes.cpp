/*
 * Reads one keyframe from its "KeyPoint" INI object: its groups, its time as an anchor time plus a
 * whole-ms offset, one stored value per property, its modifier chains and its colour filter chain.
 * Load sets ini_ before LoadMods walks that object's "Mod" children, and it passes the previous
 * chain to BuildFilterChain when building the new one.
 */
#include "model/keyframes.h"

#include <cfloat>
#include <cmath>

#include "config/case_fold.h"
#include "model/object_filter.h"

namespace kv {

namespace {

// Keyframe times stay within a few weeks of the slide start, whatever the file says.
constexpr int64_t kMaxOffsetMs = 2000000000;

// "Time" counts whole ms: the part before a decimal point; anything else reads as 0.
double ReadWholeMs(const TIniItem* item) {
    // "1500.9" reads 1500, and text that does not parse reads 0; values beyond plus or minus
    // kMaxOffsetMs are clamped to it.
    if (!item) return 0;
    std::string_view text = TrimKvlText(item->Value());
    text = text.substr(0, text.find('.'));
    int64_t ms = ParseIniInt64(text).value_or(0);
    if (ms > kMaxOffsetMs) ms = kMaxOffsetMs;
    if (ms < -kMaxOffsetMs) ms = -kMaxOffsetMs;
    return double(ms);
}

// A negative component reads the whole value. Component 1 of "10, 20" takes " 20" after the first
// comma and trims it to 20. Too few commas, or text that does not parse, gives def.
double ReadComponent(const TIniItem* item, int component, double def) {
    if (!item) return def;
    std::string_view text = item->Value();
    if (component >= 0) {
        for (int i = 0; i < component; ++i) {
            size_t comma = text.find(',');
            if (comma == std::string_view::npos) return def;
            text.remove_prefix(comma + 1);
        }
        text = text.substr(0, text.find(','));
    }
    return ParseIniReal(TrimKvlText(text)).value_or(def);
}

}  // namespace

float KvlStoreValue(double value) {
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    if (std::isnan(value)) return 0;
    return float(value);
}

void TKvlKeyFrame::Load(TIniObject& ini, uint8_t group_mask, const TKvlAnchorDurations& anchors,
                        const TKvlModBinding& binding) {
    ini_ = TRef<TIniObject>::Share(&ini);
    // Groups outside the kind's mask are dropped; properties of undefined groups take their
    // defaults in the loop below.
    groups_ = uint8_t(ini.ReadInteger("grps", 255) & 0xFF & group_mask);
    anchor_ = KvlAnchorOf(TrimKvlText(ini.ReadText("Origin", "SlideBegin")));
    offset_ = ReadWholeMs(ini.FindKey("Time"));
    time_ = anchors.AnchorTime(anchor_) + offset_;
    for (const TKvlPropInfo& p : KvlProps()) {
        double v = HasGroup(p.group) ? ReadComponent(ini.FindKey(p.key), p.component, p.def) : p.def;
        values_[size_t(p.index)] = KvlStoreValue(v);
    }
    LoadMods(binding);
    filters_.clear();
    for (TIniObject* child : ini.Objects())
        if (SameName(child->Name(), "Filter")) filters_.push_back(TRef<TIniObject>::Share(child));
    // A reload keeps the filters whose id and revision did not change, with their state.
    TRef<TObjectFilter> previous = TRef<TObjectFilter>::Share(Filters());
    filter_chain_.reset();
    filter_chain_ = BuildFilterChain(std::move(previous), filters_);
}

TObjectFilter* TKvlKeyFrame::Filters() const {
    // Only this file puts anything into the slot.
    return static_cast<TObjectFilter*>(filter_chain_.get());
}

void TKvlKeyFrame::LoadMods(const TKvlModBinding& binding) {
    mods_.clear();
    group_mods_.fill(nullptr);
    prop_mods_.fill(nullptr);
    std::array<TKvlObjectMod*, kKvlGroupCount> group_tail{};
    std::array<TKvlObjectMod*, kKvlPropCount> prop_tail{};
    for (TIniObject* child : ini_->Objects()) {
        if (!SameName(child->Name(), "Mod")) continue;
        TRef<TKvlObjectMod> mod = TKvlObjectMod::Create(*child, binding);
        if (!mod) continue;
        size_t t = size_t(mod->Target());
        // Each modifier is appended to the tail of its destination's chain, so every chain runs in
        // file order; mods_ owns the modifiers, and the heads and links are plain pointers into
        // it.
        TKvlObjectMod*& head = mod->OnGroup() ? group_mods_[t] : prop_mods_[t];
        TKvlObjectMod*& tail = mod->OnGroup() ? group_tail[t] : prop_tail[t];
        if (tail)
            tail->SetNext(mod.get());
        else
            head = mod.get();
        tail = mod.get();
        mods_.push_back(std::move(mod));
    }
}

}  // namespace kv
