#include "model/color_grading.h"

#include <algorithm>
#include <cmath>

#include "model/object_props.h"

namespace kv {

std::vector<std::string> TKvlColorGrading::FilterTypes(const TObjectFilter* chain) {
    std::vector<std::string> names;
    for (const TObjectFilter* f = chain; f; f = f->Next())
        if (f->Active()) names.push_back(f->DisplayName());
    std::reverse(names.begin(), names.end());
    return names;
}

void TKvlColorGrading::Update(const TKvlObjectProps& props, bool video_source) {
    const auto& keys = props.KeyFrames();
    const TKvlGroupState& color = props.GroupState(kGroupColor);
    const bool any_color = color.first >= 0;
    wrappers_.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        TColorGradeWrapper& w = wrappers_[i];
        TObjectFilter* chain = any_color ? keys[i]->Filters() : nullptr;
        std::string signature = TObjectFilter::Signature(chain);
        if (chain != w.chain.get() || signature != w.signature) {
            w.chain = TRef<TObjectFilter>::Share(chain);
            w.signature = std::move(signature);
            w.marked = true;
        }
    }
    state_ = {};
    // Grading needs "Color" keyframes; a source table alone is the drawer's own business.
    if (color.prev < 0 || color.next < 0 || size_t(std::max(color.prev, color.next)) >= keys.size()) return;
    TColorGradeWrapper& a = wrappers_[size_t(color.prev)];
    TColorGradeWrapper& b = wrappers_[size_t(color.next)];
    const TFilterKind kind =
        std::max(TObjectFilter::ChainKind(a.chain.get()), TObjectFilter::ChainKind(b.chain.get()));
    if (kind < kFilterPerChannel && !video_source) return;
    const TGradeForm form = kind == kFilterPerChannel && !video_source ? TGradeForm::Strip : TGradeForm::Volume;
    for (TColorGradeWrapper* w : {&a, &b})
        if (w->marked || w->table.Empty() || w->table.form != form || w->from_video != video_source)
            Build(*w, form, video_source);
    const double t = props.Progress(kGroupColor);
    state_.mode = form == TGradeForm::Volume ? kGradeVolume : kGradeStrips;
    state_.t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    state_.a = color.prev;
    state_.b = color.next;
}

void TKvlColorGrading::Build(TColorGradeWrapper& w, TGradeForm form, bool video_source) {
    w.table = video_source ? VideoGradeTable() : IdentityGradeTable(form);
    w.from_video = video_source;
    TObjectFilter::ApplyChain(w.chain.get(), w.table);
    w.marked = false;
    w.device = {};
    ++w.builds;
}

void TKvlColorGrading::Fill(TDeviceDrawer& drawer, TImageDrawParams& params) {
    if (state_.mode == kGradeNone) return;
    TColorGradeWrapper* pair[2] = {&wrappers_[size_t(state_.a)], &wrappers_[size_t(state_.b)]};
    for (TColorGradeWrapper* w : pair)
        if (!w->device.owner) w->device = drawer.CreateGradeTable(w->table);
    params.grade_mode = state_.mode;
    params.grade_a = pair[0]->device.table;
    params.grade_b = pair[1]->device.table;
    params.grade_t = state_.t;
}

void TKvlColorGrading::ReleaseDevice() {
    for (TColorGradeWrapper& w : wrappers_) w.device = {};
}

}  // namespace kv
