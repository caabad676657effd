/*
 * Wraps a content slide as a transition filter: Slide() sets its clock from progress on each call,
 * and SetBuffers passes the two pictures to the callback, with nulls on finish and dispose.
 */
#include "effects/slide_effect_filter.h"

#include <algorithm>
#include <cmath>

namespace kv {

// NaN, infinite or negative durations become 0, so Slide() then holds the content at time 0.
TSlideEffFilter::TSlideEffFilter(TRef<TKvlSlide> slide, double slide_duration, TBehind behind, bool transparent,
                                 std::function<void(TImage*, TImage*)> set_buffers)
    : slide_(std::move(slide)),
      slide_duration_(std::isfinite(slide_duration) ? std::max(slide_duration, 0.0) : 0.0),
      behind_(behind),
      set_buffers_(std::move(set_buffers)) {
    // With a slide behind, or asked to, the content shows without its own background.
    slide_->SetBackgroundShown(!transparent && behind_ == TBehind::kBlack);
}

void TSlideEffFilter::SetBuffers(TImage* outgoing, TImage* incoming) {
    if (set_buffers_) set_buffers_(outgoing, incoming);
}

TKvlSlide& TSlideEffFilter::Slide() {
    slide_->SetTime(true, Progress() * slide_duration_);
    return *slide_;
}

void TSlideEffFilter::Dispose() {
    SetBuffers(nullptr, nullptr);
    set_buffers_ = nullptr;
    slide_.reset();
    TDrawFilter::Dispose();
}

}  // namespace kv
