#pragma once
// Keyframe modifiers: an expression that replaces, for the interval starting at its
// keyframe, either a property's interpolated value or a group's interpolation progress.
//
// INI form (a nested "Mod" object of a "KeyPoint"):
//   dst = Pos.X | Opacity | ... (a property) or Pos.T | Scale.t | ... (a group's progress)
//   fn  = the expression, at most 256 characters
//   pcount, pinfo<n> = declared parameters: "name:Amp;id:amp;type:1;range:0,10,5"
//   Disable = 1 switches the modifier off; id = its identity
//   any other key = a number the expression may name
//
// Names in the expression: "value" (the destination's current value), "T" (the progress
// of the destination's group), a group name with ".T" (that group's progress), a property
// name (its current value), then the modifier's own keys and declared parameters. Property
// values are seen as fractions (percent x 0.01, degrees / 360) and the result of a property
// modifier is converted back. Names are bound when the modifier is built; evaluation reads
// the current values and allocates nothing.

#include <string>
#include <vector>

#include "config/ini.h"
#include "model/calculator.h"
#include "model/prop_table.h"

namespace kv {

// The values a modifier's names read: the owner's current values and group progress.
struct TKvlModBinding {
    const float* values = nullptr;     // kKvlPropCount, stored units
    const double* progress = nullptr;  // kKvlGroupCount
};

// A declared parameter (a "pinfo" entry).
struct TKvlModParam {
    std::string name;
    std::string id;
    int type = 0;
    double min = 0, max = 0, def = 0;
};

// Without the blanks and control characters at either end.
std::string_view TrimKvlText(std::string_view text);

// Parses "name:Amp;id:amp;type:1;range:0,10,5" (fields in any order, unknown ones ignored).
TKvlModParam ParseKvlModParam(std::string_view text);

class TKvlObjectMod : public TRefObject {
public:
    static constexpr size_t kMaxExpressionLength = 256;

    // Builds a modifier from its INI object; nullptr when it is discarded (empty or unknown
    // destination, empty or too long expression, an expression that does not compile), with
    // the reason in the log.
    static TRef<TKvlObjectMod> Create(TIniObject& ini, const TKvlModBinding& binding);

    bool OnGroup() const { return on_group_; }
    // The group index for group modifiers, the property index otherwise.
    int Target() const { return target_; }
    // The destination's group.
    int Group() const { return on_group_ ? target_ : KvlProp(target_).group; }
    bool Disabled() const { return disabled_; }
    const std::string& Id() const { return id_; }
    TIniObject* Ini() const { return ini_.get(); }
    const std::string& Expression() const { return text_; }
    const std::vector<TKvlModParam>& Params() const { return params_; }

    // The next modifier of the same destination on the same keyframe (chain order).
    TKvlObjectMod* Next() const { return next_; }
    void SetNext(TKvlObjectMod* next) { next_ = next; }

    // The expression's value with `value` as the destination's current value (stored
    // units for properties); 0 when the evaluation fails.
    double Apply(double value);

private:
    TKvlObjectMod() = default;
    TRef<TCalcFunc> Resolve(std::string_view name, const TKvlModBinding& binding);

    TRef<TIniObject> ini_;
    std::string id_;
    std::string text_;
    std::vector<TKvlModParam> params_;
    bool on_group_ = false;
    int target_ = 0;
    bool disabled_ = false;
    double in_scale_ = 1, out_scale_ = 1;
    double value_ = 0;  // what "value" reads during Apply
    TCalcExpression expr_;
    TKvlObjectMod* next_ = nullptr;
};

}  // namespace kv
