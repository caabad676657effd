#pragma once
// Layout arithmetic of slide objects: fitting a natural size into the parent, the scaled
// rotation matrix, composing transforms, projecting to the screen, the side test and
// casting a screen point onto an object's plane. Every result is finite: non-finite
// inputs count as 0 and sizes of 0 never divide.

#include <optional>

#include "foundation/geometry.h"

namespace kv {

enum class TFitMode { None, PlaceInto, Cover };
enum class TPosMode { Percent, Absolute };

struct TSizeD {
    double w = 0, h = 0;
};

// Largest magnitude a coordinate may take; deeper nesting saturates instead of overflowing.
constexpr double kMaxCoordinate = 1e12;

// v when finite, else def.
inline double FiniteOr(double v, double def) {
    return v - v == 0 ? v : def;
}
// Finite and within +-kMaxCoordinate.
double ClampCoordinate(double v);

// How much a natural size n is scaled to sit in the parent size p: PlaceInto fits inside,
// Cover fills. None, and any size that is not positive, give 1.
double FitFactor(TFitMode mode, TSizeD natural, TSizeD parent);

// An object's frame in slide space: axis[0] and axis[1] are the images of one design pixel
// along the object's x and y, axis[2] of one unit of depth; origin is where the object's
// rotation centre lies.
struct TKvlTransform {
    TVec3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    TVec3 origin;

    TVec3 Apply(double x, double y, double z = 0) const;
    // This transform (local, relative to parent's frame) placed in the parent's frame.
    TKvlTransform InParent(const TKvlTransform& parent) const;
};

// The scale-and-rotation rows for scales sx, sy and the angles about x, y and z in degrees.
void ScaledRotation(double sx, double sy, double angle_x, double angle_y, double angle_z, TVec3 rows[3]);

// The eye looks along +z from (x, y, z) with z < 0; points are projected onto the z = 0 plane.
struct TEye {
    TVec3 pos{0, 0, -1};
};

// Projection of a slide-space point onto the screen plane (z = 0). Points at or behind
// the eye are pushed just in front of it.
TPointF ProjectPoint(const TVec3& p, const TEye& eye);

// The side test: true when the plane through c0, c1 and c3 (top-left, top-right and
// bottom-left corners) shows its front to the eye; a degenerate plane counts as front.
bool FrontFaces(const TVec3& c0, const TVec3& c1, const TVec3& c3, const TEye& eye);

// Where the ray from the eye through the screen point (x, y, 0) meets the object's plane,
// in the object's own coordinates; nullopt when it meets it nowhere in front of the eye.
std::optional<TPointF> CastOntoPlane(const TKvlTransform& frame, double x, double y, const TEye& eye);

double Distance(const TVec3& a, const TVec3& b);

}  // namespace kv
