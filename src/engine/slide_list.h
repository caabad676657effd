#pragma once
// TSlideContainer: one built slide as the loader hands it to the engine: its absolute index
// (past the slide count when the show repeats), its timing and cycle offset, and whether a
// transition leads into it. The draw container of the object tree derives from it and adds
// the slide and its transition filter.
//
// TSlideData: the payload of the slide-list request (101), sent by the loader and held by
// the engine until the next list: the containers in index order, at most three.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/show_timeline.h"
#include "foundation/ref_ptr.h"

namespace kv {

class TSlideContainer : public TRefObject {
public:
    TSlideContainer(int32_t index, const TSlideSpan& span, double cycle_offset)
        : index_(index), span_(span), cycle_offset_(cycle_offset) {}

    int32_t Index() const { return index_; }
    const TSlideSpan& Span() const { return span_; }
    // Completed show cycles times the show's duration: slide time = show time - this.
    double CycleOffset() const { return cycle_offset_; }
    // Whether a transition leads into this slide (the frame then also shows the slide
    // before it while the transition runs).
    virtual bool HasTransition() const { return span_.effect > 0; }

private:
    int32_t index_;
    TSlideSpan span_;
    double cycle_offset_;
};

class TSlideData : public TRefObject {
public:
    std::vector<TRef<TSlideContainer>> containers;

    std::vector<TSlideSpan> Spans() const;
    // The log line of a new list: each container's start and visible end in whole ms,
    // joined by "-", the containers separated by two spaces.
    std::string Describe() const;

protected:
    void Dispose() override;
};

}  // namespace kv
