/*
 * Caches the draw filter built for the effect and rebuilds it only when the viewport or duration
 * differs from the last call. The cut in Draw ignores the old item and the frame.
 */
#include "effects/kvl_filter.h"

#include "effects/effect_factory.h"

namespace kv {

TDrawFilter* TKvlFilter::FilterFor(const TRect& viewport, double duration) {
    if (!filter_ || !(viewport == viewport_) || duration != duration_) {
        filter_ = CreateDrawFilter(viewport, *effect_, duration, effect_->Smoothing());
        viewport_ = viewport;
        duration_ = duration;
    }
    return filter_.get();
}

void TKvlFilter::Draw(TDeviceDrawer& drawer, TDrawItem&, TDrawItem& new_item, const TTransitionFrame&) {
    drawer.Draw(new_item);
}

void TKvlFilter::Dispose() {
    filter_.reset();
    effect_.reset();
    TTransitionFilter::Dispose();
}

}  // namespace kv
