#pragma once
// TRollEffect2, the page curl: a page rolls up on a cylinder from an edge or a corner and
// is carried off across the slide, uncovering the slide beneath; the unrolling variant
// brings a page in rolled up from the same side and lays it down. TRoller3 is the geometry
// of the roll across its axis.
//
// Directions: kind 14 rolls from an edge, kind 15 from a corner; code c (1 ... 4, plus 4
// for the unroll) names the way the rolled part lies from the roll line:
//   kind 14: 1, 7 -> right; 2, 8 -> down; 3, 5 -> left; 4, 6 -> up
//   kind 15: 1, 7 -> down-right; 2, 8 -> down-left; 3, 5 -> up-left; 4, 6 -> up-right
// The roll (codes 1 ... 4) draws the outgoing slide through the filter over the incoming
// one; the unroll draws the incoming slide through it over the outgoing one.

#include <cstdint>
#include <vector>

#include "effects/space_filter.h"

namespace kv {

// The roll across its axis: a point c pixels past the roll line (c <= 0: not rolled) goes
// round a cylinder of radius r that stands on the slide at the line, up to the largest
// angle (a half turn, or three quarters for a tube); beyond it the rest of the page lies
// flat, back up, over the slide (half turn) or is wound into the tube.
class TRoller3 {
public:
    // Cylinder strips: 8 px from a radius of 100 on, else max(3, r div 10); flat strips
    // 50 px.
    static constexpr double kFlatStrip = 50;
    TRoller3(int32_t radius, bool pipe);

    struct TRolled {
        double along = 0;  // distance past the line after rolling
        double depth = 0;  // towards the viewer: negative
        double angle = 0;  // on the cylinder, 0 ... the largest angle
    };
    TRolled Map(double c) const;
    int32_t Radius() const { return r_; }
    double LargestAngle() const { return largest_; }
    double CylinderStrip() const { return strip_; }
    bool Pipe() const { return pipe_; }
    // Where the page is cut into strips between c0 and c1 (both included, increasing).
    std::vector<double> Cuts(double c0, double c1) const;
    void Cuts(double c0, double c1, std::vector<double>& out) const;
    // Whether the page between c0 and c1 (c0 < c1) lies in one plane: not rolled, or past
    // the largest angle without a tube. Strips of one plane are drawn as one piece.
    bool Flat(double c0, double c1) const;
    // The part past this is wound into the tube: nothing of it is seen.
    double HiddenFrom() const;

private:
    int32_t r_;
    bool pipe_;
    double largest_;
    double strip_;
};

class TRollEffect2 : public TSpaceFilter {
public:
    struct TSetup {
        int32_t kind = 14;  // 14 edge, 15 corner
        int32_t code = 1;   // 1 ... 8
        bool pipe = true;
        int32_t radius = 2;  // pixels
        bool use_color = false;
        uint32_t color = 0;  // 0xRRGGBB, the back side with use_color
        bool use_volume = false;
        double volume = 0.125;
    };
    explicit TRollEffect2(const TSetup& setup);
    void Init(const TRect& rect, double feather, double duration) override;
    void Render(TEffController& c) override;

    // The unit vector from the roll line towards the rolled part.
    TVec3 Direction() const { return dir_; }
    // The roll line's place (along Direction, from the origin) at progress p.
    double LinePosition(double p) const;
    // Unrolling: the incoming page laid down.
    bool Unrolling() const { return setup_.code > 4; }
    const TSetup& Setup() const { return setup_; }
    // The geometry (after Init): radius limited to the rectangle's diagonal.
    const TRoller3& Roller() const { return roller_; }
    // Strips emitted by the last Render (for statistics).
    int32_t StripCount() const { return strips_; }
    // The part of the frame (whole pixels, inside the rectangle) that the page covers flat
    // and untouched at the current time: nothing beneath it shows there. A strip across the
    // whole rectangle, empty when the line has left no such strip.
    TRect CoveredRect() const override;
    // The grey of a point at angle a on the cylinder (255 without volume).
    int32_t Shade(double a) const;

private:
    TSetup setup_;
    TVec3 dir_;
    TRoller3 roller_;
    double start_ = 0, end_ = 0;  // line positions: nothing rolled, nothing left
    int32_t strips_ = 0;
    // Kept from frame to frame so that a frame allocates nothing once the first is drawn.
    struct TBand {
        double c0, c1, depth;
    };
    std::vector<double> cuts_;
    std::vector<TBand> bands_;
    std::vector<TEffSpaceVertex> corners_, tris_;
};

}  // namespace kv
