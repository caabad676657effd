/*
 * Builds the model's view of an opened show from the parsed project. The constructor reads the
 * show options and makes a transition pool, seeded from the options or the clock. It then reads
 * each slide's synch end and incoming transition length into a slide timeline and keeps an
 * identifier per slide. The per-index queries reduce an index modulo the slide count before they
 * consult the timeline, the cached identifiers or the slide's project section. ChooseTransition
 * turns the catalog's plan for a slide into a concrete effect, cuts it to the timeline's effect
 * time and reseeds effects that ask for a seed.
 */
#include "model/kvl_source.h"

#include <algorithm>
#include <cmath>

#include "config/case_fold.h"
#include "config/ini.h"
#include "foundation/assertion.h"
#include "foundation/clock.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "package/file_accessor.h"

namespace kv {

namespace {

// Location tag handed to the assertions of this file.
constexpr const char* kSource = "KvlLib2\\KvlClasses\\KvlSource";

// The file name of a picture path without its folder and extension.
std::string BareFileName(std::string_view path) {
    // The folder goes first, then the extension: for "pics\beach.day.jpg" the slash strip leaves
    // "beach.day.jpg" and the last dot gives "beach.day"; a name without a dot is kept whole.
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const size_t dot = path.rfind('.');
    if (dot != std::string_view::npos) path = path.substr(0, dot);
    return std::string(path);
}

// NaN, infinities and negatives all become 0, so a duration passed through here is finite and at
// least 0.
double NonNegative(double v) {
    return std::isfinite(v) && v > 0 ? v : 0;
}

}  // namespace

TKvlSource::TKvlSource(TRef<TFileAccessor> files, TRef<TIniFile> project, TRef<TTransitionCatalog> catalog,
                       const std::string& program_path)
    : files_(std::move(files)), project_(std::move(project)), catalog_(std::move(catalog)) {
    KV_ASSERT(project_, "TKvlSource without a project", kSource);
    ApplyScreenSaverMode(*project_, program_path);
    main_ = project_->Section("Main");
    times_ = project_->Section("Times");
    options_ = ReadShowOptions(*project_);

    // A missing Times section means no slides.
    int32_t count = times_ ? times_->ReadInteger("opt_slidescount", 0) : 0;
    if (count > kMaxSlides) {
        LogInt("Slide count limited to ", kMaxSlides, ", the show asks for " + std::to_string(count));
        count = kMaxSlides;
    }
    // The cap is applied first, then a negative count read from the file is raised to 0, so the
    // vectors below get a valid size.
    count = std::max(count, 0);

    // The pool first: the timeline's durations of "default" slides depend on whether it is empty.
    default_duration_ = catalog_ ? NonNegative(catalog_->DefaultDuration()) : 0;
    // With deterministic effects the pool gets the same seed on every open; otherwise the
    // microsecond tick count makes each open differ.
    const uint32_t seed =
        options_.deterministic_effects ? uint32_t(options_.effects_seed) : uint32_t(TickCountMicro());
    pool_ = std::make_unique<TTransitionPool>(
        catalog_ ? catalog_->PoolPrototypes() : std::vector<TRef<TKvlTransition>>{},
        options_.deterministic_effects, seed);

    // The per-slide arrays the timeline is built from; slide i reads the numbered key i + 1 of
    // opt_synchpos, which defaults to 0 when missing.
    std::vector<double> ends(size_t(count), 0.0), effects(size_t(count), 0.0);
    ids_.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        ends[size_t(i)] =
            times_ ? double(ReadIniInteger(times_->FindNumberedKey("opt_synchpos", i + 1), 0)) : 0;
        // TransitionDuration consults pool_, which is why the pool must exist before this loop;
        // without a catalog every effect time stays 0.
        if (catalog_) effects[size_t(i)] = TransitionDuration(catalog_->SlideTransition(i));
        if (const TIniSection* section = project_->Section(SlideSectionName(i))) {
            std::string id = section->ReadText("slideid");
            // An empty slideid falls back to the picture's bare file name; a slide without a
            // section keeps an empty id.
            ids_[size_t(i)] = id.empty() ? BareFileName(section->ReadText("Picture")) : std::move(id);
        }
    }
    timeline_ = TSlideTimeline(ends, effects, options_.repeat == TRepeatMode::kRepeat);
    repeat_mode_ = options_.repeat;
    if (repeat_mode_ == TRepeatMode::kRepeat && !timeline_.Repeats()) {
        // Cycles of length 0 would never end: such a show stands still instead.
        LogMessage("The show has no time to repeat; it stands at its end");
        repeat_mode_ = TRepeatMode::kStop;
    }
}

// Releases the pool before the catalog it was filled from, then the other references, then the
// base object.
void TKvlSource::Dispose() {
    pool_.reset();
    catalog_.reset();
    project_.reset();
    files_.reset();
    TRefObject::Dispose();
}

// Mirrors the choice ChooseTransition makes. Pool kinds give 0 when the pool is empty, since
// nothing can be drawn; kFromPool takes the catalog's default time and kFromPoolOwnTime the plan's
// own. kOwn needs an effect, and kNone is a cut.
double TKvlSource::TransitionDuration(const TSlideTransitionPlan& plan) const {
    switch (plan.kind) {
        case TSlideTransitionKind::kFromPool:
            return pool_->Count() ? default_duration_ : 0;
        case TSlideTransitionKind::kFromPoolOwnTime:
            return pool_->Count() ? NonNegative(plan.duration) : 0;
        case TSlideTransitionKind::kOwn:
            return plan.effect ? NonNegative(plan.duration) : 0;
        case TSlideTransitionKind::kNone:
            break;
    }
    return 0;
}

const TIniSection* TKvlSource::SlideSection(int32_t index) const {
    const int32_t count = SlideCount();
    // Index 7 in a 5-slide show reads slide 2's section; negative indices and an empty show give
    // null.
    if (count == 0 || index < 0) return nullptr;
    return project_->Section(SlideSectionName(index % count));
}

const std::string& TKvlSource::SlideId(int32_t index) const {
    // A static empty string, so the returned reference stays valid after the call.
    static const std::string kNone;
    const int32_t count = SlideCount();
    if (count == 0 || index < 0) return kNone;
    return ids_[size_t(index % count)];
}

double TKvlSource::EffectDuration(int32_t index) const {
    const int32_t count = SlideCount();
    if (count == 0 || index < 0) return 0;
    return timeline_.Timing(index % count).effect;
}

TEndAction TKvlSource::EndAction(int32_t index) const {
    TEndAction action;
    const TIniSection* section = SlideSection(index);
    const TIniItem* key = section ? section->FindKey("Pers_EndAction") : nullptr;
    // No section or no Pers_EndAction key gives the default: no barrier and no loop.
    if (!key) return action;
    const std::string_view value = key->Value();
    if (SameName(value, "pause")) {
        action.barrier = true;
    } else if (SameName(value, "loop")) {
        action.barrier = true;
        // SlideSection returned a section, so the count is non-zero and the index is not negative
        // here. A slide from 10 to 18 with an effect of 2 loops over 6; a transition filling the
        // slide gives 0, which is no loop.
        const TSlideTiming t = timeline_.Timing(index % SlideCount());
        action.loop = std::max(0.0, t.end - t.start - t.effect);
    } else if (value.empty()) {
        // An empty value follows the show-wide manual mode; any other value gives no barrier.
        action.barrier = options_.manual_show;
    }
    return action;
}

std::optional<std::string> TKvlSource::StartAction(int32_t index) const {
    const TIniSection* section = SlideSection(index);
    // Both the Pers_RunApp flag and a non-empty RunAppFN are needed.
    if (!section || !section->ReadFlag("Pers_RunApp", false)) return std::nullopt;
    std::string command = section->ReadText("RunAppFN");
    if (command.empty()) return std::nullopt;
    return command;
}

TTransitionChoice TKvlSource::ChooseTransition(int32_t index) {
    const int32_t count = SlideCount();
    KV_ASSERT(count > 0, "No Slides in Presentation", kSource);
    TTransitionChoice choice;
    // Without a catalog, or for a negative index, the choice stays a cut.
    if (!catalog_ || index < 0) return choice;
    const int32_t slide = index % count;
    TSlideTransitionPlan plan = catalog_->SlideTransition(slide);
    double duration = TransitionDuration(plan);
    TRef<TKvlTransition> effect;
    switch (plan.kind) {
        case TSlideTransitionKind::kFromPool:
        case TSlideTransitionKind::kFromPoolOwnTime:
            effect = pool_->Draw();
            break;
        case TSlideTransitionKind::kOwn:
            effect = std::move(plan.effect);
            break;
        case TSlideTransitionKind::kNone:
            break;
    }
    // A transition longer than its slide is cut to the slide, as the timeline has it.
    duration = std::min(duration, timeline_.Timing(slide).effect);
    // A failed pool draw, kNone or a duration cut to 0 leaves the default cut.
    if (!effect || duration <= 0) return choice;
    if (effect->NeedsSeed()) {
        // A deterministic show derives the seed from the slide and the options' seed: slide 3 with
        // seed 5 gets 3 ^ 5 = 6 on each run. Otherwise the pool supplies one.
        const int32_t seed =
            options_.deterministic_effects ? (slide ^ options_.effects_seed) : pool_->RandomSeed();
        effect = effect->WithSeed(seed);
    }
    choice.smoothness = effect->Smoothing();
    choice.duration = duration;
    choice.effect = std::move(effect);
    return choice;
}

}  // namespace kv
