#pragma once
// What the show source needs of the transition effects, without depending on them.
//
// The effects subsystem sits above the model, yet the show source decides which transition
// each slide gets (the slide's own choice, or the next one from the show's pool). So the
// model declares the two small interfaces below and the effects subsystem implements them:
// TKvlTransition is an effect instance (its kinds and parameters are the effects' business),
// TTransitionCatalog answers for the show's effect descriptions. How an instance draws is its
// filter (model/transition_filter.h), which the effects make and the drawer runs.
// effects/show_source.h makes
// a show source with the catalog of its project.
//
// Both are immutable once made, so the loader and the engine may use them on any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ref_ptr.h"
#include "model/transition_filter.h"

namespace kv {

// One transition effect instance, with every variant its description allows.
class TKvlTransition : public TRefObject {
public:
    // Allowed combinations of the effect's options (directions, actions); at least 1.
    virtual int32_t VariantCount() const = 0;
    // A copy in which only variant v (0 <= v < VariantCount()) stays allowed.
    virtual TRef<TKvlTransition> WithVariant(int32_t v) const = 0;
    // Whether the effect draws a random pattern and so needs a seed.
    virtual bool NeedsSeed() const = 0;
    // A copy with that seed (for effects that need one).
    virtual TRef<TKvlTransition> WithSeed(int32_t seed) const = 0;
    // The smoothing of the effect's edges.
    virtual double Smoothing() const = 0;
    // A short name of the kind ("dissolve", "hourhand", ...), for logs and tools.
    virtual std::string KindName() const = 0;
    // The filter that draws this instance (model/transition_filter.h); by default the cut.
    virtual TRef<TTransitionFilter> MakeFilter() const { return MakeRef<TCutFilter>(); }
};

// How a slide's description says its incoming transition is chosen.
enum class TSlideTransitionKind : int32_t {
    kFromPool,         // "default": next from the pool, with the show's default duration
    kFromPoolOwnTime,  // "defowntime": next from the pool, with the slide's own duration
    kNone,             // "quick", or nothing: a cut
    kOwn,              // a named kind built from the slide's own description
};

struct TSlideTransitionPlan {
    TSlideTransitionKind kind = TSlideTransitionKind::kNone;
    // The slide's own duration in ms (>= 0): for kOwn and kFromPoolOwnTime.
    double duration = 0;
    // kOwn: the effect, or null when the description allows no variant (then a cut).
    TRef<TKvlTransition> effect;
};

class TTransitionCatalog : public TRefObject {
public:
    // The description of slide index (0 <= index < slide count).
    virtual TSlideTransitionPlan SlideTransition(int32_t index) const = 0;
    // The show's default transition duration in ms (>= 0).
    virtual double DefaultDuration() const = 0;
    // The prototypes the show draws from for "default" slides, in the show's order.
    virtual std::vector<TRef<TKvlTransition>> PoolPrototypes() const = 0;
};

}  // namespace kv
