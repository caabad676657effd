/*
 * Builds transition effect instances from descriptions and derives their variants. Create maps the
 * description's name to a built-in kind and lets that kind's parse fill the flags and typed
 * parameters. Any other name makes a custom effect bound to a checked child object. WithVariant
 * and WithSeed each change a copy, so one parsed effect can yield every variant, and MakeFilter
 * hands built-in kinds to their kind's filter maker.
 */
#include "effects/kvl_effect.h"

#include <algorithm>
#include <array>

#include "config/case_fold.h"
#include "config/ini.h"
#include "effects/effect_prop.h"
#include "effects/kvl_filter.h"

namespace kv {

namespace {

// Counts the set flags in [from, from + count), a range the caller must keep inside flags.
int32_t CountSet(const std::vector<bool>& flags, int32_t from, int32_t count) {
    return int32_t(std::count(flags.begin() + from, flags.begin() + from + count, true));
}

}  // namespace

TEffectType TKvlEffect::TypeOfName(std::string_view name) {
    for (const TTransitionKind& k : TransitionKinds())
        if (SameName(name, k.name)) return k.type;
    return TEffectType::kCustom;
}

TRef<TKvlEffect> TKvlEffect::CreateCustom(const TIniObject* section) {
    TRef<TKvlEffect> e = TRef<TKvlEffect>::Adopt(new TKvlEffect(TEffectType::kCustom));
    // A custom effect carries one flag, set.
    e->f_.flags = {true};
    // The shared reference keeps the section object alive as long as the effect, and a null
    // section makes SectionName return an empty string.
    e->section_ = TRef<TIniObject>::Share(const_cast<TIniObject*>(section));
    return e;
}

TRef<TKvlEffect> TKvlEffect::Create(const TEffectProp& prop) {
    const TEffectType type = TypeOfName(prop.GetName());
    if (type == TEffectType::kCustom) {
        // Only the first checked child in order is used, and a child without a "checked" key
        // counts as unchecked.
        for (const TIniObject* child : prop.Definition().Objects())
            if (child->ReadFlag("checked", false)) return CreateCustom(child);
        return CreateCustom(nullptr);
    }
    TRef<TKvlEffect> e = TRef<TKvlEffect>::Adopt(new TKvlEffect(type));
    TransitionKindOf(type)->parse(prop, e->f_);
    // A kind whose parsed flags allow no variant yields null, so callers must handle a missing
    // effect.
    if (e->VariantCount() == 0) return nullptr;
    return e;
}

int32_t TKvlEffect::VariantCount() const {
    const TTransitionKind* kind = TransitionKindOf(type_);
    return kind ? kind->variants(*this) : 1;  // a custom effect: one
}

TRef<TTransitionFilter> TKvlEffect::MakeFilter() const {
    const TTransitionKind* kind = TransitionKindOf(type_);
    // A custom effect draws through the slide-based builder the engine installs.
    if (!kind) return MakeRef<TKvlFilter>(TRef<TKvlEffect>::Share(const_cast<TKvlEffect*>(this)));
    return kind->make_filter(*this);
}

int32_t TKvlEffect::Int(int i) const {
    namespace p = effect_param;
    // The parameter struct the effect holds decides what an index means: 0 is cols for a mosaic
    // but center_x for shapes.
    if (auto* m = ParamsAs<TMosaicParams>()) {
        const int32_t v[] = {m->cols, m->rows, m->appearance, m->seed};
        return i >= 0 && i < 4 ? v[i] : 0;
    }
    if (auto* s = ParamsAs<TShapesParams>())
        return i == p::kShapesCenterX ? s->center_x : i == p::kShapesCenterY ? s->center_y : 0;
    if (auto* c = ParamsAs<TCurlingParams>())
        return i == p::kCurlingPipe ? c->pipe : i == p::kCurlingColor ? c->color : 0;
    return 0;
}

double TKvlEffect::Float(int i) const {
    namespace p = effect_param;
    if (auto* h = ParamsAs<THourHandParams>()) return i == p::kHourHandOffset ? h->offset : 0;
    if (auto* c = ParamsAs<TCurlingParams>())
        return i == p::kCurlingRadius ? c->radius : i == p::kCurlingVolume ? c->volume : 0;
    if (auto* f = ParamsAs<TFlipParams>()) return i == p::kFlipVolume ? f->volume : 0;
    if (auto* s = ParamsAs<TSwapParams>()) {
        const double v[] = {s->depth, s->distance, s->angle};
        return i >= 0 && i < 3 ? v[i] : 0;
    }
    return 0;
}

TRef<TKvlEffect> TKvlEffect::Copy() const {
    TRef<TKvlEffect> e = TRef<TKvlEffect>::Adopt(new TKvlEffect(type_));
    e->f_ = f_;
    e->section_ = section_;
    return e;
}

TRef<TKvlTransition> TKvlEffect::WithVariant(int32_t v) const {
    TRef<TKvlEffect> e = Copy();
    const int32_t directions = CountSet(f_.flags, f_.actions, f_.directions);
    if (directions == 0) return e;  // kinds without directions have one variant
    const int32_t count = VariantCount();
    v = count > 0 ? std::clamp(v, 0, count - 1) : 0;
    // Variant v is the (v div directions)-th allowed action with the (v mod directions)-th
    // allowed direction; every other option of the two groups is switched off.
    auto keep_nth = [&](int32_t from, int32_t size, int32_t nth) {
        int32_t seen = 0;
        for (int32_t i = from; i < from + size; ++i) {
            if (!e->f_.flags[size_t(i)]) continue;
            // Allowed flags other than the nth are cleared and disallowed ones stay clear, so
            // exactly one flag of the group remains set.
            e->f_.flags[size_t(i)] = seen++ == nth;
        }
    };
    // With 3 allowed directions, v = 4 keeps the second allowed action (4 / 3 = 1) and the second
    // allowed direction (4 % 3 = 1). Kinds without actions skip the action group.
    if (f_.actions) keep_nth(0, f_.actions, v / directions);
    keep_nth(f_.actions, f_.directions, v % directions);
    return e;
}

TRef<TKvlTransition> TKvlEffect::WithSeed(int32_t seed) const {
    TRef<TKvlEffect> e = Copy();
    // Only mosaic parameters hold a seed, so other kinds get an unchanged copy.
    if (auto* m = std::get_if<TMosaicParams>(&e->f_.params)) m->seed = seed;
    return e;
}

std::string TKvlEffect::KindName() const {
    const TTransitionKind* kind = TransitionKindOf(type_);
    return kind ? std::string(kind->name) : "custom";
}

std::string TKvlEffect::SectionName() const {
    return section_ ? std::string(section_->Name()) : std::string();
}

void TKvlEffect::Dispose() {
    // The section is released before the base Dispose, dropping this effect's share of the
    // document object.
    section_.reset();
    TKvlTransition::Dispose();
}

}  // namespace kv
