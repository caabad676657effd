#include "engine/draw_container.h"

namespace kv {

TDrawContainer::TDrawContainer(int32_t index, const TSlideSpan& span, double cycle_offset, TRef<TKvlSlide> slide,
                               TTransitionChoice transition, std::shared_ptr<TKvlSlideHost> host)
    : TSlideContainer(index, span, cycle_offset),
      slide_(std::move(slide)),
      transition_(std::move(transition)),
      host_(std::move(host)) {
    if (transition_.effect) filter_ = transition_.effect->MakeFilter();
}

bool TDrawContainer::HasTransition() const {
    return transition_.effect && transition_.duration > 0;
}

void TDrawContainer::SetShowTime(double show_time) {
    elapsed_ = show_time - Span().start;
    // The object tree counts from the slide's start.
    if (slide_) slide_->SetTime(true, elapsed_);
}

void TDrawContainer::Dispose() {
    // The slide goes before the host its objects point to.
    slide_.reset();
    transition_ = {};
    filter_.reset();
    host_.reset();
    TSlideContainer::Dispose();
}

}  // namespace kv
