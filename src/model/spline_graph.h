#pragma once
// The easing curve of modifiers: the graph y(x) of the cubic Bézier from (0, 0) to (1, 1)
// with control points (x1, y1) and (x2, y2), found by halving the curve until the piece
// that holds x is flat; and its piecewise-linear table, built once when the control points
// are constants.

#include <string>
#include <vector>

#include "model/calc_function.h"

namespace kv {

// y of the curve point whose x is `x` (extrapolated along the last flat piece outside
// [0, 1]). Bounded work for any input; non-finite control points give a non-finite result.
double QSplineGraph(double x, double x1, double y1, double x2, double y2);

// One flat span of the curve: y = (x - x0) * slope + y0 for x in [x0, x1].
struct TSplinePiece {
    double x0, x1, slope, y0;
};

// The curve as flat spans in the order of the curve parameter (increasing x when x1 and x2
// lie in [0, 1]); at most 4096 pieces.
std::vector<TSplinePiece> QSplinePieces(double x1, double y1, double x2, double y2);

// Looks x up in the pieces, starting at `cursor` and leaving it at the piece used.
double EvaluateSplinePieces(const std::vector<TSplinePiece>& pieces, double x, size_t& cursor);

// "QSplineGraph-opt(" x1 ":" y1 ";" x2 ":" y2 ")" with 5 decimals.
std::string QSplineOptName(double x1, double y1, double x2, double y2);

// The calculator's "QSplineGraph" (five arguments); with the four control values constant
// it specialises to the one-argument piecewise-linear form.
TRef<TCalcFunc> MakeQSplineGraphFunction();

}  // namespace kv
