/*
 * Answers the questions asked of one transition description by reading its own object first and,
 * for a reference, the manager's definition of the referenced name, else the manager's show list.
 * GetNumber and GetChecked parse what GetValue finds, and GetTime settles the built-in names
 * before any lookup.
 */
#include "effects/effect_prop.h"

#include <cmath>

#include "config/case_fold.h"
#include "config/ini.h"
#include "effects/effect_manager.h"

namespace kv {

namespace {

// Negative, NaN and infinite durations all become 0 ms.
double NonNegative(double v) {
    return std::isfinite(v) && v > 0 ? v : 0;
}

}  // namespace

bool TEffectProp::IsReference() const {
    return object_->FindKey("ref") != nullptr;
}

std::string TEffectProp::GetName() const {
    if (const TIniItem* ref = object_->FindKey("ref")) return std::string(ref->Value());
    return std::string(object_->ClassText());
}

const TIniObject& TEffectProp::Definition() const {
    if (!IsReference()) return *object_;
    const TIniObject* def = manager_->FindDefinition(GetName());
    return def ? *def : *object_;
}

std::optional<std::string> TEffectProp::GetValue(std::string_view key) const {
    if (!IsReference()) {
        // An inline "default" definition reports the show's default duration as its time, whatever
        // its own key says.
        if (SameName(key, "time") && SameName(GetName(), "default"))
            return FormatIniReal(manager_->GetDefaultTime());
        if (const TIniItem* item = object_->FindKey(key)) return std::string(item->Value());
        return std::nullopt;
    }
    if (const TIniItem* item = object_->FindKey(key)) return std::string(item->Value());
    const TIniObject* def = manager_->FindDefinition(GetName());
    // A definition that is this very object (a show definition in reference form) has
    // nothing more to say; the show's list is the last resort for undefined names only.
    const TIniList* fallback = def ? (def == object_ ? nullptr : def) : manager_->ShowList();
    if (const TIniItem* item = fallback ? fallback->FindKey(key) : nullptr) return std::string(item->Value());
    return std::nullopt;
}

double TEffectProp::GetNumber(std::string_view key, double def) const {
    const std::optional<std::string> value = GetValue(key);
    // A value that is present but unreadable also gives def: "abc" with def 500 reads as 500.
    return value ? ParseIniReal(*value).value_or(def) : def;
}

bool TEffectProp::GetChecked(std::string_view key, bool def) const {
    const std::optional<std::string> value = GetValue(key);
    return value ? ParseIniFlag(*value).value_or(def) : def;
}

double TEffectProp::GetTime() const {
    const double show_default = manager_->GetDefaultTime();
    const std::string name = GetName();
    if (!IsReference()) {
        if (SameName(name, "default")) return show_default;
        return NonNegative(ReadIniReal(object_->FindKey("time"), show_default));
    }
    // For references the built-in names override inheritance: "defowntime" reads only the slide
    // object's own "time", so without one it gets the show default, not the definition's.
    if (SameName(name, "quick")) return 0;
    if (SameName(name, "default")) return show_default;
    if (SameName(name, "defowntime")) return NonNegative(ReadIniReal(object_->FindKey("time"), show_default));
    return NonNegative(GetNumber("time", show_default));
}

}  // namespace kv
