#include "engine/source_timeline.h"

namespace kv {

TSlideSpan TSourceTimeline::Timing(int32_t index) const {
    const TSlideTiming t = source_->SlideTiming(index);
    return TSlideSpan{t.start, t.end, t.effect, t.next_effect, t.visible_end};
}

TSlideEndKind TSourceTimeline::EndAction(int32_t index) const {
    if (index < 0 || SlideCount() <= 0) return TSlideEndKind::kNone;
    const TEndAction action = source_->EndAction(index);
    if (!action.barrier) return TSlideEndKind::kNone;
    // A loop with nothing to repeat stands like a pause.
    return action.loop > 0 ? TSlideEndKind::kLoop : TSlideEndKind::kPause;
}

}  // namespace kv
