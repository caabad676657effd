#pragma once
// A reference for the flat transitions: a tile controller that paints what a draw filter
// emits into a grid of opacities on the processor (each pixel centre takes the opacity of
// the triangles that hold it, laid over each other), with no device in the way.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "effects/eff_controller.h"

namespace kvtest {

class CoverageRaster : public kv::TEffController {
public:
    // A width x height grid over target pixels (0, 0) ... (width, height), cut into tiles of
    // at most tile pixels a side.
    CoverageRaster(int width, int height, int tile = 1 << 20) : width_(width), height_(height) {
        SetGrid(kv::TRect{0, 0, width, height}, tile);
        Clear();
    }
    void Clear() {
        cover_.assign(size_t(width_) * size_t(height_), 0.0);
        tris_.clear();
        shifted = false;
    }
    // 0 ... 1 at a pixel.
    double At(int x, int y) const { return cover_[size_t(y) * size_t(width_) + size_t(x)]; }
    // The share of the grid covered, weighted by opacity.
    double Mean() const {
        double s = 0;
        for (double c : cover_) s += c;
        return s / double(cover_.size());
    }
    int width() const { return width_; }
    int height() const { return height_; }
    int triangles = 0;
    // Where the pieces were placed in the picture compared with where they land.
    bool shifted = false;

    // The texture place (u, v) a frame position shows, as the tiles were told, or false.
    bool SourceOf(double x, double y, double& u, double& v) const {
        for (const Tri& t : tris_)
            if (double w[3]; Inside(t, x, y, w)) {
                u = w[0] * t.p[0].u + w[1] * t.p[1].u + w[2] * t.p[2].u;
                v = w[0] * t.p[0].v + w[1] * t.p[1].v + w[2] * t.p[2].v;
                return true;
            }
        return false;
    }

protected:
    struct Tri {
        kv::TEffVertex p[3];
    };
    class Tile : public kv::TEffTile {
    public:
        Tile(CoverageRaster& owner, const kv::TEffRect& cell) : owner_(owner), cell_(cell) {}
        void AddTriangles(const kv::TEffVertex* v, int count) override {
            for (int i = 0; i + 2 < count; i += 3) {
                for (int k = 0; k < 3; ++k) {
                    // Pieces stay inside their cell (in the picture).
                    EXPECT_GE(v[i + k].u, cell_.left - 1e-6);
                    EXPECT_LE(v[i + k].u, cell_.right + 1e-6);
                    EXPECT_GE(v[i + k].v, cell_.top - 1e-6);
                    EXPECT_LE(v[i + k].v, cell_.bottom + 1e-6);
                }
                owner_.Paint(v + i);
            }
        }

    private:
        CoverageRaster& owner_;
        kv::TEffRect cell_;
    };
    std::unique_ptr<kv::TEffTile> CreateTile(const kv::TEffRect& cell, int, int) override {
        return std::make_unique<Tile>(*this, cell);
    }

private:
    static bool Inside(const Tri& t, double x, double y, double w[3]) {
        const kv::TEffVertex &a = t.p[0], &b = t.p[1], &c = t.p[2];
        const double d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
        if (std::fabs(d) < 1e-12) return false;
        w[0] = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
        w[1] = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
        w[2] = 1 - w[0] - w[1];
        return w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
    }
    void Paint(const kv::TEffVertex* v) {
        ++triangles;
        Tri t{{v[0], v[1], v[2]}};
        for (const kv::TEffVertex& p : t.p)
            if (std::fabs(p.x - p.u) > 1e-6 || std::fabs(p.y - p.v) > 1e-6) shifted = true;
        tris_.push_back(t);
        const double x0 = std::min({v[0].x, v[1].x, v[2].x}), x1 = std::max({v[0].x, v[1].x, v[2].x});
        const double y0 = std::min({v[0].y, v[1].y, v[2].y}), y1 = std::max({v[0].y, v[1].y, v[2].y});
        for (int y = std::max(0, int(std::floor(y0))); y < std::min(height_, int(std::ceil(y1)) + 1); ++y)
            for (int x = std::max(0, int(std::floor(x0))); x < std::min(width_, int(std::ceil(x1)) + 1); ++x) {
                double w[3];
                // Sampled a hair off the centre, so that a centre on an edge shared by two
                // triangles is painted by one of them only.
                if (!Inside(t, x + 0.5 + 1.3e-5, y + 0.5 + 0.7e-5, w)) continue;
                const double a = std::clamp((w[0] * v[0].alpha + w[1] * v[1].alpha + w[2] * v[2].alpha) / 255, 0.0, 1.0);
                double& c = cover_[size_t(y) * size_t(width_) + size_t(x)];
                c = a + c * (1 - a);
            }
    }

    int width_, height_;
    std::vector<double> cover_;
    std::vector<Tri> tris_;
};

}  // namespace kvtest
