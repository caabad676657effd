/*
 * Reads the project's effect list from object "TheEffect" in section "Main" and adds a definition
 * for each built-in name the list lacks. It answers three kinds of request from this list:
 * per-slide effects, slide transition plans, and the prototypes of the random pool. definitions_
 * holds pointers into the project's list followed by the added built-ins, which built_ins_ owns.
 * list_count_ marks where the project's own part ends, and the name lookup and the pool only look
 * there. Dispose clears these pointers before it releases the project and the built-ins.
 */
#include "effects/effect_manager.h"

#include <cmath>

#include "config/case_fold.h"
#include "effects/kvl_effect.h"
#include "foundation/assertion.h"
#include "model/show_options.h"

namespace kv {

namespace {

constexpr const char* kSource = "KvlLib2\\Effects\\KvlEffectManager";

struct TBuiltIn {
    std::string_view name;
    std::string_view group;
};
// The three names SlideTransition treats specially; the pool never contains them.
constexpr TBuiltIn kBuiltIns[] = {
    {"default", "GroupFromProjectOptions"},
    {"defowntime", "GroupFromProjectOptions"},
    {"quick", "GroupBasic"},
};

bool IsBuiltInName(std::string_view name) {
    for (const TBuiltIn& b : kBuiltIns)
        if (SameName(name, b.name)) return true;
    return false;
}

}  // namespace

TKVLEffectManager::TKVLEffectManager(TRef<TIniFile> project, int32_t width, int32_t height)
    : project_(std::move(project)), width_(width), height_(height) {
    KV_ASSERT(project_, "There is no IniFile for EffectRuller", kSource);
    const TIniSection* main = project_->Section("Main");
    // Only a non-positive size falls back to the project's screen size, and then to 1920 x 1080
    // when there is no "Main".
    if (width_ <= 0 || height_ <= 0) {
        width_ = main ? main->ReadInteger("opt_scr_width", 1920) : 1920;
        height_ = main ? main->ReadInteger("opt_scr_height", 1080) : 1080;
    }
    show_list_ = main ? main->FindObject("TheEffect") : nullptr;
    if (show_list_) {
        for (const TIniObject* o : show_list_->Objects()) definitions_.push_back(o);
    }
    list_count_ = int32_t(definitions_.size());
    for (const TBuiltIn& b : kBuiltIns) {
        // The lookup stops at list_count_, so it searches only the project's list, never built-ins
        // added earlier in this loop.
        if (FindDefinition(b.name)) continue;
        auto o = MakeRef<TIniObject>(b.name, b.name);
        o->WriteText("caption", b.name);
        o->WriteText("group", b.group);
        o->WriteText("islocal", "1");
        definitions_.push_back(o.get());
        built_ins_.push_back(std::move(o));
    }
    // Stands in for a slide without its own "TheEffect", referring to "default".
    default_ref_ = MakeRef<TIniObject>("TheEffect", "AnEffect");
    default_ref_->WriteText("ref", "default");

    // The list's own "time" is the show's default duration; without one, section "Effects".
    const double effects_time = project_->ReadReal("Effects", "time", 2000);
    // Without an effect list the duration is 2000 even when section "Effects" has a time.
    // Non-finite or negative times become 0 below.
    default_time_ = show_list_ ? show_list_->ReadReal("time", effects_time) : 2000;
    if (!std::isfinite(default_time_) || default_time_ < 0) default_time_ = 0;
}

void TKVLEffectManager::Dispose() {
    definitions_.clear();
    built_ins_.clear();
    default_ref_.reset();
    project_.reset();
    TTransitionCatalog::Dispose();
}

TEffectProp TKVLEffectManager::GetSlideEffect(int32_t index) const {
    const TIniSection* section = project_->Section(SlideSectionName(index));
    const TIniObject* object = section ? section->FindObject("TheEffect") : nullptr;
    // A slide without a section or without an object gets the default reference, so the plan falls
    // to the pool.
    return TEffectProp(object ? *object : *default_ref_, *this);
}

TEffectProp TKVLEffectManager::GetEffect(int32_t index) const {
    KV_ASSERT(index >= 0 && index < EffectCount(), "Effect index out of range", kSource);
    return TEffectProp(*definitions_[size_t(index)], *this);
}

int32_t TKVLEffectManager::FindEffect(std::string_view name) const {
    // Linear and first match wins; -1 when no name matches.
    for (int32_t i = 0; i < EffectCount(); ++i)
        if (SameName(GetEffect(i).GetName(), name)) return i;
    return -1;
}

const TIniObject* TKVLEffectManager::FindDefinition(std::string_view name) const {
    for (int32_t i = 0; i < list_count_; ++i) {
        const TIniObject* o = definitions_[size_t(i)];
        // A definition's own name; a definition in reference form is named by its object.
        const TIniItem* ref = o->FindKey("ref");
        // A definition that has a "ref" key is matched by that key's value rather than by its
        // class text.
        if (SameName(ref ? ref->Value() : o->ClassText(), name)) return o;
    }
    return nullptr;
}

TSlideTransitionPlan TKVLEffectManager::SlideTransition(int32_t index) const {
    const TEffectProp prop = GetSlideEffect(index);
    const std::string name = prop.GetName();
    TSlideTransitionPlan plan;
    if (SameName(name, "default")) {
        plan.kind = TSlideTransitionKind::kFromPool;
        // The show's default duration, not the one in the slide's object.
        plan.duration = default_time_;
    } else if (SameName(name, "defowntime")) {
        plan.kind = TSlideTransitionKind::kFromPoolOwnTime;
        plan.duration = prop.GetTime();
    } else if (SameName(name, "quick")) {
        // The duration stays at the plan's initial value, and no effect is created.
        plan.kind = TSlideTransitionKind::kNone;
    } else {
        plan.kind = TSlideTransitionKind::kOwn;
        plan.duration = prop.GetTime();
        plan.effect = TKvlEffect::Create(prop);
    }
    return plan;
}

std::vector<TRef<TKvlTransition>> TKVLEffectManager::PoolPrototypes() const {
    std::vector<TRef<TKvlTransition>> pool;
    for (int32_t i = 0; i < list_count_; ++i) {
        const TEffectProp prop = GetEffect(i);
        const std::string name = prop.GetName();
        // A missing "checked" key counts as checked.
        if (IsBuiltInName(name) || !prop.GetChecked("checked", true)) continue;
        if (SameName(name, "custom")) {
            for (const TIniObject* child : prop.Definition().Objects())
                if (child->ReadFlag("checked", false)) pool.push_back(TKvlEffect::CreateCustom(child));
            continue;
        }
        // A definition that TKvlEffect::Create cannot turn into an effect yields null and is
        // skipped.
        if (TRef<TKvlEffect> effect = TKvlEffect::Create(prop)) pool.push_back(std::move(effect));
    }
    return pool;
}

void TKVLEffectManager::GetBackground(const TEffectProp& prop, TIniList& out) const {
    const TIniList& from = prop.Definition();
    auto copy = [&](std::string_view key, std::string_view def) {
        out.WriteText(key, ReadIniText(from.FindKey(key), def));
    };
    // Written first so that the key always exists; only style 4 replaces it, with the definition's
    // value or "3".
    out.WriteText("CustomEffBg", "");
    switch (from.ReadInteger("bstyle", 0)) {
        case 1:
            out.WriteText("bstyle", "1");
            copy("bcolor", "");
            break;
        case 2:
            out.WriteText("bstyle", "2");
            if (from.FindKey("bfn")) copy("bfn", "");
            copy("bsize", "100");
            break;
        case 3:
            out.WriteText("bstyle", "3");
            copy("bcolor1", "16711680");
            copy("bcolor2", "");
            copy("bcolorStyle", "1");
            break;
        case 4:
            out.WriteText("bstyle", "4");
            copy("CustomEffBg", "3");
            break;
        // Any other style, including 0 or a missing one, writes no "bstyle" key.
        default:
            break;
    }
    // These keys are written whatever the style, with the screen size the constructor settled on.
    copy("TransparentBg", "");
    out.WriteText("CoverMode", "1");
    out.WriteInteger("opt_scr_width", width_);
    out.WriteInteger("opt_scr_height", height_);
}

}  // namespace kv
