/*
 * Evaluates the Bézier easing curve in two ways sharing one flatness test: QSplineGraph halves the
 * parameter range toward x on every call, while QSplinePieces subdivides the whole curve once into
 * linear spans that EvaluateSplinePieces looks up. The calculator function "QSplineGraph" takes
 * the first way with all five arguments; Specialise turns it into a one-argument TQSplineGraphOpt
 * holding the table when the last four constants are finite, and that object keeps a cursor so
 * nearby x need only short scans.
 */
#include "model/spline_graph.h"

#include <charconv>
#include <cmath>

namespace kv {

namespace {

// Squared distance within which a piece of the curve counts as straight.
constexpr double kFlatness = 1e-6;
// Halvings of the parameter range: far below double resolution after this many, and the
// limit that keeps hostile control points from running on.
constexpr int kMaxHalvings = 64;
// Depth limit of the table: at most 2^12 = 4096 pieces, whatever the control points.
constexpr int kMaxTableDepth = 12;

struct TPt {
    double x, y;
};

// End points are fixed at (0, 0) and (1, 1): the start's (1-s)^3 term vanishes and the end's s^3
// term has coefficient 1, hence b3 added alone. Example: At(0.5) with all controls 0 gives b1 = b2
// = 0.375, b3 = 0.125, so (0.125, 0.125).
struct TBezier {
    double x1, y1, x2, y2;
    TPt At(double s) const {
        double r = 1 - s;
        double b1 = 3 * r * r * s, b2 = 3 * r * s * s, b3 = s * s * s;
        return {b1 * x1 + b2 * x2 + b3, b1 * y1 + b2 * y2 + b3};
    }
};

double Dist2(TPt a, TPt b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}
TPt Along(TPt a, TPt b, double f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

// The piece [s0, s1] is flat when its quarter and middle points lie on the chord.
bool IsFlat(const TBezier& c, double s0, double s1, TPt p0, TPt p1, TPt& mid) {
    TPt q1 = c.At(0.75 * s0 + 0.25 * s1);
    mid = c.At(0.5 * (s0 + s1));
    TPt q3 = c.At(0.25 * s0 + 0.75 * s1);
    return Dist2(q1, Along(p0, p1, 0.25)) <= kFlatness && Dist2(mid, Along(p0, p1, 0.5)) <= kFlatness &&
           Dist2(q3, Along(p0, p1, 0.75)) <= kFlatness;
}

// A vertical chord has no slope, so the midpoint height is taken.
double ChordAt(TPt p0, TPt p1, double x) {
    double dx = p1.x - p0.x;
    if (std::fabs(dx) < 1e-300) return 0.5 * (p0.y + p1.y);
    return p0.y + (x - p0.x) * (p1.y - p0.y) / dx;
}

void AddPieces(const TBezier& c, double s0, double s1, TPt p0, TPt p1, int depth,
               std::vector<TSplinePiece>& out) {
    TPt mid;
    // A piece ends the recursion when flat or at the depth limit; its slope is 0 for a vertical
    // chord, and y0 is the chord's start height at x0.
    if (IsFlat(c, s0, s1, p0, p1, mid) || depth >= kMaxTableDepth) {
        double dx = p1.x - p0.x;
        double slope = std::fabs(dx) < 1e-300 ? 0 : (p1.y - p0.y) / dx;
        out.push_back({p0.x, p1.x, slope, p0.y});
        return;
    }
    double sm = 0.5 * (s0 + s1);
    AddPieces(c, s0, sm, p0, mid, depth + 1, out);
    AddPieces(c, sm, s1, mid, p1, depth + 1, out);
}

// 400 characters hold any finite double in fixed notation with 5 decimals, whose integer part has
// at most 309 digits.
std::string Fixed5(double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 5);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.00000");
}

class TQSplineGraphOpt : public TCalcFunc {
public:
    TQSplineGraphOpt(double x1, double y1, double x2, double y2)
        : TCalcFunc(QSplineOptName(x1, y1, x2, y2), 1, true), pieces_(QSplinePieces(x1, y1, x2, y2)) {}
    double Call(const double* a) override { return EvaluateSplinePieces(pieces_, a[0], cursor_); }

private:
    std::vector<TSplinePiece> pieces_;
    size_t cursor_ = 0;  // frames ask for nearby x, so the search starts where it ended
};

class TQSplineGraphFunc : public TCalcFunc {
public:
    TQSplineGraphFunc() : TCalcFunc("QSplineGraph", 5, true) {}
    double Call(const double* a) override { return QSplineGraph(a[0], a[1], a[2], a[3], a[4]); }
    // The constants are taken from the end of k; with fewer than four or any non-finite one it
    // declines (null, consumed 0) and the five-argument form stays.
    TRef<TCalcFunc> Specialise(std::span<const double> k, int& consumed) override {
        consumed = 0;
        if (k.size() < 4) return nullptr;
        const double* c = k.data() + k.size() - 4;
        for (int i = 0; i < 4; ++i)
            if (!std::isfinite(c[i])) return nullptr;
        consumed = 4;
        return MakeRef<TQSplineGraphOpt>(c[0], c[1], c[2], c[3]);
    }
};

}  // namespace

double QSplineGraph(double x, double x1, double y1, double x2, double y2) {
    TBezier c{x1, y1, x2, y2};
    double s0 = 0, s1 = 1;
    TPt p0 = c.At(0), p1 = c.At(1);
    // Each step keeps the half on x's side of the midpoint's x, which assumes x increases along
    // the curve; example: x 0.3 with mid.x 0.5 keeps [s0, sm]. After 64 halvings without flatness
    // the current chord is used anyway.
    for (int i = 0; i < kMaxHalvings; ++i) {
        TPt mid;
        if (IsFlat(c, s0, s1, p0, p1, mid)) break;
        double sm = 0.5 * (s0 + s1);
        if (x <= mid.x) {
            s1 = sm;
            p1 = mid;
        } else {
            s0 = sm;
            p0 = mid;
        }
    }
    // For x outside [0, 1] the halving runs to an end piece and ChordAt extrapolates along its
    // chord.
    return ChordAt(p0, p1, x);
}

std::vector<TSplinePiece> QSplinePieces(double x1, double y1, double x2, double y2) {
    TBezier c{x1, y1, x2, y2};
    std::vector<TSplinePiece> pieces;
    AddPieces(c, 0, 1, c.At(0), c.At(1), 0, pieces);
    return pieces;
}

// The cursor is clamped into range, moved right while x lies beyond its piece's end and left while
// before its start, so x left of all pieces uses the first and right of all the last. Example:
// pieces [0, 0.5] and [0.5, 1], cursor 0, x 0.7 moves to 1; an empty table gives 0.
double EvaluateSplinePieces(const std::vector<TSplinePiece>& pieces, double x, size_t& cursor) {
    if (pieces.empty()) return 0;
    size_t last = pieces.size() - 1;
    if (cursor > last) cursor = last;
    while (cursor < last && x > pieces[cursor].x1) ++cursor;
    while (cursor > 0 && x < pieces[cursor].x0) --cursor;
    const TSplinePiece& p = pieces[cursor];
    return (x - p.x0) * p.slope + p.y0;
}

std::string QSplineOptName(double x1, double y1, double x2, double y2) {
    return "QSplineGraph-opt(" + Fixed5(x1) + ":" + Fixed5(y1) + ";" + Fixed5(x2) + ":" + Fixed5(y2) + ")";
}

TRef<TCalcFunc> MakeQSplineGraphFunction() {
    return MakeRef<TQSplineGraphFunc>();
}

}  // namespace kv
