#pragma once
// TKVLEffectManager: the transition descriptions of one open show, and the catalog through
// which the show source (model/kvl_source.h) chooses each slide's transition.
//
// In the project, section "Main" holds the object "TheEffect" (class "AnEffect"): its keys
// are the show's defaults ("time", the default duration) and its child objects the show's
// effect definitions, by index; after them come the built-ins "default", "defowntime" and
// "quick" for each the list does not define itself. Each slide's section holds its own
// "TheEffect", usually a reference ("ref=default", "ref=hourhand" with keys of its own).
// A definition is drawn for "default" slides unless its "checked" key is "0"; a definition
// named "custom" adds one transition per child object whose "checked" is "1".
//
// The manager never changes the document: what is missing behaves as its default.

#include <cstdint>
#include <string>
#include <vector>

#include "config/ini.h"
#include "effects/effect_prop.h"
#include "model/transition_catalog.h"

namespace kv {

class TKVLEffectManager : public TTransitionCatalog {
public:
    // The show's slide size when width or height is 0: "Main" opt_scr_width x opt_scr_height,
    // defaults 1920 x 1080.
    TKVLEffectManager(TRef<TIniFile> project, int32_t width = 0, int32_t height = 0);

    TIniFile& Project() const { return *project_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // The description of slide index (from 0): its section's "TheEffect", else "ref=default".
    TEffectProp GetSlideEffect(int32_t index) const;
    // Definitions of the show's list, then the built-ins it lacks.
    int32_t EffectCount() const { return int32_t(definitions_.size()); }
    TEffectProp GetEffect(int32_t index) const;
    // The index of a definition by name (without regard to case), or -1.
    int32_t FindEffect(std::string_view name) const;
    // The show's default transition duration in ms.
    double GetDefaultTime() const { return default_time_; }
    // The show's list object ("TheEffect" of "Main"), or null when the project has none.
    const TIniObject* ShowList() const { return show_list_; }
    // The show list's definition of a name (not the built-ins), or null.
    const TIniObject* FindDefinition(std::string_view name) const;
    // Writes the background keys of a custom (slide-based) transition into its parameters.
    void GetBackground(const TEffectProp& prop, TIniList& out) const;

    // TTransitionCatalog
    TSlideTransitionPlan SlideTransition(int32_t index) const override;
    double DefaultDuration() const override { return default_time_; }
    std::vector<TRef<TKvlTransition>> PoolPrototypes() const override;

protected:
    void Dispose() override;

private:
    TRef<TIniFile> project_;
    int32_t width_, height_;
    const TIniObject* show_list_ = nullptr;
    int32_t list_count_ = 0;  // definitions from the show's list
    std::vector<const TIniObject*> definitions_;
    std::vector<TRef<TIniObject>> built_ins_;  // in-memory objects, not in the document
    TRef<TIniObject> default_ref_;             // "ref=default" for slides without a description
    double default_time_ = 2000;
};

}  // namespace kv
