/*
 * Builds keyframe modifiers. Each takes a destination ("dst") and an expression ("fn") from its
 * INI object and compiles the expression. Names are resolved against the slide's property values,
 * group progress and the object's own keys. Create checks and binds in that order and logs and
 * discards the modifier on any failure. Resolve is handed to Compile as the resolver and ties
 * variables to addresses in the binding and to value_, which Apply sets before each evaluation.
 */
#include "model/object_mod.h"

#include "config/case_fold.h"
#include "foundation/log.h"

namespace kv {

namespace {

// Declared parameters read at most; more "pinfo" keys are ignored.
constexpr size_t kMaxParams = 64;

// Compares only the first prefix.size() characters, so "pinfo2" and "PInfo" both count as starting
// with "pinfo".
bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameCalcName(text.substr(0, prefix.size()), prefix);
}

// The message names the modifier by its dst text, which may be empty.
void Discard(const TIniObject& ini, const std::string& why) {
    LogMessage("Keyframe modifier discarded (" + std::string(ini.ReadText("dst")) + "): " + why);
}

}  // namespace

// Every byte up to and including space counts as blank, so tabs and control characters are trimmed
// too. The uint8_t cast keeps bytes above 127.
std::string_view TrimKvlText(std::string_view s) {
    while (!s.empty() && uint8_t(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

TKvlModParam ParseKvlModParam(std::string_view text) {
    TKvlModParam p;
    while (!text.empty()) {
        size_t end = text.find(';');
        std::string_view field = text.substr(0, end);
        // The last field, with no ';' after it, empties text and ends the loop. For example,
        // "name: Gain; range: 0,2,1" gives name "Gain", min 0, max 2 and def 1.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        size_t colon = field.find(':');
        // Fields without a colon, including the empty ones from ";;", are skipped.
        if (colon == std::string_view::npos) continue;
        std::string_view key = TrimKvlText(field.substr(0, colon)),
                         value = TrimKvlText(field.substr(colon + 1));
        if (SameCalcName(key, "name")) {
            p.name = value;
        } else if (SameCalcName(key, "id")) {
            p.id = value;
        } else if (SameCalcName(key, "type")) {
            p.type = ParseIniInteger(value).value_or(0);
        } else if (SameCalcName(key, "range")) {
            TCommaList range{std::string(value)};
            p.min = range.Real(0, 0);
            p.max = range.Real(1, 0);
            // A range without a third value defaults to min, and a type that does not parse
            // becomes 0.
            p.def = range.Real(2, p.min);
        }
    }
    return p;
}

TRef<TKvlObjectMod> TKvlObjectMod::Create(TIniObject& ini, const TKvlModBinding& binding) {
    std::string dst(TrimKvlText(ini.ReadText("dst")));
    std::string fn = ini.ReadText("fn");
    // The comma expression logs and then returns nullptr in one statement.
    if (dst.empty()) return Discard(ini, "no destination"), nullptr;
    if (TrimKvlText(fn).empty()) return Discard(ini, "no expression"), nullptr;
    if (fn.size() > kMaxExpressionLength) return Discard(ini, "expression too long"), nullptr;

    TRef<TKvlObjectMod> mod = TRef<TKvlObjectMod>::Adopt(new TKvlObjectMod);
    int prop = FindKvlProp(dst);
    if (prop >= 0) {
        mod->target_ = prop;
        mod->in_scale_ = KvlProp(prop).multiplier;
        // out_scale_ undoes in_scale_, so Apply returns in the property's stored units.
        mod->out_scale_ = 1 / mod->in_scale_;
    } else if (dst.size() > 2 && SameCalcName(dst.substr(dst.size() - 2), ".T") &&
               FindKvlGroup(std::string_view(dst).substr(0, dst.size() - 2)) >= 0) {
        // A dst ending in ".T" in any letter case, whose head names a group, targets that group
        // rather than a property; on_group_ records this.
        mod->on_group_ = true;
        mod->target_ = FindKvlGroup(std::string_view(dst).substr(0, dst.size() - 2));
    } else {
        return Discard(ini, "unknown destination"), nullptr;
    }
    mod->ini_ = TRef<TIniObject>::Share(&ini);
    mod->id_ = ini.ReadText("id");
    mod->disabled_ = ini.ReadFlag("Disable", false);
    mod->text_ = fn;
    for (TIniItem* item : ini.Items()) {
        // At most kMaxParams pinfo keys are kept, and later ones are ignored.
        if (mod->params_.size() >= kMaxParams) break;
        if (item->IsKey() && StartsWithFolded(item->Name(), "pinfo"))
            mod->params_.push_back(ParseKvlModParam(item->Value()));
    }
    TKvlObjectMod* raw = mod.get();
    // Variables point into the binding's arrays (progress + g, values + p), so those arrays must
    // stay valid for as long as the expression is evaluated.
    TCalcResolver resolver = [raw, &binding](std::string_view name) { return raw->Resolve(name, binding); };
    if (!mod->expr_.Compile(fn, resolver)) return Discard(ini, mod->expr_.ErrorText() + " in " + fn), nullptr;
    return mod;
}

TRef<TCalcFunc> TKvlObjectMod::Resolve(std::string_view name, const TKvlModBinding& b) {
    std::string n(name);
    // "value" is bound to value_, the input that Apply writes before each evaluation.
    if (SameCalcName(name, "value")) {
        return MakeCalcVariable(n, &value_);
    }
    // A plain "T" is the progress entry at this modifier's own Group().
    if (SameCalcName(name, "T")) return MakeCalcVariable(n, b.progress + Group());
    if (name.size() > 2 && SameCalcName(name.substr(name.size() - 2), ".T")) {
        int g = FindKvlGroup(name.substr(0, name.size() - 2));
        if (g >= 0) return MakeCalcVariable(n, b.progress + g);
    }
    int p = FindKvlProp(name);
    // Names are tried in this order: value, T, group.T, property, a numeric key of the INI object,
    // then a declared parameter. The first match wins, so a property name hides a key of the same
    // name. Properties are scaled by their multiplier.
    if (p >= 0) return MakeCalcVariable(n, b.values + p, KvlProp(p).multiplier);
    if (TIniItem* key = ini_->FindKey(name)) {
        if (auto v = ParseIniReal(TrimKvlText(key->Value()))) return MakeCalcConstant(n, *v);
    }
    for (const TKvlModParam& param : params_) {
        if (!SameCalcName(param.name, name) && !SameCalcName(param.id, name)) continue;
        // A parameter is looked up under its id when it has one, else under its name. A missing or
        // unparsable key gives its default.
        std::string_view key = param.id.empty() ? std::string_view(param.name) : std::string_view(param.id);
        double v = param.def;
        if (TIniItem* item = ini_->FindKey(key))
            v = ParseIniReal(TrimKvlText(item->Value())).value_or(param.def);
        return MakeCalcConstant(n, v);
    }
    return nullptr;
}

double TKvlObjectMod::Apply(double value) {
    // With in_scale_ 100, an input of 0.5 sets value_ to 50, and an expression result of 60 comes
    // back as 0.6.
    value_ = value * in_scale_;
    double r;
    expr_.Evaluate(r);
    return r * out_scale_;
}

}  // namespace kv
