#pragma once
// TSlideEffFilter: a slide-based (custom) transition. Its content is a slide of its own
// whose pictures may stand for the two slides of the change: the drawer renders both
// slides into pictures, hands them to the filter (SetBuffers), clears the frame black, may
// draw one of the two slides behind, and draws the content slide set to its own time
// 0 ... its duration over the change.
//
// Made by the builder the engine installs (effects/effect_factory.h); drawing thread.

#include <functional>

#include "effects/draw_filter.h"
#include "foundation/ref_ptr.h"
#include "image/image.h"
#include "model/kvl_slide.h"

namespace kv {

class TSlideEffFilter : public TDrawFilter {
public:
    // What lies behind the content slide.
    enum class TBehind { kBlack = 0, kOutgoing = 1, kIncoming = 2 };
    // set_buffers gives the content slide's pictures the outgoing and incoming slide (null,
    // null when the frame is done).
    TSlideEffFilter(TRef<TKvlSlide> slide, double slide_duration, TBehind behind, bool transparent,
                    std::function<void(TImage*, TImage*)> set_buffers);

    TDrawOrder Order() const override { return TDrawOrder::kSlideBased; }
    // Nothing is cut into tiles: the content slide draws itself.
    void Render(TEffController&) override {}
    void Finish() override { SetBuffers(nullptr, nullptr); }

    void SetBuffers(TImage* outgoing, TImage* incoming);
    // The content slide set to the time of the change's progress.
    TKvlSlide& Slide();
    TBehind Behind() const { return behind_; }
    double SlideDuration() const { return slide_duration_; }

protected:
    void Dispose() override;

private:
    TRef<TKvlSlide> slide_;
    double slide_duration_;
    TBehind behind_;
    std::function<void(TImage*, TImage*)> set_buffers_;
};

}  // namespace kv
