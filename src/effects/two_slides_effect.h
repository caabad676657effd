#pragma once
// TTwoSlidesEffect, the swap: both slides go through the filter and trade places like
// cards. The outgoing slide moves aside to the opposite of the named side, recedes and
// comes back behind, the incoming one comes out from behind on the named side; at half
// time they stand side by side, each turned with its face towards the middle of the frame.
// The drawer draws the incoming slide first before half time and last from then on.

#include <cstdint>

#include "effects/flat_filters.h"
#include "effects/space_filter.h"

namespace kv {

class TTwoSlidesEffect : public TSpaceFilter {
public:
    // angle: degrees a slide turns at most; distance: how far it moves aside, in half
    // slide sizes; depth: how far it recedes, in quarters of the slide's height.
    TTwoSlidesEffect(TSlideFrom from, double angle, double distance, double depth);
    TDrawOrder Order() const override { return TDrawOrder::kTwoSlides; }
    // The incoming slide.
    void Render(TEffController& c) override;
    // The outgoing slide.
    void RenderOld(TEffController& c) override;

    // A slide's place at phase u (e for the outgoing slide, e - 1 for the incoming, e the
    // eased progress): moved along the direction's axis by shift, back by recede, turned
    // about its own middle line by turn (radians; positive brings its right, or bottom,
    // edge nearer).
    struct TPlacement {
        double shift = 0, recede = 0, turn = 0;
    };
    TPlacement Placement(double u) const;
    // The phases of the two slides now.
    double IncomingPhase() const { return Ease(Progress()) - 1; }
    double OutgoingPhase() const { return Ease(Progress()); }
    TSlideFrom From() const { return from_; }

private:
    void Emit(TEffController& c, double u) const;

    TSlideFrom from_;
    double angle_, distance_, depth_;
};

}  // namespace kv
