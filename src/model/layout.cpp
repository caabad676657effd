/*
 * Vector arithmetic behind layout, with ClampCoordinate applied to composed axes, origins and
 * projected points so deep nesting saturates instead of overflowing. Each function is standalone;
 * callers chain ScaledRotation rows into TKvlTransform, compose with InParent, then project or
 * cast with an eye.
 */
#include "model/layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

namespace {

TVec3 Sub(const TVec3& a, const TVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
TVec3 Cross(const TVec3& a, const TVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const TVec3& a, const TVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
TVec3 Clamp(const TVec3& v) {
    return {ClampCoordinate(v.x), ClampCoordinate(v.y), ClampCoordinate(v.z)};
}

}  // namespace

double ClampCoordinate(double v) {
    // Non-finite becomes 0 before clamping, so NaN gives 0 and 5e12 gives 1e12.
    return std::clamp(FiniteOr(v, 0), -kMaxCoordinate, kMaxCoordinate);
}

double FitFactor(TFitMode mode, TSizeD n, TSizeD p) {
    if (mode == TFitMode::None) return 1;
    // A zero, negative or broken size has nothing to fit: keep the natural size.
    if (!(n.w > 0 && n.h > 0 && p.w > 0 && p.h > 0)) return 1;
    const double fx = p.w / n.w, fy = p.h / n.h;
    // Natural 200 × 100 in parent 400 × 400: fx = 2 and fy = 4. PlaceInto takes 2, Cover takes 4.
    const double f = mode == TFitMode::PlaceInto ? std::min(fx, fy) : std::max(fx, fy);
    // Guards against overflow: a tiny natural size can make the quotient infinite.
    return std::isfinite(f) && f > 0 ? f : 1;
}

TVec3 TKvlTransform::Apply(double x, double y, double z) const {
    return {origin.x + x * axis[0].x + y * axis[1].x + z * axis[2].x,
            origin.y + x * axis[0].y + y * axis[1].y + z * axis[2].y,
            origin.z + x * axis[0].z + y * axis[1].z + z * axis[2].z};
}

TKvlTransform TKvlTransform::InParent(const TKvlTransform& parent) const {
    TKvlTransform out;
    for (int i = 0; i < 3; ++i) {
        const TVec3& r = axis[i];
        // Each local axis row is multiplied by the parent's axis matrix, so it is re-expressed in
        // the parent's frame.
        out.axis[i] = Clamp({r.x * parent.axis[0].x + r.y * parent.axis[1].x + r.z * parent.axis[2].x,
                             r.x * parent.axis[0].y + r.y * parent.axis[1].y + r.z * parent.axis[2].y,
                             r.x * parent.axis[0].z + r.y * parent.axis[1].z + r.z * parent.axis[2].z});
    }
    // Only the origin is moved by the parent's origin; the axes are directions and take just its
    // rotation and scale.
    out.origin = Clamp(parent.Apply(origin.x, origin.y, origin.z));
    return out;
}

void ScaledRotation(double sx, double sy, double angle_x, double angle_y, double angle_z, TVec3 rows[3]) {
    constexpr double kRad = std::numbers::pi / 180;
    sx = ClampCoordinate(sx);
    sy = ClampCoordinate(sy);
    const double ax = FiniteOr(angle_x, 0) * kRad, ay = FiniteOr(angle_y, 0) * kRad, az = FiniteOr(angle_z, 0) * kRad;
    const double cx = std::cos(ax), snx = std::sin(ax);
    const double cy = std::cos(ay), sny = std::sin(ay);
    const double cz = std::cos(az), snz = std::sin(az);
    // All angles 0 give rows (sx, 0, 0), (0, sy, 0), (0, 0, sy); the depth row is scaled by sy.
    // With z = 90° the first row becomes (0, sx, 0) and the second (-sy, 0, 0).
    rows[0] = {sx * cy * cz, sx * cy * snz, sx * sny};
    rows[1] = {sy * (snx * sny * cz - cx * snz), sy * (snx * sny * snz + cx * cz), -sy * snx * cy};
    rows[2] = {-sy * (cx * sny * cz + snx * snz), sy * (snx * cz - cx * sny * snz), sy * cx * cy};
}

TPointF ProjectPoint(const TVec3& p, const TEye& eye) {
    // Eye (0, 0, -1000) and point (100, 0, 1000): d = 1000 and depth = 2000, so s = 0.5 and x =
    // 50. The floor keeps d positive for an eye at or beyond the plane.
    const double d = std::max(-eye.pos.z, 1e-6);  // eye distance to the screen plane
    // A point at or behind the eye is taken just in front of it.
    const double depth = std::max(p.z + d, d * 1e-6);
    const double s = d / depth;
    return {float(ClampCoordinate(eye.pos.x + (p.x - eye.pos.x) * s)),
            float(ClampCoordinate(eye.pos.y + (p.y - eye.pos.y) * s))};
}

bool FrontFaces(const TVec3& c0, const TVec3& c1, const TVec3& c3, const TEye& eye) {
    // With x right, y down and z away from the eye, (c3 - c0) x (c1 - c0) points at the
    // viewer for an unturned object.
    const TVec3 n = Cross(Sub(c3, c0), Sub(c1, c0));
    // The negated "< 0" makes a zero product (edge-on or degenerate) and NaN count as front.
    return !(Dot(n, Sub(eye.pos, c0)) < 0);
}

std::optional<TPointF> CastOntoPlane(const TKvlTransform& f, double x, double y, const TEye& eye) {
    // Solve eye + t * dir = origin + u * a + v * b for (u, v, t).
    const TVec3 dir = Sub({x, y, 0}, eye.pos);
    const TVec3& a = f.axis[0];
    const TVec3& b = f.axis[1];
    const TVec3 rhs = Sub(eye.pos, f.origin);
    const TVec3 nd{-dir.x, -dir.y, -dir.z};
    // Cramer's rule on the columns a, b and -dir: det is their triple product. The threshold is
    // relative to the vectors' lengths, so a ray nearly parallel to the plane is rejected at any
    // scale.
    const double det = Dot(a, Cross(b, nd));
    const double scale = std::sqrt(Dot(a, a) * Dot(b, b) * Dot(dir, dir));
    if (!(std::fabs(det) > 1e-12 * scale) || !std::isfinite(det)) return std::nullopt;
    const double u = Dot(rhs, Cross(b, nd)) / det;
    const double v = Dot(a, Cross(rhs, nd)) / det;
    const double t = Dot(a, Cross(b, rhs)) / det;
    // At t = 1 the ray reaches the screen plane. Only t > 0, a hit beyond the eye, is accepted.
    if (!(t > 0) || !std::isfinite(u) || !std::isfinite(v)) return std::nullopt;
    return TPointF{float(u), float(v)};
}

double Distance(const TVec3& a, const TVec3& b) {
    const TVec3 d = Sub(a, b);
    return std::sqrt(Dot(d, d));
}

}  // namespace kv
