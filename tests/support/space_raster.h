#pragma once
// A reference for the 3D transitions: a tile controller that keeps the slide-space
// triangles a draw filter emits and paints them on the processor as the device would,
// projected from the eye at (W/2, H/2, -H) onto the frame, the picture interpolated
// perspective-correctly, later triangles over earlier ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "effects/eff_controller.h"

namespace kvtest {

class SpaceRaster : public kv::TEffController {
public:
    struct Tri {
        kv::TEffSpaceVertex p[3];
    };
    // A grid over target pixels (0, 0) ... (width, height); the frame is width x height.
    SpaceRaster(int width, int height, int tile = 1 << 20) : width_(width), height_(height) {
        SetGrid(kv::TRect{0, 0, width, height}, tile);
    }
    std::vector<Tri> tris;
    // Flat (2D) pieces received, which a 3D filter never emits.
    int flat_pieces = 0;

    // Where the device puts a slide-space point on the frame.
    kv::TVec3 Project(double x, double y, double z) const {
        const double ex = width_ / 2.0, ey = height_ / 2.0, h = height_;
        const double t = h / (z + h);
        return {ex + (x - ex) * t, ey + (y - ey) * t, z};
    }

    // The place in the picture (u, v) and colour of the last triangle over a frame
    // position, or false.
    bool SourceOf(double x, double y, double& u, double& v, uint32_t& color, size_t from = 0,
                  size_t to = size_t(-1), bool* textured = nullptr) const {
        for (size_t i = std::min(to, tris.size()); i-- > from;) {
            const Tri& t = tris[i];
            kv::TVec3 s[3];
            for (int k = 0; k < 3; ++k) s[k] = Project(t.p[k].x, t.p[k].y, t.p[k].z);
            const double d = (s[1].y - s[2].y) * (s[0].x - s[2].x) + (s[2].x - s[1].x) * (s[0].y - s[2].y);
            if (std::fabs(d) < 1e-12) continue;
            double w[3];
            w[0] = ((s[1].y - s[2].y) * (x - s[2].x) + (s[2].x - s[1].x) * (y - s[2].y)) / d;
            w[1] = ((s[2].y - s[0].y) * (x - s[2].x) + (s[0].x - s[2].x) * (y - s[2].y)) / d;
            w[2] = 1 - w[0] - w[1];
            if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
            // Perspective-correct: attributes over the depth, then divided back.
            double sum = 0, su = 0, sv = 0, ch[4] = {};
            for (int k = 0; k < 3; ++k) {
                const double inv = w[k] * height_ / (t.p[k].z + height_);
                sum += inv, su += inv * t.p[k].u, sv += inv * t.p[k].v;
                for (int i = 0; i < 4; ++i) ch[i] += inv * double((t.p[k].color >> (8 * i)) & 255);
            }
            u = su / sum, v = sv / sum;
            // The corners' colours spread over the triangle as the device does.
            color = 0;
            for (int i = 0; i < 4; ++i)
                color |= uint32_t(std::clamp(std::lround(ch[i] / sum), 0L, 255L)) << (8 * i);
            if (textured) *textured = t.p[0].textured;
            return true;
        }
        return false;
    }

protected:
    class Tile : public kv::TEffTile {
    public:
        Tile(SpaceRaster& owner, const kv::TEffRect& cell) : owner_(owner), cell_(cell) {}
        void AddTriangles(const kv::TEffVertex*, int) override { ++owner_.flat_pieces; }
        void AddSpaceTriangles(const kv::TEffSpaceVertex* v, int count) override {
            EXPECT_EQ(count % 3, 0);
            for (int i = 0; i + 2 < count; i += 3) {
                for (int k = 0; k < 3; ++k) {
                    const kv::TEffSpaceVertex& p = v[i + k];
                    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
                    EXPECT_GE(p.u, cell_.left - 1e-6);
                    EXPECT_LE(p.u, cell_.right + 1e-6);
                    EXPECT_GE(p.v, cell_.top - 1e-6);
                    EXPECT_LE(p.v, cell_.bottom + 1e-6);
                }
                owner_.tris.push_back({{v[i], v[i + 1], v[i + 2]}});
            }
        }

    private:
        SpaceRaster& owner_;
        kv::TEffRect cell_;
    };
    std::unique_ptr<kv::TEffTile> CreateTile(const kv::TEffRect& cell, int, int) override {
        return std::make_unique<Tile>(*this, cell);
    }

private:
    int width_, height_;
};

}  // namespace kvtest
