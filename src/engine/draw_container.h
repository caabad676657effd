#pragma once
// TDrawContainer: a built slide as the engine draws it: the slide's object tree, its
// timing and cycle offset, and the transition that leads into it.

#include <memory>

#include "engine/slide_list.h"
#include "model/kvl_slide.h"
#include "model/kvl_source.h"
#include "model/transition_filter.h"

namespace kv {

class TDrawContainer : public TSlideContainer {
public:
    // host: what the slide's objects open pictures through; kept alive with the slide.
    TDrawContainer(int32_t index, const TSlideSpan& span, double cycle_offset, TRef<TKvlSlide> slide,
                   TTransitionChoice transition, std::shared_ptr<TKvlSlideHost> host);

    TKvlSlide* Slide() const { return slide_.get(); }
    const TTransitionChoice& Transition() const { return transition_; }
    // A transition with an effect leads into this slide.
    bool HasTransition() const override;

    // Engine thread: sets the slide to a show time (its objects count from the slide's start).
    void SetShowTime(double show_time);
    // Time since the transition into this slide began, at the last SetShowTime.
    double Elapsed() const { return elapsed_; }
    // The transition's filter (made from the effect when the container is built; null
    // without a transition), and where the change stands at the last SetShowTime.
    TTransitionFilter* Filter() const { return filter_.get(); }
    TTransitionFrame TransitionFrame() const { return {elapsed_, transition_.duration}; }

    // Engine thread: whether the slide's device resources were made.
    bool preloaded = false;

protected:
    void Dispose() override;

private:
    TRef<TKvlSlide> slide_;
    TTransitionChoice transition_;
    std::shared_ptr<TKvlSlideHost> host_;
    TRef<TTransitionFilter> filter_;
    double elapsed_ = 0;
};

}  // namespace kv
