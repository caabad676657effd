/*
 * Cuts a filter's convex polygons into cell-sized pieces and feeds them to lazily created tiles.
 * TMultiTile::AddPolygon finds the cells the polygon's picture box reaches and clips it first to
 * each column, then each row, with T2DSeparator. It fans each piece into triangles for
 * TEffController::Tile. Tile creates a cell's tile on first use and calls its Begin once until
 * EndTiles ends every begun tile. SetGrid ends the begun tiles before it drops them, so no pointer
 * in begun_ outlives its tile.
 */
#include "effects/eff_controller.h"

#include <algorithm>
#include <cmath>

namespace kv {

std::vector<TEffVertex> T2DSeparator::Clip(std::span<const TEffVertex> polygon, bool along_u, double lo,
                                           double hi) {
    auto coord = [along_u](const TEffVertex& p) { return along_u ? p.u : p.v; };
    // Interpolates every field, including the picture place and alpha, so a cut edge keeps its
    // texture and opacity gradient.
    auto mix = [](const TEffVertex& a, const TEffVertex& b, double t) {
        return TEffVertex{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.u + (b.u - a.u) * t,
                          a.v + (b.v - a.v) * t, a.alpha + (b.alpha - a.alpha) * t};
    };
    // One half-plane at a time: coord >= lo, then coord <= hi.
    auto half = [&](std::span<const TEffVertex> in, double edge, bool keep_above) {
        std::vector<TEffVertex> out;
        const size_t n = in.size();
        out.reserve(n + 2);
        for (size_t i = 0; i < n; ++i) {
            const TEffVertex& a = in[i];
            const TEffVertex& b = in[(i + 1) % n];
            // The signed distance inside the half-plane; 0 counts as inside, so a corner exactly
            // on the edge is kept once and never split.
            const double da = keep_above ? coord(a) - edge : edge - coord(a);
            const double db = keep_above ? coord(b) - edge : edge - coord(b);
            if (da >= 0) out.push_back(a);
            // Adds the crossing point when the edge changes side. Example: lo = 100, a.u = 90 (da
            // = -10), b.u = 130 (db = 30) gives t = -10 / -40 = 0.25, so u lands at 100.
            if ((da >= 0) != (db >= 0)) out.push_back(mix(a, b, da / (da - db)));
        }
        return out;
    };
    std::vector<TEffVertex> first = half(polygon, lo, true);
    // Fewer than three corners means nothing of area is left, and the second cut is skipped.
    if (first.size() < 3) return {};
    std::vector<TEffVertex> second = half(first, hi, false);
    if (second.size() < 3) return {};
    return second;
}

// ---- TMultiTile

void TMultiTile::Begin() {
    triangles_.clear();
}

void TMultiTile::AddPolygon(const TEffVertex* points, int count) {
    if (count < 3) return;
    const std::vector<double>& cols = owner_.Columns();
    const std::vector<double>& rows = owner_.Rows();
    if (cols.size() < 2 || rows.size() < 2) return;
    // The bounding box in picture coordinates (u, v), since the grid cuts the picture and not the
    // frame.
    double u0 = points[0].u, u1 = u0, v0 = points[0].v, v1 = v0;
    for (int i = 1; i < count; ++i) {
        u0 = std::min(u0, points[i].u), u1 = std::max(u1, points[i].u);
        v0 = std::min(v0, points[i].v), v1 = std::max(v1, points[i].v);
    }
    // The cells the polygon's box reaches.
    auto first_cell = [](const std::vector<double>& edges, double lo) {
        auto it = std::upper_bound(edges.begin(), edges.end(), lo);
        // upper_bound finds the first edge above lo, so the cell before it holds lo. Example:
        // edges {0, 256, 512} and lo = 300 give cell 1. A lo left of the grid gives -1, which is
        // raised to 0.
        return std::max<ptrdiff_t>(0, (it - edges.begin()) - 1);
    };
    const ptrdiff_t nc = ptrdiff_t(cols.size()) - 1, nr = ptrdiff_t(rows.size()) - 1;
    const std::span<const TEffVertex> polygon(points, size_t(count));
    // Stops at the first cell that starts at or past the box's far side, so a box ending exactly
    // on an edge does not visit the next cell.
    for (ptrdiff_t c = first_cell(cols, u0); c < nc && cols[size_t(c)] < u1; ++c) {
        std::vector<TEffVertex> column = T2DSeparator::Clip(polygon, true, cols[size_t(c)], cols[size_t(c) + 1]);
        if (column.empty()) continue;
        for (ptrdiff_t r = first_cell(rows, v0); r < nr && rows[size_t(r)] < v1; ++r) {
            std::vector<TEffVertex> piece = T2DSeparator::Clip(column, false, rows[size_t(r)], rows[size_t(r) + 1]);
            if (piece.empty()) continue;
            // A convex piece as a fan about its first corner.
            triangles_.clear();
            for (size_t i = 1; i + 1 < piece.size(); ++i) {
                triangles_.push_back(piece[0]);
                triangles_.push_back(piece[i]);
                triangles_.push_back(piece[i + 1]);
            }
            owner_.Tile(int(c), int(r)).AddTriangles(triangles_.data(), int(triangles_.size()));
        }
    }
}

void TMultiTile::End() {
    owner_.EndTiles();
}

// ---- TEffController

TEffController::TEffController() : multi_(*this) {}

void TEffController::SetGrid(std::vector<double> columns, std::vector<double> rows) {
    EndTiles();
    columns_ = std::move(columns);
    rows_ = std::move(rows);
    tiles_.clear();
    // One tile slot per cell, all null until Tile fills them.
    if (columns_.size() >= 2 && rows_.size() >= 2) tiles_.resize((columns_.size() - 1) * (rows_.size() - 1));
}

void TEffController::SetGrid(const TRect& area, int32_t max_side) {
    if (area.IsEmpty()) {
        SetGrid(std::vector<double>{}, std::vector<double>{});
        return;
    }
    // A side below 1 would never advance the loop.
    max_side = std::max(max_side, 1);
    auto edges = [max_side](int32_t lo, int32_t hi) {
        std::vector<double> e;
        // Example: left 0, right 600, max_side 256 give edges 0, 256, 512, 600. The 64-bit x keeps
        // lo + max_side from overflowing near the int32 limit.
        for (int64_t x = lo; x < hi; x += max_side) e.push_back(double(x));
        e.push_back(double(hi));
        return e;
    };
    SetGrid(edges(area.left, area.right), edges(area.top, area.bottom));
}

TEffRect TEffController::Extent() const {
    if (columns_.size() < 2 || rows_.size() < 2) return {};
    return {columns_.front(), rows_.front(), columns_.back(), rows_.back()};
}

TEffRect TEffController::Cell(int column, int row) const {
    return {columns_[size_t(column)], rows_[size_t(row)], columns_[size_t(column) + 1], rows_[size_t(row) + 1]};
}

TEffTile& TEffController::Tile(int column, int row) {
    // Row-major; column and row must lie within the grid, because nothing here checks them.
    const size_t i = size_t(row) * (columns_.size() - 1) + size_t(column);
    std::unique_ptr<TEffTile>& t = tiles_[i];
    if (!t) {
        t = CreateTile(Cell(column, row), column, row);
    }
    if (std::find(begun_.begin(), begun_.end(), t.get()) == begun_.end()) {
        begun_.push_back(t.get());
        t->Begin();
    }
    return *t;
}

int TEffController::TileCount() const {
    return int(std::count_if(tiles_.begin(), tiles_.end(), [](const auto& t) { return bool(t); }));
}

void TEffController::EndTiles() {
    std::vector<TEffTile*> begun;
    // Swapping first leaves begun_ empty while the End calls run, so a tile begun during them is
    // tracked for the next call instead of altering the loop's vector.
    begun.swap(begun_);
    for (TEffTile* t : begun) t->End();
}

}  // namespace kv
