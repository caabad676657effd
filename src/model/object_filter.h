#pragma once
// Colour filters of a keyframe: levels, brightness and contrast, inversion, a hue,
// saturation and lightness shift and three kinds of colourisation. A filter never touches
// pictures: it rewrites the texels of a colour look-up table (model/grade_table.h), and the
// drawer looks every pixel up in it.
//
// INI form (a nested object of a "KeyPoint", its class text naming the type):
//   object Filter:Levels
//   id = {GUID}        written back when missing
//   $rev = 3           changes whenever the author changed the filter
//   Disable = 0
//   Min = 10           parameters of the type, clamped into their ranges
//   end
//
// A keyframe's chain is a singly linked list holding its filters in reverse file order
// (each filter owns the next one); ApplyChain acts in file order.
//
// Thread: a chain belongs to its keyframe; built on the loader thread, tables are filled
// where the object is prepared for drawing.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini.h"
#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "model/grade_table.h"

namespace kv {

// What a filter does to a table: per-channel filters map every channel alone (a strip can
// hold them); channel-mixing filters need a volume table. Value filters are the
// modifiers of keyframes, which are classes of their own (model/object_mod.h).
enum TFilterKind : int {
    kFilterNone = 0,
    kFilterValue = 1,
    kFilterPerChannel = 2,
    kFilterMixing = 3,
};

enum TFilterParamType : int {
    kParamInteger = 1,
    kParamColor = 3,
    kParamChoice = 4,
};

// One parameter as an editor shows it.
struct TFilterParamInfo {
    std::string_view key;
    std::string_view name;  // display name
    TFilterParamType type = kParamInteger;
    double min = 0, max = 0, def = 0;
    // Choice lists: the texts stored in the INI object and those shown.
    std::span<const std::string_view> stored;
    std::span<const std::string_view> shown;
};

class TObjectFilter : public TRefObject {
public:
    // A new filter of the registered type named by the object's class text (any letter
    // case), loaded from it; nullptr for an unknown type.
    static TRef<TObjectFilter> Create(TIniObject& ini);
    // The registered type names, in registration order.
    static std::span<const std::string_view> TypeNames();

    // Loads the filter from its INI object. A filter that already has an id is reused only
    // when the object carries that id and the same `$rev` (returns false otherwise and
    // changes nothing). A new filter takes the id (a new GUID, written back, when missing)
    // and the revision. Then `Disable` is read, and the parameters when the revision is not
    // the one last read.
    bool Load(TIniObject& ini);

    const std::string& Id() const { return id_; }
    TIniObject* Ini() const { return ini_.get(); }
    int64_t Revision() const { return revision_; }
    const std::string& DisplayName() const { return display_name_; }
    bool Invalid() const { return invalid_; }
    bool Disabled() const { return disabled_; }
    // Whether the filter acts on tables: enabled and its parameters read.
    bool Active() const { return !disabled_ && !invalid_; }

    // The chain: this filter owns the next one.
    TObjectFilter* Next() const { return next_.get(); }

    // Rewrites `count` texels in place (alpha becomes 255).
    virtual void ApplyToTable(uint32_t* texels, size_t count) const = 0;
    virtual TFilterKind GetKind() const { return kFilterPerChannel; }

    int GetParamCount() const { return int(Params().size()); }
    const TFilterParamInfo& GetParamInfo(int index) const { return Params()[size_t(index)]; }
    // "Levels: Min 0, Med 0, Max 255"
    std::string GetDescription() const;
    // The parameter's current value: integers in decimal, colours as "#RRGGBB", choices as
    // stored.
    std::string GetParamText(int index) const;
    // Writes the parameter into the INI object and reads it back (clamped). Any parameter
    // but the preset itself removes `Preset`: the colour no longer is the preset's. The
    // revision goes up by one (and into `$rev`) so that tables built from the filter are
    // rebuilt.
    void SetParamText(int index, std::string_view text);

    // ---- chains: a chain is its head filter; nullptr is the empty chain.
    // Puts `filter` (whose own chain must be empty) before `chain`; returns the new head.
    static TRef<TObjectFilter> Prepend(TRef<TObjectFilter> chain, TRef<TObjectFilter> filter);
    static TRef<TObjectFilter> Reverse(TRef<TObjectFilter> chain);
    // Takes the head off: `chain` becomes the rest, the head (alone) is returned.
    static TRef<TObjectFilter> TakeHead(TRef<TObjectFilter>& chain);
    // The largest kind among the active filters; kFilterNone for none.
    static TFilterKind ChainKind(const TObjectFilter* chain);
    // Applies the active filters in file order (the reverse of the chain's) to a table:
    // every texel of a volume, the first row of a strip, then copied into its other rows.
    static void ApplyChain(const TObjectFilter* chain, TGradeTable& table);
    // The chain's signature: the sum of its filters' revisions, as text, with the disabled
    // ones marked (switching a filter off changes the table too).
    static std::string Signature(const TObjectFilter* chain);

protected:
    TObjectFilter() = default;
    void Dispose() override;

    virtual std::span<const TFilterParamInfo> Params() const = 0;
    // The parameters changed: precompute what ApplyToTable needs.
    virtual void ParamsChanged() {}
    // Reads every parameter (missing: default; clamped; a bad colour: black). False when
    // the parameters cannot be used.
    virtual bool ReadParams(const TIniObject& ini);

    int Param(int index) const { return values_[size_t(index)]; }
    uint32_t ColorParam(int index) const { return uint32_t(values_[size_t(index)]); }
    const std::string& ChoiceParam(int index) const { return choices_[size_t(index)]; }

private:
    std::string id_;
    TRef<TIniObject> ini_;
    TRef<TObjectFilter> next_;
    int64_t revision_ = 0;
    int64_t prepared_revision_ = 0;
    bool prepared_ = false;
    std::string display_name_;
    bool invalid_ = false;
    bool disabled_ = false;
    std::vector<int> values_;            // integers, colours (RGB), choice index
    std::vector<std::string> choices_;   // choice texts as stored
};

// Builds a keyframe's chain from its "Filter" objects (file order), reusing from
// `previous` (a chain as built before) the filters that load unchanged from the object at
// the same position; returns the new chain (reverse file order). Objects of unknown types
// are skipped.
TRef<TObjectFilter> BuildFilterChain(TRef<TObjectFilter> previous, std::span<const TRef<TIniObject>> objects);

// Rounds half to even.
int RoundHalfEven(double v);

}  // namespace kv
