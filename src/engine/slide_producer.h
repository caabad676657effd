#pragma once
// TSlideProducer: turns a slide index of the open show into a TDrawContainer (the slide's
// object tree, its timing, cycle offset and transition) and knows the slide geometry for
// the drawing surface. It also builds the custom dialogs and the content slides of
// slide-based transitions. Slides are built on the loader thread.

#include <memory>
#include <mutex>
#include <string>

#include "engine/draw_container.h"
#include "engine/index_range.h"
#include "model/show_slide_host.h"
#include "engine/slide_cache.h"
#include "engine/slide_geometry.h"
#include "engine/source_timeline.h"
#include "engine/timing.h"
#include "model/kvl_source.h"

namespace kv {

class TSlideProducer : public TContainerProducer {
public:
    TSlideProducer(TRef<TKvlSource> source, TRef<TTiming> timing);

    // The drawing surface and how slides fill it (scales in percent).
    void SetGeometry(int32_t width, int32_t height, int32_t fit, float scale_y = 100, float scale_x = 100);
    TSlideGeometry Geometry() const;
    TRect GetSlideRect() const { return Geometry().SlideRect(); }
    // Replaces the design size of [Main] (slide-based transition content).
    void SetDesignSize(int32_t width, int32_t height);

    TIndexRange IndexRangeAt(double t) override;
    // Never null for an index the show has: a slide that cannot be built is an empty one.
    TRef<TSlideContainer> MakeContainer(int32_t index) override;
    int32_t SlideCount() const override;
    bool Repeats() const override { return timeline_.Repeats(); }
    // Slides are kept ahead while the decoded pictures hold at most half of the memory
    // the image cache allows them.
    bool RoomToKeepAhead() const override;
    // The slide of a slide number (0 .. count - 1) in a cycle; null when it has no section
    // or fails to build.
    TRef<TKvlSlide> MakeSlide(int32_t number, int32_t cycle);
    // The "help" dialog, or a dialog by name; null when the show has none.
    TRef<TKvlDialog> MakeDialog(const std::string& name);
    // The content slide of a slide-based transition, from its section (an INI section or the
    // object that defines the transition).
    TRef<TKvlSlide> MakeEffectSlide(TIniList& section);

    TKvlSource& Source() const { return *source_; }
    const TSourceTimeline& Timeline() const { return timeline_; }
    TShowSlideHost& Host() const { return *host_; }

private:
    // A slide with no objects: the background of [Main] (and of the first slide for the
    // blank before it).
    TRef<TKvlSlide> EmptySlide(int32_t index, const TSlideTiming& timing);
    void ScaleSlide(TKvlSlide& slide) const;

    TRef<TKvlSource> source_;
    TRef<TTiming> timing_;
    TSourceTimeline timeline_;
    std::shared_ptr<TShowSlideHost> host_;
    TIndexCursor cursor_;
    mutable std::mutex lock_;
    TGeometryInput input_;
    TSlideGeometry geometry_;
};

}  // namespace kv
