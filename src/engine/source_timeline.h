/*
 * Presents the open show's TKvlSource as a TShowTimeline for the engine. Counts, duration, slide
 * lookup and start actions pass straight through to the source. Timing copies the source's slide
 * timing into a span, and EndAction turns a barrier into a pause or a loop.
 */
#pragma once
// TSourceTimeline: the open show's TKvlSource seen through the engine's TShowTimeline.

#include "engine/show_timeline.h"
#include "foundation/ref_ptr.h"
#include "model/kvl_source.h"

namespace kv {

class TSourceTimeline : public TShowTimeline {
public:
    explicit TSourceTimeline(TRef<TKvlSource> source) : source_(std::move(source)) {}

    TKvlSource& Source() const { return *source_; }

    int32_t SlideCount() const override { return source_->SlideCount(); }
    double Duration() const override { return source_->Duration(); }
    // Repetition is read from the source's own timeline, not from the source itself.
    bool Repeats() const override { return source_->Timeline().Repeats(); }
    TSlideSpan Timing(int32_t index) const override;
    int32_t SlideAt(double t) const override { return source_->SlideAt(t); }
    TSlideEndKind EndAction(int32_t index) const override;
    std::optional<std::string> StartAction(int32_t index) const override {
        return source_->StartAction(index);
    }

private:
    TRef<TKvlSource> source_;
};

}  // namespace kv
