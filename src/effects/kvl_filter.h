#pragma once
// TKvlFilter: the transition of a slide change as the container of the incoming slide
// keeps it: the effect instance, and the draw filter made for it on the change's first
// frame (effects/effect_factory.h), kept until the container goes.
//
// A drawer with an effect renderer runs the draw filter (T3DDrawer::DrawTransition);
// drawers without one get the cut through Draw.

#include <string>

#include "config/ini.h"
#include "effects/draw_filter.h"
#include "effects/kvl_effect.h"
#include "foundation/ref_ptr.h"
#include "model/transition_filter.h"

namespace kv {

class TKvlFilter : public TTransitionFilter {
public:
    explicit TKvlFilter(TRef<TKvlEffect> effect) : effect_(std::move(effect)) {}

    const TKvlEffect& Effect() const { return *effect_; }
    // The draw filter for this viewport and duration: made on the first call and kept; made
    // anew only when the viewport or the duration changes (a resized window).
    TDrawFilter* FilterFor(const TRect& viewport, double duration);
    // The draw filter made so far (null before the first frame).
    TDrawFilter* Current() const { return filter_.get(); }

    // A drawer without an effect renderer: the cut.
    void Draw(TDeviceDrawer& drawer, TDrawItem& old_item, TDrawItem& new_item,
              const TTransitionFrame& frame) override;
    std::string KindName() const override { return effect_->KindName(); }

protected:
    void Dispose() override;

private:
    TRef<TKvlEffect> effect_;
    TRef<TDrawFilter> filter_;
    TRect viewport_;
    double duration_ = -1;
};

}  // namespace kv
