#pragma once
// TOverturnEffect, the flip: the outgoing slide turns away about an axis until it stands
// edge-on at half time, and the incoming slide turns in from there. The drawer puts one
// slide through the filter at a time: the outgoing one before half time, the incoming one
// from then on.
//
// Codes 1 ... 4 name the side as the slide transitions do (1 left, 2 right, 3 top,
// 4 bottom); 1 and 2 turn about a vertical axis, 3 and 4 about a horizontal one. Codes
// 5 ... 8 are the same four turning about the slide's centre line instead of an edge.

#include <cstdint>

#include "effects/space_filter.h"

namespace kv {

class TOverturnEffect : public TSpaceFilter {
public:
    // code 1 ... 8 (others are taken as the nearest of them); nonlinear: the turn eases in
    // and out; depth: how far the turned slide reaches into the picture, as a share of its
    // half size ("3dvolume").
    TOverturnEffect(int32_t code, bool nonlinear, double depth);
    TDrawOrder Order() const override { return TDrawOrder::kFlip; }
    void Render(TEffController& c) override;

    // The turned slide at the current time. Along the turning direction (x for a vertical
    // axis, y for a horizontal one) its near edge (left, or top) lies at low, the far edge
    // (right, or bottom) at high, and each edge at its own depth; across, the edges span
    // the rectangle.
    struct TPose {
        bool vertical = true;
        double low = 0, high = 0;
        double low_depth = 0, high_depth = 0;
        double angle = 0;  // signed turn, radians
        int32_t grey = 255;
        // Edge-on: nothing to draw.
        bool Line() const { return !(high - low > 1e-6); }
    };
    TPose Pose() const;
    // The turn q at progress p: pi p, or pi times the eased p.
    double Turn(double p) const;
    // The shading of a turn: round(|cos q| x 155 + 100).
    static int32_t Grey(double q);
    int32_t Code() const { return code_; }

private:
    int32_t code_;
    bool nonlinear_;
    double depth_;
};

}  // namespace kv
