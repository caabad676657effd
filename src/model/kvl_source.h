#pragma once
// TKvlSource: an opened show as the model sees it: its options, the slide timeline, the
// actions at the ends and starts of slides, and the choice of each slide's incoming
// transition. Made once per open (effects/show_source.h makes it with the effect
// descriptions of the project) and shared by the engine, the loader and the music player.
//
//   TRef<TKvlSource> source = OpenKvlSource(locator);   // effects/show_source.h
//   TSlideTiming t = source->SlideTiming(7, &cycle);      // any index, also past the end
//   int32_t now = source->SlideAt(12000.0);
//   TTransitionChoice c = source->ChooseTransition(3);    // loader thread
//
// Immutable after construction except for the transition pool, which has its own lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini.h"
#include "foundation/ref_ptr.h"
#include "model/show_options.h"
#include "model/timeline.h"
#include "model/transition_catalog.h"
#include "model/transition_pool.h"
#include "package/file_accessor.h"

namespace kv {

// The error of a show whose slide list is empty: it has nothing to play.
inline constexpr std::string_view kErrNoSlides = "No Slides in Presentation";

// What the engine does at the end of a slide.
struct TEndAction {
    bool barrier = false;  // the show stands at the slide's end
    double loop = 0;       // > 0: the slide's content after its transition repeats, of this length
};

// The transition of a slide change: null effect and duration 0 for a cut.
struct TTransitionChoice {
    TRef<TKvlTransition> effect;
    double duration = 0;
    double smoothness = 0;
};

class TKvlSource : public TRefObject {
public:
    // Slides beyond this count are not read (a hostile count must not take unbounded memory).
    static constexpr int32_t kMaxSlides = 100000;

    // files: the show's files (may be null where nothing is opened, as in tools and tests);
    // project: the parsed project (required); catalog: the show's effect descriptions
    // (null: every slide change is a cut); program_path decides screen-saver mode. Raises
    // "Incorrect time" when the slide ends decrease.
    TKvlSource(TRef<TFileAccessor> files, TRef<TIniFile> project, TRef<TTransitionCatalog> catalog,
               const std::string& program_path);

    TFileAccessor* Files() const { return files_.get(); }
    TIniFile& Project() const { return *project_; }
    TTransitionCatalog* Catalog() const { return catalog_.get(); }
    const TShowOptions& Options() const { return options_; }
    const TIniSection* MainSection() const { return main_; }
    const TIniSection* TimesSection() const { return times_; }

    int32_t SlideCount() const { return timeline_.Count(); }
    double Duration() const { return timeline_.Duration(); }
    // The show's end mode; a still show (no slides, or duration 0) never repeats.
    TRepeatMode RepeatMode() const { return repeat_mode_; }
    bool IsStill() const { return timeline_.IsStill(); }
    bool PauseWhenInactive() const { return options_.pause_when_inactive; }
    bool IsScreenSaver() const { return options_.screen_saver; }
    uint32_t BackgroundColor() const { return options_.BackgroundPixel(); }
    float UnsharpAmount() const { return options_.unsharp_amount; }
    double DefaultTransitionDuration() const { return default_duration_; }
    const TSlideTimeline& Timeline() const { return timeline_; }

    // The record of any index and its cycle (see model/timeline.h).
    TSlideTiming SlideTiming(int32_t index, int32_t* cycle = nullptr) const {
        return timeline_.Timing(index, cycle);
    }
    int32_t SlideAt(double t) const { return timeline_.SlideAt(t); }
    // The slide's identifier for go-to-slide by name (index modulo the count).
    const std::string& SlideId(int32_t index) const;
    double EffectDuration(int32_t index) const;
    TEndAction EndAction(int32_t index) const;
    // The command that starts with the slide, if any.
    std::optional<std::string> StartAction(int32_t index) const;
    // The incoming transition of slide index (taken modulo the count). A show without
    // slides is an internal error.
    TTransitionChoice ChooseTransition(int32_t index);

protected:
    void Dispose() override;

private:
    // The slide's section of an index taken modulo the count, or null.
    const TIniSection* SlideSection(int32_t index) const;
    // How long the transition into a slide lasts, as ChooseTransition will make it.
    double TransitionDuration(const TSlideTransitionPlan& plan) const;

    TRef<TFileAccessor> files_;
    TRef<TIniFile> project_;
    TRef<TTransitionCatalog> catalog_;
    const TIniSection* main_ = nullptr;
    const TIniSection* times_ = nullptr;
    TShowOptions options_;
    TRepeatMode repeat_mode_ = TRepeatMode::kRepeat;
    double default_duration_ = 0;
    std::unique_ptr<TTransitionPool> pool_;
    TSlideTimeline timeline_;
    std::vector<std::string> ids_;
};

}  // namespace kv
