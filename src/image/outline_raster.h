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
    // The part of an edge inside one row (slot: the row in the band being filled), from
    // x = xa to xb over a height d (signed with the edge's direction), added to the row's
    // cells.
    void AddToRow(int slot, double xa, double xb, double d);
    void AddInside(int slot, double* cells, double xa, double xb, double d);
    // Cells first ... last of a row written.
    void Mark(int slot, int first, int last);
    // The row's coverage blended into the picture, pixels origin_ ... right - 1, from the
    // cells written; those cells zeroed.
    void EmitRow(int row, int slot, int right, uint8_t alpha);

    TDirectBitmap& target_;
    int width_, height_;
    double cur_x_ = 0, cur_y_ = 0, start_x_ = 0, start_y_ = 0;
    bool open_ = false;
    std::vector<TEdge> edges_;
    // Per row of the band being filled, a cell per pixel from origin_ (stride_ in all): the
    // change of coverage from the pixel before; zero outside a fill.
    std::vector<double> cells_;
    int origin_ = 0, right_ = 0;
    size_t stride_ = 0;
    // The cells each row wrote, as spans listed from heads_ (one a row of the band).
    struct TSpan {
        int first, last, next;
    };
    std::vector<TSpan> spans_, order_;
    std::vector<int> heads_;  // -1: nothing written; kWholeRow: too many spans to list
    static constexpr int kWholeRow = -2;
};

}  // namespace kv
