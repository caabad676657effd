#pragma once
// The shape wipes: the slide shows within a growing distance r = p x R of a centre, measured
// in the shape's own metric (circle: straight-line distance; rhombus: |dx| + |dy|; square:
// the larger of |dx| and |dy|; bands: the distance across them). R is the distance of the
// farthest corner of the rectangle in that metric plus the soft edge, so at p = 1 the slide
// covers all of it. The soft edge is emitted as strips over the 15-point ramp; reversed,
// the region shrinks (r = R - p x R).

#include <vector>

#include "effects/draw_filter.h"

namespace kv {

class TCommonFilter : public TDrawFilter {
public:
    // Centre as fractions of the rectangle.
    TCommonFilter(double cx, double cy, bool reverse) : TDrawFilter(reverse), cx_(cx), cy_(cy) {}
    void Init(const TRect& rect, double feather, double duration) override;
    void Render(TEffController& c) override;
    double Reach() const { return reach_; }
    double CentreX() const { return centre_x_; }
    double CentreY() const { return centre_y_; }
    // The distance of a point from the centre in the shape's metric.
    virtual double Metric(double dx, double dy) const = 0;

protected:
    // The region between two distances from the centre, opacity alpha_in at the inner one
    // and alpha_out at the outer.
    virtual void EmitStrip(TEffController& c, double inner, double outer, double alpha_in, double alpha_out) = 0;
    // The farthest corner in the metric, plus the soft edge.
    double ComputeReach() const;
    // Before a frame's strips: the largest distance they reach.
    virtual void PrepareFrame(double) {}

private:
    double cx_, cy_;
    double centre_x_ = 0, centre_y_ = 0;
    double reach_ = 0;
};

// Shapes whose outline at distance r is a fixed polygon scaled by r about the centre.
class TOutlineFilter : public TCommonFilter {
public:
    TOutlineFilter(double cx, double cy, bool reverse, std::vector<TPointF> outline)
        : TCommonFilter(cx, cy, reverse), outline_(std::move(outline)) {}

protected:
    void EmitStrip(TEffController& c, double inner, double outer, double alpha_in, double alpha_out) override;
    void SetOutline(std::vector<TPointF> outline) { outline_ = std::move(outline); }
    size_t OutlineSize() const { return outline_.size(); }

private:
    std::vector<TPointF> outline_;  // at distance 1, in order around the centre
};

// The circle as a regular polygon whose edges touch it from outside. Its corners stray
// from the circle by at most a share of a pixel, which buys as few corners as that allows
// at the frame's largest radius (the whole frame shares one polygon, so that strips meet):
// every triangle costs a rasteriser much more than its area. The share is the soft edge's
// width / 1020 (then the opacity strays by half a level at most), between 0.05 and 0.25
// pixels; never more than kSegments corners.
class TCircleFilter : public TOutlineFilter {
public:
    static constexpr int kSegments = 256;
    TCircleFilter(double cx, double cy, bool reverse);
    double Metric(double dx, double dy) const override;
    // The corners for a radius and a soft edge's width (pixels): a multiple of 8, 16 at least.
    static int SegmentsFor(double radius, double feather);

protected:
    void PrepareFrame(double outermost) override;
};

class TRhombFilter : public TOutlineFilter {
public:
    TRhombFilter(double cx, double cy, bool reverse);
    double Metric(double dx, double dy) const override;
};

class TSquareFilter : public TOutlineFilter {
public:
    TSquareFilter(double cx, double cy, bool reverse);
    double Metric(double dx, double dy) const override;
};

// Bands on both sides of a line through the centre: the metric is the distance across.
class TBandFilter : public TCommonFilter {
public:
    // (nx, ny): the unit normal of the line.
    TBandFilter(double cx, double cy, bool reverse, double nx, double ny)
        : TCommonFilter(cx, cy, reverse), nx_(nx), ny_(ny) {}
    double Metric(double dx, double dy) const override;

protected:
    void EmitStrip(TEffController& c, double inner, double outer, double alpha_in, double alpha_out) override;

private:
    double nx_, ny_;
};

// Horizontal bands about the centre's height (0 top edge, 0.5 middle, 1 bottom edge).
class THLines : public TBandFilter {
public:
    THLines(double cx, double cy, bool reverse = false) : TBandFilter(cx, cy, reverse, 0, 1) {}
};

// Vertical bands about the centre's x.
class TVLines : public TBandFilter {
public:
    TVLines(double cx, double cy, bool reverse = false) : TBandFilter(cx, cy, reverse, 1, 0) {}
};

// 45-degree bands. Kind 8 (gates): bands about the middle that grow towards two opposite
// corners (corners 1 top-left and 2 bottom-right, or 3 top-right and 4 bottom-left), corners
// 1 and 3 closing (reversed), 2 and 4 opening. Kind 10 (page): bands from the corner itself
// across the rectangle.
class TDiagLines : public TBandFilter {
public:
    TDiagLines(int kind, int corner);
    int Kind() const { return kind_; }
    int Corner() const { return corner_; }

private:
    int kind_, corner_;
};

}  // namespace kv
