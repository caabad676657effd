#pragma once
// The table of transition kinds: one row a kind, {name, parse, variants, make_filter}, and
// the typed parameters each kind reads from its description. TKvlEffect (kvl_effect.h) is
// an instance of a row; its make_filter gives the transition filter that the drawer runs
// (effects/kvl_filter.h: the draw filter of effects/effect_factory.h).

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/ref_ptr.h"
#include "model/transition_filter.h"

namespace kv {

class TEffectProp;
class TKvlEffect;

enum class TEffectType : int32_t {
    kDissolve = 1,
    kHourHand = 2,
    kShapes = 3,
    kGates = 4,
    kPage = 5,
    kMosaic = 6,
    kPush = 7,
    kSlide = 8,
    kCurling = 9,
    kFlip = 10,
    kSwap = 11,
    kCustom = 12,
};

// The parameters of the kinds that have any (the others: std::monostate).
struct THourHandParams {
    double offset = 0;
};
struct TShapesParams {
    int32_t center_x = 50, center_y = 50;  // percent
};
struct TMosaicParams {
    int32_t cols = 1, rows = 1;  // 1 .. kMaxMosaicCells
    int32_t appearance = 0;
    int32_t seed = 0;  // set per use (TKvlTransition::WithSeed)
};
struct TCurlingParams {
    int32_t pipe = 1;
    int32_t color = 0;  // 0xRRGGBB
    double radius = 0;
    double volume = 0.125;
    bool use_color = false, use_volume = false;
};
struct TFlipParams {
    double volume = 0.5;
    bool spin_center = false, nonlinear_speed = false;
};
struct TSwapParams {
    double depth = 4, distance = 1, angle = 60;
};
using TEffectParams = std::variant<std::monostate, THourHandParams, TShapesParams, TMosaicParams,
                                   TCurlingParams, TFlipParams, TSwapParams>;

// What a row's parse makes of a description.
struct TEffectFields {
    double smoothing = 0.001;
    int32_t actions = 0;     // option flags: actions first,
    int32_t directions = 0;  // then directions, then the kind's own
    std::vector<bool> flags;
    TEffectParams params;
};

struct TTransitionKind {
    std::string_view name;
    TEffectType type;
    // Reads the kind's options and parameters from a description (defaults for what is
    // missing or unreadable; sizes limited).
    void (*parse)(const TEffectProp& prop, TEffectFields& fields);
    // Allowed combinations of the options; 0 when the description allows none.
    int32_t (*variants)(const TKvlEffect& effect);
    // The filter that draws an instance.
    TRef<TTransitionFilter> (*make_filter)(const TKvlEffect& effect);
};

// The built-in kinds (every kind but kCustom), in the order of their numbers.
std::span<const TTransitionKind> TransitionKinds();
// The row of a kind; null for kCustom, which has no description of its own.
const TTransitionKind* TransitionKindOf(TEffectType type);

}  // namespace kv
