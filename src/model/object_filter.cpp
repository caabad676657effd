/*
 * Creates keyframe colour filters from INI objects, keeps their parameters and revision in step
 * with the object, and manages the singly linked chains they form. Create picks a type from
 * kFilterTypes and calls Load. Load fixes the id and revision and goes through ReadParams only
 * when the revision changed. SetParamText writes back through the INI object the filter shares and
 * raises the revision. BuildFilterChain reuses filters of the previous chain by position, and
 * ApplyChain, ChainKind and Signature walk a finished chain.
 */
#include "model/object_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/case_fold.h"
#include "model/color_value.h"
#include "model/filter_generators.h"
#include "model/new_guid.h"
#include "model/object_mod.h"

namespace kv {

namespace {

struct TFilterType {
    std::string_view name;
    TRef<TObjectFilter> (*make)();
};

// Registered in this order; the class text of a "Filter" object picks one.
constexpr TFilterType kFilterTypes[] = {
    {"Levels", MakeLevelsFilter},
    {"Colorization", MakeColorizationFilter},
    {"BrightContrast", MakeBrightContrastFilter},
    {"HSL", MakeHslFilter},
    {"Colorisation2", MakeColorMultiplyFilter},
    {"Colorisation3", MakeDoubleColorMultiplyFilter},
    {"Invert", MakeInvertFilter},
};

// Holds the names of kFilterTypes in the same order, for TypeNames. An entry added to one table
// must be added to the other.
constexpr std::string_view kTypeNames[] = {"Levels",        "Colorization",  "BrightContrast", "HSL",
                                           "Colorisation2", "Colorisation3", "Invert"};

// The buffer holds "#", six digits and the terminator, 8 bytes in all. For example, 0x12AB0F gives
// "#12AB0F".
std::string ColorText(uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", unsigned(rgb >> 16 & 0xFF), unsigned(rgb >> 8 & 0xFF),
                  unsigned(rgb & 0xFF));
    return text;
}

}  // namespace

// The negated comparisons also catch NaN, which ends at -2000000000 because NaN > -2e9 is false.
int RoundHalfEven(double v) {
    if (!(v > -2e9)) return -2000000000;
    if (!(v < 2e9)) return 2000000000;
    return int(std::nearbyint(v));
}

std::span<const std::string_view> TObjectFilter::TypeNames() {
    return kTypeNames;
}

TRef<TObjectFilter> TObjectFilter::Create(TIniObject& ini) {
    const std::string_view type = TrimKvlText(ini.ClassText());
    for (const TFilterType& t : kFilterTypes) {
        if (!SameName(type, t.name)) continue;
        TRef<TObjectFilter> f = t.make();
        f->display_name_ = std::string(t.name);
        // values_ and choices_ are sized to the type's parameter count before Load, because
        // ReadParams indexes both by parameter.
        f->values_.resize(f->Params().size());
        f->choices_.resize(f->Params().size());
        f->Load(ini);
        return f;
    }
    return nullptr;
}

void TObjectFilter::Dispose() {
    // Long chains are let go one filter at a time, not by recursion.
    TRef<TObjectFilter> rest = std::move(next_);
    // Only a filter that nothing but this chain holds is detached here, so destroying it finds
    // next_ already empty. The first shared filter stops the loop and is let go by rest.reset().
    while (rest && rest->RefCount() == 1) {
        TRef<TObjectFilter> after = std::move(rest->next_);
        rest = std::move(after);
    }
    rest.reset();
    ini_.reset();
    TRefObject::Dispose();
}

bool TObjectFilter::Load(TIniObject& ini) {
    const std::string id(TrimKvlText(ini.ReadText("id")));
    const int64_t revision = ini.ReadInt64("$rev", 0);
    if (!id_.empty()) {
        // A reused filter must match both id and revision. A mismatch returns before anything
        // changes, and BuildFilterChain then drops the rest of the old chain.
        if (id != id_ || revision != revision_) return false;
    } else {
        id_ = id;
        if (id_.empty()) {
            // The new id is written back so that the next Load of the same object finds it and can
            // reuse this filter.
            id_ = NewGuid();
            ini.WriteText("id", id_);
        }
        revision_ = revision;
    }
    ini_ = TRef<TIniObject>::Share(&ini);
    disabled_ = ini.ReadFlag("Disable", false);
    // Parameters are read again only on the first Load or after a revision change, so a reload
    // with the same $rev keeps the prepared values. Disable, by contrast, is read every time.
    if (!prepared_ || revision_ != prepared_revision_) {
        invalid_ = !ReadParams(ini);
        prepared_ = true;
        prepared_revision_ = revision_;
    }
    return true;
}

bool TObjectFilter::ReadParams(const TIniObject& ini) {
    const std::span<const TFilterParamInfo> params = Params();
    for (size_t i = 0; i < params.size(); ++i) {
        const TFilterParamInfo& p = params[i];
        const TIniItem* key = ini.FindKey(p.key);
        switch (p.type) {
            case kParamInteger: {
                const int32_t v = ReadIniInteger(key, int32_t(p.def));
                // A missing key gives p.def before clamping. With min 0 and max 255, a stored 300
                // reads as 255.
                values_[i] = std::clamp(v, int32_t(p.min), int32_t(p.max));
                break;
            }
            case kParamColor:
                // Only the low 24 bits (RGB) are kept; no key gives black.
                values_[i] = int(key ? ParseColorValue(TrimKvlText(key->Value()), 0) & 0xFFFFFF : 0);
                break;
            case kParamChoice: {
                choices_[i] = key ? std::string(TrimKvlText(key->Value())) : std::string();
                values_[i] = -1;
                // The value stays -1 when the text matches no stored choice. Since the loop does
                // not stop, the last match wins.
                for (size_t c = 0; c < p.stored.size(); ++c)
                    if (SameName(choices_[i], p.stored[c])) values_[i] = int(c);
                break;
            }
        }
    }
    ParamsChanged();
    return true;
}

std::string TObjectFilter::GetDescription() const {
    std::string text = display_name_;
    const std::span<const TFilterParamInfo> params = Params();
    for (size_t i = 0; i < params.size(); ++i) {
        text += i == 0 ? ": " : ", ";
        text += params[i].name;
        text += ' ';
        text += GetParamText(int(i));
    }
    return text;
}

std::string TObjectFilter::GetParamText(int index) const {
    if (index < 0 || size_t(index) >= Params().size()) return {};
    switch (Params()[size_t(index)].type) {
        case kParamColor:
            return ColorText(ColorParam(index));
        case kParamChoice:
            return choices_[size_t(index)];
        default:
            return std::to_string(values_[size_t(index)]);
    }
}

void TObjectFilter::SetParamText(int index, std::string_view text) {
    if (index < 0 || size_t(index) >= Params().size() || !ini_) return;
    const TFilterParamInfo& p = Params()[size_t(index)];
    ini_->WriteText(p.key, text);
    if (p.type != kParamChoice)
        if (TIniItem* preset = ini_->FindKey("Preset")) ini_->Remove(preset);
    // At INT64_MAX the revision wraps to 0 rather than overflowing.
    revision_ = revision_ < INT64_MAX ? revision_ + 1 : 0;
    ini_->WriteInt64("$rev", revision_);
    // The parameters are read at once and prepared_revision_ is set, so a later Load carrying this
    // new $rev does not read them again.
    invalid_ = !ReadParams(*ini_);
    prepared_ = true;
    prepared_revision_ = revision_;
}

// ---- chains

TRef<TObjectFilter> TObjectFilter::Prepend(TRef<TObjectFilter> chain, TRef<TObjectFilter> filter) {
    if (!filter) return chain;
    // Any chain the filter already had is replaced, hence the precondition that it be empty.
    filter->next_ = std::move(chain);
    return filter;
}

TRef<TObjectFilter> TObjectFilter::Reverse(TRef<TObjectFilter> chain) {
    TRef<TObjectFilter> reversed;
    while (chain) {
        // Each head is detached and pushed onto reversed, so A→B→C becomes C→B→A.
        TRef<TObjectFilter> head = TakeHead(chain);
        reversed = Prepend(std::move(reversed), std::move(head));
    }
    return reversed;
}

TRef<TObjectFilter> TObjectFilter::TakeHead(TRef<TObjectFilter>& chain) {
    if (!chain) return nullptr;
    TRef<TObjectFilter> head = std::move(chain);
    chain = std::move(head->next_);
    return head;
}

TFilterKind TObjectFilter::ChainKind(const TObjectFilter* chain) {
    TFilterKind kind = kFilterNone;
    for (const TObjectFilter* f = chain; f; f = f->Next())
        if (f->Active()) kind = std::max(kind, f->GetKind());
    return kind;
}

void TObjectFilter::ApplyChain(const TObjectFilter* chain, TGradeTable& table) {
    // A table holding fewer texels than width times rows is left untouched.
    if (table.texels.size() < size_t(table.width) * size_t(std::max(table.rows, 0))) return;
    std::vector<const TObjectFilter*> order;
    for (const TObjectFilter* f = chain; f; f = f->Next())
        if (f->Active()) order.push_back(f);
    const bool strip = !table.IsVolume();
    // A strip is filtered on its first row only (width texels); a volume is filtered on all width
    // * rows.
    const size_t count = strip ? size_t(table.width) : size_t(table.width) * size_t(table.rows);
    // The chain stands in reverse file order.
    for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->ApplyToTable(table.texels.data(), count);
    if (strip)
        for (int r = 1; r < table.rows; ++r)
            std::memcpy(table.texels.data() + size_t(r) * size_t(table.width), table.texels.data(),
                        size_t(table.width) * sizeof(uint32_t));
}

std::string TObjectFilter::Signature(const TObjectFilter* chain) {
    uint64_t sum = 0;
    std::string disabled;
    // Revisions are summed with unsigned wrap-around and shown signed. A chain of revision 3
    // (disabled) followed by revision 5 gives "8:-+".
    for (const TObjectFilter* f = chain; f; f = f->Next()) {
        sum += uint64_t(f->Revision());
        disabled += f->Active() ? '+' : '-';
    }
    return std::to_string(int64_t(sum)) + ":" + disabled;
}

TRef<TObjectFilter> BuildFilterChain(TRef<TObjectFilter> previous, std::span<const TRef<TIniObject>> objects) {
    // previous is in reverse file order. Once reversed, its head belongs to the first object, so
    // the positions line up.
    TRef<TObjectFilter> old = TObjectFilter::Reverse(std::move(previous));
    TRef<TObjectFilter> chain;
    for (const TRef<TIniObject>& ini : objects) {
        TRef<TObjectFilter> filter;
        // After the first filter that fails to load, old is dropped and every later object gets a
        // new filter. Reuse therefore covers only an unchanged leading run.
        if (old && old->Load(*ini)) {
            filter = TObjectFilter::TakeHead(old);
        } else {
            old.reset();
            filter = TObjectFilter::Create(*ini);
        }
        // Objects of an unknown type leave no filter in the chain.
        if (filter) chain = TObjectFilter::Prepend(std::move(chain), std::move(filter));
    }
    return chain;
}

}  // namespace kv
