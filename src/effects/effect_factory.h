#pragma once
// The effect factory: the draw filter of an effect instance for a viewport. The first
// allowed option of the instance decides the variant (actions first, then directions, in
// the order of the description's option strings).
//
// Custom (slide-based) effects are built by a builder that the engine installs (it owns the
// slide production they need); without one they cross-fade.

#include <functional>

#include "config/ini.h"
#include "effects/draw_filter.h"
#include "effects/kvl_effect.h"
#include "foundation/ref_ptr.h"

namespace kv {

// Makes the draw filter of a custom effect (null: a cross-fade instead).
using TSlideBasedBuilder = std::function<TRef<TDrawFilter>(const TKvlEffect& effect)>;
// Installs the builder (an empty one removes it). Any thread; filters made afterwards use it.
void SetSlideBasedBuilder(TSlideBasedBuilder builder);

// The filter of effect, initialised with the viewport (target pixels; the centred-size one
// when that mode is on), the soft-edge width viewport width x smoothing and the duration.
// Unreadable numbers count as 0.
TRef<TDrawFilter> CreateDrawFilter(const TRect& viewport, const TKvlEffect& effect, double duration,
                                   double smoothing);

}  // namespace kv
