#pragma once
// The tile controller of the flat transitions: a draw filter emits polygons with an opacity
// at every corner, and the controller cuts them along the edges of its grid of tiles and
// hands each piece to the tile of its cell. What a tile does with its pieces (draw them
// with a slide's picture as texture, record them in a test) is its own business; the
// render subsystem's tiles draw them through the device.
//
// Coordinates are target pixels. A vertex has a position (where it lands on the frame) and
// a place in the slide's picture (u, v, also target pixels): the grid cuts in the picture,
// so that a slide drawn shifted (slide, push) keeps the tiles of its picture.
//
// Thread: the drawing thread; one controller a drawer.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/geometry.h"

namespace kv {

// A rectangle of target pixels with fractions, right and bottom exclusive.
struct TEffRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    bool IsEmpty() const { return !(right > left) || !(bottom > top); }
};

struct TEffVertex {
    double x = 0, y = 0;  // on the frame
    double u = 0, v = 0;  // in the slide's picture
    double alpha = 255;   // opacity 0 ... 255
};

// A corner of a triangle placed in slide space (the 3D transitions): its position in target
// pixels with depth (pixels away from the viewer, the eye in front at minus the frame's
// height), its place in the slide's picture (u, v, target pixels) and a colour (ARGB) that
// multiplies the picture: a grey shades it, the alpha is its opacity.
struct TEffSpaceVertex {
    double x = 0, y = 0, z = 0;
    double u = 0, v = 0;
    uint32_t color = 0xFFFFFFFFu;
    // False: the colour alone, without the picture (the first corner of a triangle decides).
    bool textured = true;
};

// A vertex whose position is its place in the picture.
inline TEffVertex EffPoint(double x, double y, double alpha) {
    return {x, y, x, y, alpha};
}

// One cell of the grid.
class TEffTile {
public:
    virtual ~TEffTile() = default;
    virtual void Begin() {}
    // count vertices, three a triangle, all inside the tile's cell.
    virtual void AddTriangles(const TEffVertex* vertices, int count) = 0;
    // count vertices, three a triangle, placed in slide space; their places in the picture
    // lie inside the tile's cell. The device projects them through its camera.
    virtual void AddSpaceTriangles(const TEffSpaceVertex*, int) {}
    virtual void End() {}
};

// Cuts convex polygons along the column and row edges of a grid (Sutherland-Hodgman on
// each edge in turn); each piece is a convex polygon inside one cell.
class T2DSeparator {
public:
    // The part of a convex polygon where u (along_u) or v lies between lo and hi.
    static std::vector<TEffVertex> Clip(std::span<const TEffVertex> polygon, bool along_u, double lo, double hi);
};

class TEffController;

// The whole grid seen as one tile: polygons in, pieces out to the cells' tiles.
class TMultiTile {
public:
    explicit TMultiTile(TEffController& owner) : owner_(owner) {}
    void Begin();
    // A convex polygon (count >= 3 corners, in order); parts outside the grid are dropped.
    void AddPolygon(const TEffVertex* points, int count);
    void End();

private:
    TEffController& owner_;
    std::vector<TEffVertex> triangles_;
};

class TEffController {
public:
    TEffController();
    virtual ~TEffController() = default;
    TEffController(const TEffController&) = delete;
    TEffController& operator=(const TEffController&) = delete;

    // The grid: column edges (n + 1, increasing) and row edges (m + 1); tiles made anew.
    void SetGrid(std::vector<double> columns, std::vector<double> rows);
    // A grid over area of cells at most max_side pixels on a side (one cell when it fits).
    void SetGrid(const TRect& area, int32_t max_side);
    const std::vector<double>& Columns() const { return columns_; }
    const std::vector<double>& Rows() const { return rows_; }
    // The grid's extent (empty when it has no cell).
    TEffRect Extent() const;
    int ColumnCount() const { return columns_.size() < 2 ? 0 : int(columns_.size()) - 1; }
    int RowCount() const { return rows_.size() < 2 ? 0 : int(rows_.size()) - 1; }
    // The rectangle of a cell (in the picture).
    TEffRect Cell(int column, int row) const;

    // What filters emit into.
    TMultiTile& Multi() { return multi_; }
    void AddPolygon(const TEffVertex* points, int count) { multi_.AddPolygon(points, count); }
    void AddPolygon(std::span<const TEffVertex> points) { multi_.AddPolygon(points.data(), int(points.size())); }

    // The tile of a cell, made on first use.
    TEffTile& Tile(int column, int row);
    // Tiles made so far (for tests and statistics).
    int TileCount() const;
    // Ends every tile begun since the last call (pieces are drawn by then).
    void EndTiles();

protected:
    // Makes the tile of a cell (the controller's own operation for its kind of tile).
    virtual std::unique_ptr<TEffTile> CreateTile(const TEffRect& cell, int column, int row) = 0;

private:
    std::vector<double> columns_, rows_;
    std::vector<std::unique_ptr<TEffTile>> tiles_;  // row-major, null until used
    std::vector<TEffTile*> begun_;
    TMultiTile multi_;
};

}  // namespace kv
