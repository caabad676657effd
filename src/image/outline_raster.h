#pragma once
// TRasterHelper: fills outlines into the alpha of a picture with the exact share of each
// pixel that the outline covers, under the non-zero winding rule (the signed area each edge
// leaves in the cells of a row, summed along the row: where windings add up beyond one the
// pixel is full). Curves are flattened by halving until a piece spans less than 2 pixels
// each way. Each Fill blends its coverage over what the picture holds already, so shapes
// filled in turn overlap like layers.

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
    // takes `alpha`; one covered k/256 (its share rounded to 256ths) takes (k * alpha) >> 8,
    // blended over the pixel.
    void Fill(uint8_t alpha = 255);

private:
    struct TEdge {
        double x0, y0, x1, y1;  // pixels, y0 < y1
        double dxdy;
        int dir;                // +1 downwards, -1 upwards
        int first, last;        // the pixel rows it crosses
    };
    void AddLine(double x0, double y0, double x1, double y1);
    void Quad(double x0, double y0, double cx, double cy, double x, double y, int depth);
    void Cubic(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x, double y, int depth);
    double ClampX(double x) const;
    double ClampY(double y) const;
    // The part of an edge inside one row, from x = xa to xb over a height d (signed with
    // the edge's direction), added to the row's cells.
    void AddToRow(double xa, double xb, double d);
    void AddInside(double xa, double xb, double d);
    void Touch(int first, int last) {
        touched_min_ = first < touched_min_ ? first : touched_min_;
        touched_max_ = last > touched_max_ ? last : touched_max_;
    }
    // The row's coverage blended into the picture; the cells zeroed.
    void EmitRow(int row, uint8_t alpha);

    TDirectBitmap& target_;
    int width_, height_;
    double cur_x_ = 0, cur_y_ = 0, start_x_ = 0, start_y_ = 0;
    bool open_ = false;
    std::vector<TEdge> edges_;
    std::vector<TEdge*> active_;
    // Per cell of the row being made (two beyond the right edge): the change of coverage
    // from the pixel before; zero between rows.
    std::vector<double> cells_;
    int touched_min_ = 0, touched_max_ = -1;  // the cells written in the row
};

}  // namespace kv
