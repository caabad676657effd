#pragma once
// The flat transitions that move or fade whole cells: the cross-fade, the slide and the
// push, and the mosaic of cells that appear in a seeded random order.

#include <cstdint>
#include <vector>

#include "effects/draw_filter.h"

namespace kv {

// Cross-fade: the slide over the rectangle at opacity p x 255.
class TAlphaFilter : public TDrawFilter {
public:
    void Render(TEffController& c) override;
};

// Where a slide or push comes from.
enum class TSlideFrom : int32_t { kLeft = 1, kRight = 2, kTop = 3, kBottom = 4 };

// The new slide slides in over the old one, whole and opaque.
class TSlideFilter : public TDrawFilter {
public:
    explicit TSlideFilter(TSlideFrom from) : from_(from) {}
    void Render(TEffController& c) override;
    TSlideFrom From() const { return from_; }
    // How far the incoming slide has come in (pixels along its way).
    double Offset() const;

protected:
    // The picture of the rectangle drawn shifted by (dx, dy).
    void EmitShifted(TEffController& c, double dx, double dy) const;
    // The incoming slide's shift at the current time.
    void Shift(double& dx, double& dy) const;

private:
    TSlideFrom from_;
};

// As the slide, and the old slide is pushed out ahead of the new one.
class TPushFilter : public TSlideFilter {
public:
    using TSlideFilter::TSlideFilter;
    TDrawOrder Order() const override { return TDrawOrder::kPush; }
    void RenderOld(TEffController& c) override;
};

// The generator of the mosaic's order: the same numbers for a seed on every machine.
class TMosaicRandom {
public:
    explicit TMosaicRandom(uint32_t seed) : state_(seed) {}
    // 0 ... range - 1 (0 for a range of 0 or less).
    int32_t Next(int32_t range);

private:
    uint64_t state_;
};

// Mosaic: the rectangle in columns x rows cells; each cell appears at its own random
// threshold, spread over A = appearance x 100 (0: every cell together, a fade).
class TRandomFilter : public TDrawFilter {
public:
    // Cells a side at most: a frame emits one polygon a cell, and finer cells than these
    // are smaller than a pixel at usual sizes.
    static constexpr int32_t kMaxSide = 256;
    // appearance: 0 ... 99, or 1000 for the widest spread (the factory decides).
    TRandomFilter(int32_t columns, int32_t rows, int32_t seed, int32_t appearance);
    void Init(const TRect& rect, double feather, double duration) override;
    void Render(TEffController& c) override;
    int32_t Spread() const { return spread_; }
    // The threshold of each cell, row by row (after Init).
    const std::vector<int32_t>& Thresholds() const { return thresholds_; }
    // The opacity of a cell with threshold v at progress p (0: not drawn).
    static int32_t CellOpacity(int32_t v, int32_t spread, double p);

private:
    int32_t columns_, rows_, seed_, spread_;
    std::vector<int32_t> thresholds_;
};

}  // namespace kv
