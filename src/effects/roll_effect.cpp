/*
 * Computes the page curl for each frame. DirectionOf turns kind and code into the unit vector in
 * which the rolled part lies. TRoller3 maps a point's distance past the roll line onto the
 * cylinder and cuts that distance range into strips. TRollEffect2 moves the line between start_
 * and end_ as progress runs. Render projects the rectangle's corners onto the direction, asks the
 * roller for cuts, merges flat strips into bands and sorts them far to near. It then clips every
 * controller cell to every band with ClipBand and emits the mapped corners as triangles. Init must
 * run before Render or CoveredRect, since it sets the radius and the line's range.
 */
#include "effects/roll_effect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kv {

namespace {

constexpr double kPi = std::numbers::pi;

TVec3 DirectionOf(int32_t kind, int32_t code) {
    // Each component of a diagonal unit vector, so that two of them square to a sum of 1.
    const double h = std::sqrt(0.5);
    // Codes and their reverse partners share a direction: 1 and 7, 2 and 8, 3 and 5, 4 and 6.
    static constexpr std::array<int, 8> kWay = {0, 1, 2, 3, 2, 3, 0, 1};
    // Codes are clamped first, so 0 acts as 1 and 9 as 8; code 5, for instance, gives way 2, which
    // is left for kind 14 and up-left for kind 15.
    const int way = kWay[size_t(std::clamp(code, 1, 8) - 1)];
    // Any kind other than 15 takes the edge directions.
    if (kind == 15) {
        static constexpr std::array<std::array<int, 2>, 4> kCorner = {{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};
        return {kCorner[size_t(way)][0] * h, kCorner[size_t(way)][1] * h, 0};
    }
    static constexpr std::array<std::array<int, 2>, 4> kEdge = {{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
    return {double(kEdge[size_t(way)][0]), double(kEdge[size_t(way)][1]), 0};
}

struct TPlanePoint {
    double x, y;
};

// A convex polygon of at most eight corners: a rectangle cut by two parallel lines has six.
struct TPlanePolygon {
    // Fixed storage keeps clipping free of allocation; n counts the corners in use, in order
    // around the polygon.
    std::array<TPlanePoint, 8> p{};
    size_t n = 0;
};

// The part of a convex polygon where f(P) = P . n - offset lies between lo and hi.
TPlanePolygon ClipBand(const TPlanePolygon& poly, const TVec3& n, double offset, double lo, double hi) {
    // Keeps one side of one line: with above set, the points where f is at least edge, else those
    // where it is at most edge. For each edge a to b it keeps a when a is inside and adds the
    // crossing point where the sign changes; corners beyond eight are dropped.
    auto half = [&](const TPlanePolygon& in, double edge, bool above) {
        TPlanePolygon out;
        for (size_t i = 0; i < in.n; ++i) {
            const TPlanePoint& a = in.p[i];
            const TPlanePoint& b = in.p[(i + 1) % in.n];
            const double fa = a.x * n.x + a.y * n.y - offset, fb = b.x * n.x + b.y * n.y - offset;
            const double da = above ? fa - edge : edge - fa, db = above ? fb - edge : edge - fb;
            if (da >= 0 && out.n < out.p.size()) out.p[out.n++] = a;
            if ((da >= 0) != (db >= 0) && out.n < out.p.size()) {
                // da and db have opposite signs here, so the divisor is never zero and t lies in 0
                // ... 1.
                const double t = da / (da - db);
                out.p[out.n++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            }
        }
        return out;
    };
    TPlanePolygon first = half(poly, lo, true);
    // Fewer than three corners enclose no area; the empty polygon tells the caller to skip the
    // cell.
    if (first.n < 3) return {};
    TPlanePolygon second = half(first, hi, false);
    if (second.n < 3) return {};
    return second;
}

}  // namespace

// ---- the roll across its axis

TRoller3::TRoller3(int32_t radius, bool pipe)
    : r_(std::max(radius, 2)),
      pipe_(pipe),
      largest_(pipe ? 1.5 * kPi : kPi),
      strip_(r_ >= 100 ? 8.0 : double(std::max(3, r_ / 10))) {}

// Example with r = 20 and a half turn: c = 10 pi (about 31.4) gives phi = pi / 2, along 20, depth
// -20. c = 20 pi + 10 is held at phi = pi, giving along -10 and depth -40: the flat remainder lies
// back up, 10 px behind the line.
TRoller3::TRolled TRoller3::Map(double c) const {
    // Points at or before the line, and NaN, stay where they are, flat on the slide.
    if (!(c > 0)) return {c, 0, 0};
    const double phi = std::min(c / r_, largest_);
    TRolled m;
    m.angle = phi;
    // On the cylinder the along distance is r sin phi; past the largest angle the remaining length
    // c - phi r runs on along the tangent, whose along component is cos phi.
    m.along = r_ * std::sin(phi) + std::cos(phi) * (c - phi * r_);
    // The cylinder stands on the slide: its top is 2r in front of it.
    m.depth = -r_ * (1 - std::cos(phi));
    return m;
}

double TRoller3::HiddenFrom() const {
    // With a tube, the page is hidden past 1.5 pi r of arc; with the half turn every part stays
    // visible.
    return pipe_ ? largest_ * r_ : INFINITY;
}

std::vector<double> TRoller3::Cuts(double c0, double c1) const {
    std::vector<double> cuts;
    Cuts(c0, c1, cuts);
    return cuts;
}

bool TRoller3::Flat(double c0, double c1) const {
    // A band lies in one plane when it sits wholly at or before the line, or (half turn only)
    // wholly past the arc, where Map puts the page flat at depth -2r.
    return c1 <= 0 || (!pipe_ && c0 >= largest_ * r_);
}

void TRoller3::Cuts(double c0, double c1, std::vector<double>& cuts) const {
    // The list always starts at c0 and ends at c1; add keeps it strictly increasing and drops
    // anything at or past c1.
    cuts.assign(1, c0);
    auto add = [&](double c) {
        if (c > cuts.back() + 1e-9 && c < c1) cuts.push_back(c);
    };
    const double on = largest_ * r_;
    // Flat before the line, 50 px strips counted back from it.
    if (c0 < 0) {
        // Flat cuts fall on multiples of 50: c0 = -120 gives floor(2.4) = 2, so the cuts are -120,
        // -100, -50 and 0.
        const double first = -kFlatStrip * std::floor(-c0 / kFlatStrip);
        for (double c = first; c < 0; c += kFlatStrip) add(c);
        add(0);
    }
    // Cuts at or before c0 fail add's increasing test, so a c0 inside the arc starts at the next
    // multiple. Example: r = 20, half turn, strip 3: on is about 62.8 and n = 21, giving cuts at
    // 3, 6, ... 60 and then 62.8.
    const int32_t n = int32_t(std::ceil(on / strip_));
    for (int32_t k = 1; k <= n && k * strip_ < c1; ++k) add(std::min(k * strip_, on));
    add(on);
    // Past the arc, the flat back (or the tube up to HiddenFrom) is cut into 50 px strips again.
    for (double c = on + kFlatStrip; c < c1; c += kFlatStrip) add(c);
    if (c1 > cuts.back()) cuts.push_back(c1);
}

// ---- the filter

TRollEffect2::TRollEffect2(const TSetup& setup)
    : TSpaceFilter(setup.code <= 4),
      setup_(setup),
      dir_(DirectionOf(setup.kind, setup.code)),
      roller_(setup.radius, setup.pipe) {
    // Unrolling and LinePosition read this clamped code; dir_ clamps the code on its own.
    setup_.code = std::clamp(setup_.code, 1, 8);
    // A NaN or infinite volume falls back to the default; finite values are clamped only in Shade.
    if (!std::isfinite(setup_.volume)) setup_.volume = 0.125;
}

void TRollEffect2::Init(const TRect& rect, double feather, double duration) {
    TSpaceFilter::Init(rect, feather, duration);
    // A radius beyond the slide's diagonal rolls nothing more, it only costs strips.
    const int32_t diagonal = int32_t(std::lround(std::hypot(double(rect.Width()), double(rect.Height()))));
    // Example: an 800 x 600 rectangle has a diagonal of 1000, so a requested radius of 1500
    // becomes 1000 and a radius of 1 becomes 2.
    roller_ = TRoller3(std::clamp(setup_.radius, 2, std::max(diagonal, 2)), setup_.pipe);
    // The corners' projections on dir_ bound the line: with dir_ (1, 0) over x 0 ... 800 and r =
    // 50, lo is 0 and hi 800, so the line runs from 800 to -50.
    double lo = INFINITY, hi = -INFINITY;
    for (double x : {double(rect.left), double(rect.right)})
        for (double y : {double(rect.top), double(rect.bottom)}) {
            const double d = x * dir_.x + y * dir_.y;
            lo = std::min(lo, d), hi = std::max(hi, d);
        }
    // Nothing rolled with the line at the far side in the rolled part's direction; nothing
    // left once it stands a radius beyond the other side.
    start_ = hi;
    end_ = lo - roller_.Radius();
}

double TRollEffect2::LinePosition(double p) const {
    // Linear in p; the unroll runs from end_ back to start_, ending with the whole page flat.
    return Unrolling() ? end_ + (start_ - end_) * p : start_ + (end_ - start_) * p;
}

int32_t TRollEffect2::Shade(double a) const {
    if (!setup_.use_volume) return 255;
    const double v = std::clamp(setup_.volume, 0.0, 1.0);
    // Darkest where the page stands sideways on the cylinder (a = pi / 2): with volume 0.125 that
    // is round(255 x 0.875) = 223; at a = 0 and a = pi it stays 255.
    return int32_t(std::lround(255 * (1 - v * std::fabs(std::sin(a)))));
}

TRect TRollEffect2::CoveredRect() const {
    const TRect& r = Rect();
    if (r.IsEmpty()) return {};
    const double line = LinePosition(Progress());
    // The page lies untouched where P . dir <= line. Across the whole height that holds for
    // x . dx <= line - (the largest y . dy); across the whole width alike. Only whole pixels
    // count.
    auto strip = [&](double d, double other_d, int32_t lo, int32_t hi, int32_t other_lo, int32_t other_hi,
                     int32_t& from, int32_t& to) {
        // room is what this coordinate may still add to the projection once the other coordinate
        // takes its worst corner.
        const double room = line - std::max(other_lo * other_d, other_hi * other_d);
        from = lo, to = lo;
        // For d > 0 the untouched part is coordinate <= room / d, rounded down; for d < 0 the
        // division flips it to >= room / d, rounded up; for d = 0 the strip is all or nothing.
        if (d > 0) {
            const double edge = std::floor(room / d);
            if (edge > lo) to = int32_t(std::min<double>(edge, hi));
        } else if (d < 0) {
            const double edge = std::ceil(room / d);
            if (edge < hi) from = int32_t(std::max<double>(edge, lo)), to = hi;
        } else if (room >= 0) {
            to = hi;
        }
    };
    TRect across_height{r.left, r.top, r.left, r.bottom}, across_width{r.left, r.top, r.right, r.top};
    strip(dir_.x, dir_.y, r.left, r.right, r.top, r.bottom, across_height.left, across_height.right);
    strip(dir_.y, dir_.x, r.top, r.bottom, r.left, r.right, across_width.top, across_width.bottom);
    const int64_t a = across_height.IsEmpty() ? 0 : int64_t(across_height.Width()) * across_height.Height();
    const int64_t b = across_width.IsEmpty() ? 0 : int64_t(across_width.Width()) * across_width.Height();
    if (a == 0 && b == 0) return {};
    return a >= b ? across_height : across_width;
}

void TRollEffect2::Render(TEffController& c) {
    // Reset first, so that an early return reports no strips.
    strips_ = 0;
    const TRect& r = Rect();
    if (r.IsEmpty()) return;
    const double line = LinePosition(Progress());
    double lo = INFINITY, hi = -INFINITY;
    for (double x : {double(r.left), double(r.right)})
        for (double y : {double(r.top), double(r.bottom)}) {
            // Distance past the line at each corner, so lo ... hi covers the whole rectangle.
            const double d = x * dir_.x + y * dir_.y - line;
            lo = std::min(lo, d), hi = std::max(hi, d);
        }
    // With a tube, the part past HiddenFrom is dropped; when no range remains, nothing is drawn.
    hi = std::min(hi, roller_.HiddenFrom());
    if (!(hi > lo)) return;
    roller_.Cuts(lo, hi, cuts_);
    // Strips of one plane go as one piece (the picture's mapping is the same over them);
    // then far to near: without a depth buffer the nearer part must come last.
    bands_.clear();
    for (size_t i = 0; i + 1 < cuts_.size(); ++i) {
        const double c0 = cuts_[i], c1 = cuts_[i + 1];
        // Merging needs both bands flat and on the same side of the line: the unrolled slide and
        // the flat back are different planes.
        if (!bands_.empty() && roller_.Flat(bands_.back().c0, bands_.back().c1) && roller_.Flat(c0, c1) &&
            (c1 <= 0) == (bands_.back().c1 <= 0)) {
            bands_.back().c1 = c1;
            continue;
        }
        // The depth at the band's middle orders it; larger values are farther away, since depth
        // towards the viewer is negative.
        bands_.push_back({c0, c1, roller_.Map((c0 + c1) / 2).depth});
    }
    // Stable, so bands of equal depth keep the order of their cuts. Bands are the outer loop
    // below, so each tile receives its triangles far to near.
    std::stable_sort(bands_.begin(), bands_.end(),
                     [](const TBand& a, const TBand& b) { return a.depth > b.depth; });

    // No vertex is placed nearer than this.
    const double nearest = NearestDepth();
    const TRect& t = TargetRect().IsEmpty() ? r : TargetRect();
    // Each vertex scales about (ex, ey) by eh / (z + eh); with eh = 600, a depth of -200 scales by
    // 1.5.
    const double ex = (t.left + t.right) / 2.0, ey = (t.top + t.bottom) / 2.0, eh = std::max(t.Height(), 1);
    const uint32_t back = 0xFF000000u | (setup_.color & 0xFFFFFFu);
    auto shaded = [](uint32_t color, int32_t grey) {
        // Each channel is scaled by grey / 255 with rounding: 200 at grey 223 gives (44600 + 127)
        // / 255 = 175; alpha is kept.
        auto ch = [grey](uint32_t v) { return (v * uint32_t(grey) + 127) / 255; };
        return (color & 0xFF000000u) | ch(color >> 16 & 255) << 16 | ch(color >> 8 & 255) << 8 |
               ch(color & 255);
    };
    for (const TBand& band : bands_)
        for (int row = 0; row < c.RowCount(); ++row)
            for (int col = 0; col < c.ColumnCount(); ++col) {
                const TEffRect cell = c.Cell(col, row);
                const double l = std::max<double>(cell.left, r.left),
                             rt = std::min<double>(cell.right, r.right);
                const double tp = std::max<double>(cell.top, r.top),
                             b = std::min<double>(cell.bottom, r.bottom);
                // Cells outside the rectangle, or touching it only along a line, are skipped.
                if (!(rt > l) || !(b > tp)) continue;
                TPlanePolygon cell_poly;
                cell_poly.p[0] = {l, tp}, cell_poly.p[1] = {rt, tp}, cell_poly.p[2] = {rt, b},
                cell_poly.p[3] = {l, b};
                cell_poly.n = 4;
                const TPlanePolygon piece = ClipBand(cell_poly, dir_, line, band.c0, band.c1);
                if (piece.n == 0) continue;
                ++strips_;
                corners_.clear();
                double area_picture = 0, area_frame = 0;
                for (size_t k = 0; k < piece.n; ++k) {
                    const TPlanePoint& p = piece.p[k];
                    const double cp = p.x * dir_.x + p.y * dir_.y - line;
                    const TRoller3::TRolled m = roller_.Map(cp);
                    TEffSpaceVertex v;
                    // The point moves along dir_ by the change in its distance past the line and
                    // stays put across it; its texture coordinate stays the unmoved point, so the
                    // picture bends with the page.
                    v.x = p.x + (m.along - cp) * dir_.x;
                    v.y = p.y + (m.along - cp) * dir_.y;
                    v.z = std::max(m.depth, nearest);
                    v.u = p.x, v.v = p.y;
                    v.color = GreyColor(Shade(m.angle));
                    corners_.push_back(v);
                }
                // Seen from behind when the projected piece turns the other way round
                // than the piece in the picture.
                for (size_t i = 0; i < corners_.size(); ++i) {
                    const TEffSpaceVertex& a = corners_[i];
                    const TEffSpaceVertex& n = corners_[(i + 1) % corners_.size()];
                    // Shoelace sums of twice the signed area, one for the texture polygon and one
                    // for the projected polygon; opposite signs mean the page shows its back.
                    area_picture += a.u * n.v - n.u * a.v;
                    const double ka = eh / (a.z + eh), kn = eh / (n.z + eh);
                    const double ax = ex + (a.x - ex) * ka, ay = ey + (a.y - ey) * ka;
                    const double nx = ex + (n.x - ex) * kn, ny = ey + (n.y - ey) * kn;
                    area_frame += ax * ny - nx * ay;
                }
                if (setup_.use_color && area_picture * area_frame < 0)
                    for (TEffSpaceVertex& v : corners_) {
                        // The back takes the vertex colour's low byte as its grey, so the volume
                        // shading carries over, and it drops the texture.
                        v.color = shaded(back, int32_t(v.color & 255));
                        v.textured = false;
                    }
                tris_.clear();
                // A convex polygon of n corners splits into n - 2 triangles fanned from its first
                // corner.
                for (size_t i = 1; i + 1 < corners_.size(); ++i) {
                    tris_.push_back(corners_[0]);
                    tris_.push_back(corners_[i]);
                    tris_.push_back(corners_[i + 1]);
                }
                c.Tile(col, row).AddSpaceTriangles(tris_.data(), int(tris_.size()));
            }
}

}  // namespace kv
