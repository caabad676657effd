// The drawing operations of T3DScreen built on its triangle batcher.

#include <algorithm>
#include <cmath>

#include "render/screen.h"
#include "render/texture.h"
#include "render/vertex_buffer.h"

namespace kv {

namespace {

TVec3 Add(const TVec3& a, const TVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
TVec3 Sub(const TVec3& a, const TVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Dot(const TVec3& a, const TVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct TCornerSet {
    TVec3 pos[4];
    uint32_t color[4];
    double u[4], v[4];  // position in the quad: 0 at the origin, 1 at the far edges
};

// The point that lies one pixel outside both edges with outward unit normals a and b (zero
// for an edge without feather). Opposite normals (a quad collapsed onto a line, as at the
// middle of a flip) have no such point: the corner then gets no feather rather than a
// division by zero.
TVec3 CornerOffset(const TVec3& a, const TVec3& b) {
    bool has_a = Dot(a, a) > 0, has_b = Dot(b, b) > 0;
    if (!has_a) return b;
    if (!has_b) return a;
    TVec3 s = Add(a, b);
    double len2 = Dot(s, s);
    if (len2 < 1e-6) return {};
    return {s.x * 2 / len2, s.y * 2 / len2, 0};
}

// The colour at (u, v) of a quad whose corners (origin, +edge1, +edge2, +both) have these
// ARGB colours, channel by channel.
uint32_t BilinearColor(const uint32_t c[4], double u, double v) {
    if (c[0] == c[1] && c[0] == c[2] && c[0] == c[3]) return c[0];
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        auto ch = [&](int i) { return double((c[i] >> s) & 255); };
        double top = ch(0) + (ch(1) - ch(0)) * u, bottom = ch(2) + (ch(3) - ch(2)) * u;
        double value = top + (bottom - top) * v;
        out |= uint32_t(std::clamp(int(std::lround(value)), 0, 255)) << s;
    }
    return out;
}

}  // namespace

void T3DScreen::DrawTriangles(const TVec3& origin, const TVec3& edge1, const TVec3& edge2,
                              const uint32_t colors[4]) {
    DrawQuad(nullptr, 0, colors, nullptr, origin, edge1, edge2);
}

void T3DScreen::DrawQuad(TCustomTexture* const* textures, int count, const uint32_t colors[4],
                         const TRectF* src, const TVec3& origin, const TVec3& edge1, const TVec3& edge2) {
    if (!IsReady()) return;
    count = std::min(count, kMaxTextureStages);
    TVec3 corners[4] = {origin, Add(origin, edge1), Add(origin, edge2), Add(Add(origin, edge1), edge2)};
    TUniversalVertex v[4];
    for (int k = 0; k < 4; ++k) {
        TVec3 d = ToDevice(corners[k]);
        v[k].x = float(d.x), v[k].y = float(d.y), v[k].z = float(d.z);
        v[k].diffuse = colors[k];
        bool right = k == 1 || k == 3, bottom = k >= 2;
        for (int i = 0; i < count; ++i) {
            const TCustomTexture* t = textures[i];
            if (!t) continue;
            v[k].tex[i][0] = float((right ? src[i].right : src[i].left) * t->ScaleU());
            v[k].tex[i][1] = float((bottom ? src[i].bottom : src[i].top) * t->ScaleV());
        }
    }
    TVertexBuffer& b = Batcher();
    b.Begin(textures, count);
    b.AddTriangle(v[0], v[1], v[2]);
    b.AddTriangle(v[1], v[3], v[2]);
}

void T3DScreen::DrawTexturedQuad(TCustomTexture* texture, const TRectF& src, const TVec3& origin,
                                 const TVec3& edge1, const TVec3& edge2) {
    if (!texture || texture->opacity == 0) return;
    uint32_t c = uint32_t(texture->opacity) << 24 | 0xFFFFFFu;
    const uint32_t colors[4] = {c, c, c, c};
    DrawQuad(&texture, 1, colors, &src, origin, edge1, edge2);
}

void T3DScreen::DrawQuadAA(TCustomTexture* const* textures, int count, uint32_t edges, uint32_t color,
                           const TRectF* src, const TVec3& origin, const TVec3& edge1, const TVec3& edge2) {
    const uint32_t colors[4] = {color, color, color, color};
    DrawQuadAA(textures, count, edges, colors, src, origin, edge1, edge2);
}

void T3DScreen::DrawQuadAA(TCustomTexture* const* textures, int count, uint32_t edges,
                           const uint32_t colors[4], const TRectF* src, const TVec3& origin,
                           const TVec3& edge1, const TVec3& edge2) {
    if (!IsReady()) return;
    count = std::min(count, kMaxTextureStages);
    TVec3 q[4] = {origin, Add(origin, edge1), Add(origin, edge2), Add(Add(origin, edge1), edge2)};
    // The corners as seen on the screen, in target pixels.
    TVec3 s[4];
    for (int k = 0; k < 4; ++k) s[k] = ProjectToPlane(q[k]);
    TVec3 centre{(s[0].x + s[1].x + s[2].x + s[3].x) / 4, (s[0].y + s[1].y + s[2].y + s[3].y) / 4, 0};
    // Outward unit normal of an edge from corner i to corner j, zero when not flagged.
    auto normal = [&](uint32_t flag, int i, int j) -> TVec3 {
        if (!(edges & flag)) return {};
        TVec3 d = Sub(s[j], s[i]);
        double len = std::sqrt(d.x * d.x + d.y * d.y);
        if (len < 1e-9) return {};
        TVec3 n{d.y / len, -d.x / len, 0};
        TVec3 mid{(s[i].x + s[j].x) / 2 - centre.x, (s[i].y + s[j].y) / 2 - centre.y, 0};
        if (Dot(n, mid) < 0) n = {-n.x, -n.y, 0};
        return n;
    };
    TVec3 nl = normal(kEdgeLeft, 0, 2), nt = normal(kEdgeTop, 0, 1), nr = normal(kEdgeRight, 1, 3),
          nb = normal(kEdgeBottom, 2, 3);
    // The 4 x 4 grid in target pixels: the inner 2 x 2 are the corners.
    TVec3 g[4][4];
    const TVec3* row_n[4] = {&nt, nullptr, nullptr, &nb};
    const TVec3* col_n[4] = {&nl, nullptr, nullptr, &nr};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const TVec3& corner = s[(r >= 2 ? 2 : 0) + (c >= 2 ? 1 : 0)];
            TVec3 off;
            if (row_n[r] && col_n[c])
                off = CornerOffset(*col_n[c], *row_n[r]);
            else if (row_n[r])
                off = *row_n[r];
            else if (col_n[c])
                off = *col_n[c];
            g[r][c] = Add(corner, off);
        }
    // Back onto the quad's plane, and where each point lies in the quad (u along edge1, v
    // along edge2) for its texture coordinates.
    double e11 = Dot(edge1, edge1), e12 = Dot(edge1, edge2), e22 = Dot(edge2, edge2);
    double det = e11 * e22 - e12 * e12;
    TUniversalVertex v[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            bool inner = (r == 1 || r == 2) && (c == 1 || c == 2);
            TVec3 p = inner ? q[(r == 2 ? 2 : 0) + (c == 2 ? 1 : 0)]
                            : UnprojectFromPlane(g[r][c], q[0], q[1], q[2]);
            double u = c >= 2 ? 1 : 0, w = r >= 2 ? 1 : 0;
            if (!inner && std::fabs(det) > 1e-12) {
                TVec3 d = Sub(p, origin);
                double a = Dot(d, edge1), b = Dot(d, edge2);
                u = (a * e22 - b * e12) / det;
                w = (b * e11 - a * e12) / det;
            }
            TVec3 dev = ToDevice(p);
            TUniversalVertex& x = v[r][c];
            x.x = float(dev.x), x.y = float(dev.y), x.z = float(dev.z);
            // The corner colours spread over the quad; the feather keeps the colour of the
            // nearest edge point with alpha 0.
            x.diffuse = BilinearColor(colors, std::clamp(u, 0.0, 1.0), std::clamp(w, 0.0, 1.0));
            if (!inner) x.diffuse &= 0x00FFFFFFu;
            for (int i = 0; i < count; ++i) {
                const TCustomTexture* t = textures[i];
                if (!t) continue;
                x.tex[i][0] = float((src[i].left + u * src[i].Width()) * t->ScaleU());
                x.tex[i][1] = float((src[i].top + w * src[i].Height()) * t->ScaleV());
            }
        }
    // Cells: the inner one always; with one flagged edge only its middle cell, else every
    // flagged edge's middle cell and each corner cell next to a flagged edge.
    bool cells[3][3] = {};
    cells[1][1] = true;
    bool l = edges & kEdgeLeft, t = edges & kEdgeTop, rt = edges & kEdgeRight, b = edges & kEdgeBottom;
    cells[1][0] = l, cells[0][1] = t, cells[1][2] = rt, cells[2][1] = b;
    if (int(l) + int(t) + int(rt) + int(b) > 1) {
        cells[0][0] = l || t, cells[0][2] = t || rt, cells[2][0] = l || b, cells[2][2] = rt || b;
    }
    TVertexBuffer& batch = Batcher();
    bool saved = batch.force_full_modulation;
    batch.Flush();
    batch.force_full_modulation = true;
    batch.Begin(textures, count);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            if (!cells[r][c]) continue;
            batch.AddTriangle(v[r][c], v[r][c + 1], v[r + 1][c]);
            batch.AddTriangle(v[r][c + 1], v[r + 1][c + 1], v[r + 1][c]);
        }
    // The modulation belongs to these triangles: draw them before it changes back.
    batch.Flush();
    batch.force_full_modulation = saved;
}

}  // namespace kv
