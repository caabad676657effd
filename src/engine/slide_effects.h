#pragma once
// The builder of slide-based transitions: a custom transition's defining object becomes a
// content slide (made by a producer of its own over the show, at the slides' geometry)
// wrapped in the draw filter of effects/slide_effect_filter.h. Installed with the effect
// factory while a show is open; without it custom transitions cross-fade.

#include "effects/draw_filter.h"
#include "effects/kvl_effect.h"
#include "engine/slide_producer.h"

namespace kv {

// The filter of a custom effect for the slides producer makes; null (a cross-fade) when the
// effect has no defining object.
TRef<TDrawFilter> BuildSlideEffect(TSlideProducer& producer, const TKvlEffect& effect);

// Installs the builder for the slides of producer (replacing one installed before).
void InstallSlideEffects(TRef<TSlideProducer> producer);
// Removes it when it is still the one installed for producer.
void RemoveSlideEffects(const TSlideProducer* producer);

}  // namespace kv
