#pragma once
// The sweeping wipes: a hand turning about a pivot uncovers the slide. The clock's hand
// turns once about the centre of the rectangle from twelve o'clock; the broom's edge turns
// about a pivot on or beyond a side or corner of the rectangle, like a wiper.
//
// Angles are measured at the pivot, 0 pointing up and growing clockwise on the screen: a
// point at distance d lies at (pivot x + d sin t, pivot y - d cos t). At hand angle a the
// rim at angle t has the value 0 when t <= a, 255 when t >= a + s (s the soft edge's angle)
// and the sweep ramp in between; each vertex is drawn with opacity 255 - value.

#include <vector>

#include "effects/draw_filter.h"

namespace kv {

class TSweepFilter : public TDrawFilter {
public:
    void Render(TEffController& c) override;
    // The hand's angle and the soft edge's angle at the current time.
    virtual double HandAngle() const = 0;
    double SoftAngle() const { return soft_; }
    double PivotX() const { return pivot_x_; }
    double PivotY() const { return pivot_y_; }
    bool Mirrored() const { return mirror_; }
    // The value of the rim at angle t for the current hand.
    double ValueAt(double t) const;

protected:
    explicit TSweepFilter(bool reverse, bool mirror) : TDrawFilter(reverse), mirror_(mirror) {}
    // Set by Init of the descendants.
    void SetSweep(double pivot_x, double pivot_y, double rim, double soft, double from, double to);

private:
    double pivot_x_ = 0, pivot_y_ = 0, rim_ = 0, soft_ = 0;
    double from_ = 0, to_ = 0;  // the angles the rim is emitted over
    bool mirror_;
};

// The soft edge's angle of a hand whose soft band is feather pixels wide at distance d
// from its pivot: 2 arccot(2 d / feather); 0 for a hard edge.
double SoftEdgeAngle(double distance, double feather);

class TClockEffect : public TSweepFilter {
public:
    // mirror: the hand turns anticlockwise (every vertex mirrored across the rectangle).
    TClockEffect(double cx, double cy, bool mirror) : TSweepFilter(false, mirror), cx_(cx), cy_(cy) {}
    void Init(const TRect& rect, double feather, double duration) override;
    double HandAngle() const override;

private:
    double cx_, cy_;
};

// Codes 1 ... 8: up, right, down, left, up-right, down-right, down-left, up-left (where the
// pivot stands); 9 ... 16 the same sweeping back (the old slide through the filter).
class TBroomEffect : public TSweepFilter {
public:
    // offset: how far the pivot stands out beyond the rectangle (pixels).
    TBroomEffect(int code, double offset);
    void Init(const TRect& rect, double feather, double duration) override;
    double HandAngle() const override;
    int Code() const { return code_; }
    double StartAngle() const { return start_; }
    double EndAngle() const { return end_; }

private:
    int code_;
    double offset_;
    double start_ = 0, end_ = 0;
};

}  // namespace kv
