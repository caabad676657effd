/*
 * Keeps one wrapper per keyframe and rebuilds grading tables only when stale. Update marks
 * wrappers whose chain changed, takes the Color group's previous and next keyframes as A and B,
 * rebuilds only those two when needed, and records mode, blend and indices in state_. Fill then
 * makes the drawer's copies of A and B and writes them into the draw record; SetSourceTable swaps
 * the base every table starts from and marks all wrappers.
 */
#include "model/color_grading.h"

#include <algorithm>
#include <cmath>

#include "model/object_props.h"

namespace kv {

std::vector<std::string> TKvlColorGrading::FilterTypes(const TObjectFilter* chain) {
    std::vector<std::string> names;
    for (const TObjectFilter* f = chain; f; f = f->Next())
        if (f->Active()) names.push_back(f->DisplayName());
    // Reversed, so the last filter in the chain comes first.
    std::reverse(names.begin(), names.end());
    return names;
}

void TKvlColorGrading::Update(const TKvlObjectProps& props, bool video_source) {
    const auto& keys = props.KeyFrames();
    const TKvlGroupState& color = props.GroupState(kGroupColor);
    const bool any_color = color.first >= 0;
    // Wrappers are kept by position, so unchanged keyframes keep their tables; new ones start
    // marked.
    wrappers_.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        TColorGradeWrapper& w = wrappers_[i];
        TObjectFilter* chain = any_color ? keys[i]->Filters() : nullptr;
        std::string signature = TObjectFilter::Signature(chain);
        // The signature catches a chain edited in place at the same address.
        if (chain != w.chain.get() || signature != w.signature) {
            w.chain = TRef<TObjectFilter>::Share(chain);
            w.signature = std::move(signature);
            w.marked = true;
        }
    }
    state_ = {};
    // Without "Color" keyframes around the time a source table grades on its own.
    if (color.prev < 0 || color.next < 0 || size_t(std::max(color.prev, color.next)) >= keys.size()) {
        if (!video_source) UpdateSourceOnly();
        return;
    }
    TColorGradeWrapper& a = wrappers_[size_t(color.prev)];
    TColorGradeWrapper& b = wrappers_[size_t(color.next)];
    const TFilterKind kind =
        std::max(TObjectFilter::ChainKind(a.chain.get()), TObjectFilter::ChainKind(b.chain.get()));
    const bool source = source_ && !video_source;
    // Below per-channel kind with no video or source base there is nothing to grade, and state_
    // stays at kGradeNone.
    if (kind < kFilterPerChannel && !video_source && !source) return;
    const TGradeForm form =
        kind == kFilterPerChannel && !video_source && !source ? TGradeForm::Strip : TGradeForm::Volume;
    for (TColorGradeWrapper* w : {&a, &b})
        if (w->marked || w->table.Empty() || w->table.form != form || w->from_video != video_source)
            Build(*w, form, video_source);
    const double t = props.Progress(kGroupColor);
    state_.mode = form == TGradeForm::Volume ? kGradeVolume : kGradeStrips;
    // A non-finite progress gives t = 0; otherwise it is clamped to 0..1.
    state_.t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    state_.a = color.prev;
    state_.b = color.next;
}

void TKvlColorGrading::SetSourceTable(std::shared_ptr<const TGradeTable> table) {
    // A table that is not a full volume of kVolumeTableSide cubed texels is dropped as if null.
    if (table && (!table->IsVolume() || table->texels.size() != size_t(kVolumeTableSide) * kVolumeTableSide * kVolumeTableSide))
        table.reset();
    if (table == source_) return;
    source_ = std::move(table);
    for (TColorGradeWrapper& w : wrappers_) w.marked = true;
    // Emptied so UpdateSourceOnly copies the new table.
    source_alone_ = {};
}

void TKvlColorGrading::UpdateSourceOnly() {
    state_ = {};
    if (!source_) return;
    if (source_alone_.table.Empty()) {
        source_alone_.table = *source_;
        source_alone_.marked = false;
        source_alone_.device = {};
        ++source_alone_.builds;
    }
    state_.mode = kGradeVolume;
}

void TKvlColorGrading::Build(TColorGradeWrapper& w, TGradeForm form, bool video_source) {
    // The base is the video table, else a copy of the source, else the identity of the form; the
    // chain is applied on top.
    w.table = video_source ? VideoGradeTable() : source_ ? *source_ : IdentityGradeTable(form);
    w.from_video = video_source;
    TObjectFilter::ApplyChain(w.chain.get(), w.table);
    w.marked = false;
    // Cleared so Fill makes the drawer's copy of the new table.
    w.device = {};
    ++w.builds;
}

void TKvlColorGrading::Fill(TDeviceDrawer& drawer, TImageDrawParams& params) {
    if (state_.mode == kGradeNone) return;
    // Without keyframe indices both A and B are the source table alone.
    TColorGradeWrapper* pair[2] = {&source_alone_, &source_alone_};
    if (state_.a >= 0 && state_.b >= 0) pair[0] = &wrappers_[size_t(state_.a)], pair[1] = &wrappers_[size_t(state_.b)];
    for (TColorGradeWrapper* w : pair)
        if (!w->device.owner) w->device = drawer.CreateGradeTable(w->table);
    params.grade_mode = state_.mode;
    params.grade_a = pair[0]->device.table;
    params.grade_b = pair[1]->device.table;
    params.grade_t = state_.t;
}

void TKvlColorGrading::ReleaseDevice() {
    for (TColorGradeWrapper& w : wrappers_) w.device = {};
    source_alone_.device = {};
}

}  // namespace kv
