#pragma once
// TRasterHelper: fills outlines into an alpha channel with the share of each pixel that the
// outline covers, under the non-zero winding rule (the signed area each edge leaves in the
// cells of a row, summed along the row: where windings add up beyond one the pixel is full).
// Points are taken in 1/256 pixel and the areas summed in whole numbers, so the cells of a
// closed outline come back to exactly zero after its last edge. Curves are cut into as few
// lines as keep every point within 1/16 pixel of the curve. Each Fill blends its coverage
// over what the channel holds already, so shapes filled in turn overlap like layers.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/bitmap.h"

namespace kv {

class TRasterHelper {
public:
    // Into the alpha of a picture whose pixels are 32-bit with alpha in the fourth byte
    // (A8R8G8B8).
    explicit TRasterHelper(TDirectBitmap& target);
    // Into a plane of 8-bit alphas, `row_bytes` apart; sides beyond the largest picture are
    // cut to it.
    TRasterHelper(uint8_t* alpha, int width, int height, size_t row_bytes);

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
        int32_t x0, y0, x1, y1;  // 1/256 pixel, y0 < y1
        int32_t dir;             // +1 downwards, -1 upwards
        int32_t first, last;     // the pixel rows it crosses
        double dxdy;
    };
    void AddLine(double x0, double y0, double x1, double y1);
    double ClampX(double x) const;
    double ClampY(double y) const;
    // The part of an edge inside one row (slot: the row in the band being filled), spanning
    // x = lo to hi (1/256 pixel) over a height h (1/256 pixel, signed with the edge's
    // direction), added to the row's cells.
    void AddPiece(int slot, int32_t lo, int32_t hi, int32_t h);
    void Mark(int slot, int first, int last);
    // The row's coverage blended into the channel, pixels origin_ ... right_ - 1, from the
    // cells written; those cells zeroed.
    template <int Step>
    void EmitRow(uint8_t* pixels, int slot, uint8_t alpha);

    uint8_t* base_;        // the alpha of pixel (0, 0)
    size_t row_bytes_;
    int step_;             // bytes from one pixel's alpha to the next
    int width_, height_;
    double cur_x_ = 0, cur_y_ = 0, start_x_ = 0, start_y_ = 0;
    bool open_ = false;
    std::vector<TEdge> edges_;
    // Per row of the band being filled, a cell per pixel from origin_ (stride_ in all): the
    // change of coverage from the pixel before, in 1/2^17 of a pixel; zero outside a fill.
    // The sums wrap as unsigned numbers: only windings deeper than 16383 (no real outline
    // stacks that many edges) come out wrong, never undefined.
    std::vector<uint32_t> cells_;
    // Per row of the band, the first and last cells written, and a bit for each cell
    // written (words_ words a row): the row is summed from one written cell to the next,
    // the pixels between them taking the same coverage.
    std::vector<int32_t> lo_, hi_;
    std::vector<uint64_t> written_;
    size_t words_ = 0;
    int origin_ = 0, right_ = 0;
    size_t stride_ = 0;
};

}  // namespace kv
