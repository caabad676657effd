#pragma once
// TRasterHelper: fills outlines into the alpha of a picture with 16 x 16 sub-samples per
// pixel and the non-zero winding rule. Curves are flattened by halving until a piece spans
// less than 2 pixels each way. Each Fill blends its coverage over what the picture holds
// already, so shapes filled in turn overlap like layers.

#include <cstdint>
#include <vector>

#include "image/bitmap.h"

namespace kv {

class TRasterHelper {
public:
    // The target's pixels are 32-bit with alpha in the fourth byte (A8R8G8B8).
    explicit TRasterHelper(TDirectBitmap& target);

    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void QuadTo(double cx, double cy, double x, double y);
    void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void Close();
    void Rectangle(double left, double top, double right, double bottom);

    // Fills the path gathered since the last Fill and forgets it. A pixel fully covered
    // takes `alpha`; one covered k/256 takes (k * alpha) >> 8, blended over the pixel.
    void Fill(uint8_t alpha = 255);

private:
    struct TEdge {
        float x0, y0, x1, y1;  // in sub-samples, y0 < y1
        int dir;
    };
    void AddLine(double x0, double y0, double x1, double y1);
    void Quad(double x0, double y0, double cx, double cy, double x, double y, int depth);
    void Cubic(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x, double y, int depth);
    double ClampX(double x) const;
    double ClampY(double y) const;

    // An edge as the fill steps it: sub-lines first..last, x at the current one.
    struct TStep {
        int first, last;
        float x, slope;
        int dir;
    };

    TDirectBitmap& target_;
    int width_, height_;
    double cur_x_ = 0, cur_y_ = 0, start_x_ = 0, start_y_ = 0;
    bool open_ = false;
    std::vector<TEdge> edges_;
    bool overflow_ = false;
    std::vector<TStep> pending_, active_;
    std::vector<int> cover_, full_;  // per pixel of the row being made; zero between rows
};

}  // namespace kv
