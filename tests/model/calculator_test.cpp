/*
 * Tests the expression compiler and evaluator, plus the Bezier easing helpers it can call.
 * TCalcParser turns text into a command list, checked through its ToText listing, where constants
 * are folded and chains of unary and constant steps are merged. TCalcExpression compiles the same
 * way and then evaluates against a Host whose resolver binds names to a live variable and a
 * constant. Failed compiles are checked for their error text and an empty command list, non-finite
 * run-time steps for a failed evaluation that yields 0, and deep nesting for TooDeep. The spline
 * helpers are compared with a bisection solution of the same curve.
 */
#include "model/calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/spline_graph.h"

namespace kv {
namespace {

// A host with one live variable x and one constant k = 3.
struct Host {
    double x = 0.5;
    // The lambda captures this, so copying or moving a Host would leave the copy's resolver
    // pointing at the original's x.
    TCalcResolver resolver = [this](std::string_view name) -> TRef<TCalcFunc> {
        // x is bound by address, so compiled code reads it at each evaluation and is never folded;
        // k is a constant, so "k*2" folds to "load 6".
        if (SameCalcName(name, "x")) return MakeCalcVariable("x", &x);
        if (SameCalcName(name, "k")) return MakeCalcConstant("k", 3);
        // A null result makes the name unknown, giving "Unknown Function or Variable: foo".
        return nullptr;
    };
};

// The "error: " prefix keeps a failed compile from ever matching an expected listing.
std::string Listing(const std::string& text) {
    Host host;
    TCalcParser p;
    if (!p.Compile(text, host.resolver)) return "error: " + p.ErrorText();
    return p.Commands().ToText();
}

// "call(n)" shows a call's argument count. Worked merges: "x-0.5+0.5" gives addc -0.5 then addc
// 0.5, which merge to addc 0 and are dropped. Power with exponent 2, or one only slightly off 2,
// becomes Sqr. Constant spline control points turn into a one-argument call named by
// QSplineOptName, while a variable control point keeps the five-argument form. "1e-400" underflows
// to 0, whereas "1e400" is a format error.
TEST(Calculator, FoldsAndSimplifies) {
    const std::pair<const char*, const char*> cases[] = {
        {"2*x+0", "call(0) x\nmulc 2"},
        {"x*-1", "call(0) x\nneg"},
        {"-(-x)", "call(0) x\nneg\nneg"},
        {"sqr(3)", "load 9"},
        {"1+2*3-4/2", "load 5"},
        {"k*2", "load 6"},  // host constants fold
        {"Pi", "load 3.141592653589793"},
        {"x/4", "call(0) x\nmulc 0.25"},
        {"x*2*3", "call(0) x\nmulc 6"},  // mulc absorbs mulc
        {"-x*2", "call(0) x\nmulc -2"},  // neg then mulc merge
        {"(-x)*-1", "call(0) x"},        // merges to mulc 1, dropped
        {"x+1+2", "call(0) x\naddc 3"},
        {"-x+2", "call(0) x\ncsub 2"},  // neg then addc
        {"2-x", "call(0) x\ncsub 2"},
        {"0-x", "call(0) x\nneg"},
        {"2/x", "call(0) x\ncdiv 2"},
        {"2/x*3", "call(0) x\ncdiv 6"},  // cdiv absorbs mulc
        {"1*x", "call(0) x"},
        {"x-0.5+0.5", "call(0) x"},
        {"x*x", "call(0) x\ncall(0) x\nmul"},
        {"Power(x, 2)", "call(0) x\ncall(1) Sqr"},
        {"Pow(x, 2.0000001)", "call(0) x\ncall(1) Sqr"},
        {"Power(x, 3)", "call(0) x\nload 3\ncall(2) Power"},
        {"Power(2, x)", "load 2\ncall(0) x\ncall(2) Power"},
        {"Lerp(0, 10, 0.25)", "load 2.5"},
        {"Rnd", "call(0) Rnd"},  // impure: never folded
        {"QSplineGraph(x, 0.42, 0, 0.58, 1)",
         "call(0) x\ncall(1) QSplineGraph-opt(0.42000:0.00000;0.58000:1.00000)"},
        {"QSplineGraph(x, 0.42, 0, x, 1)",
         "call(0) x\nload 0.42\nload 0\ncall(0) x\nload 1\ncall(5) QSplineGraph"},
        {" \t2 *\n x ", "call(0) x\nmulc 2"},
        {"1e+5", "load 1e+05"},
        {"1E-2", "load 0.01"},
        {"1e-400", "load 0"},
        {"--+-x", "call(0) x\nneg"},
    };
    // Each case compiles with its own Host through Listing, and the input is streamed into any
    // failure message.
    for (auto [text, expected] : cases) EXPECT_EQ(Listing(text), expected) << text;
}

// These errors arise at compile time: division by a constant zero is caught even after folding
// "(1-1)", and constant calls outside their domain or range report the call text.
TEST(Calculator, CompileErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"1/0", "Division by Zerro"},
        {"x/0", "Division by Zerro"},
        {"x/(1-1)", "Division by Zerro"},
        {"Sin(1,2)", "Expected \")\""},
        {"ArcTan2(1)", "Expected \",\""},
        {"Sin 1", "Expected \"(\""},
        {"(1+2", "Expected Operator or \")\""},
        {"1 2", "Expected Operator"},
        {"Pi()", "Expected Operator"},
        {"", "Expected Expression"},
        {"1+", "Expected Expression"},
        {"*2", "Expected Expression"},
        {")", "Expected Expression"},
        {"1e", "Invalid Number Format: 1e"},
        {"2e+x", "Invalid Number Format: 2e+"},
        {"1e400", "Invalid Number Format: 1e400"},
        {"99999999999999999999e300", "Invalid Number Format: 99999999999999999999e300"},
        {"foo", "Unknown Function or Variable: foo"},
        {"1 $ 2", "Unknown Function or Variable: unknown operator $"},
        {"1+\xC3\xA4", "Unknown Function or Variable: unknown operator \xC3"},
        {"Sqrt(-1)", "Function Call Error: Sqrt(-1)"},
        {"ArcSin(2)", "Function Call Error: ArcSin(2)"},
        {"Power(10, 400)", "Function Call Error: Power(10, 400)"},
    };
    for (auto [text, expected] : cases) {
        Host host;
        TCalcParser p;
        EXPECT_FALSE(p.Compile(text, host.resolver)) << text;
        EXPECT_EQ(p.ErrorText(), expected) << text;
        // After a failed compile the command list is empty, even when the parser could have
        // emitted commands before the error.
        EXPECT_TRUE(p.Commands().Empty()) << text;
    }
}

// Each case evaluates at x = 0.5, e.g. "Hypot(x*6, x*8)" is Hypot(3, 4) = 5. Frac keeps the sign,
// so Frac(-2.5) = -0.5, and Round sends 2.5 to 2 and 3.5 to 4.
TEST(Calculator, Evaluates) {
    const std::pair<const char*, double> cases[] = {
        {"x*4+1", 3},
        {"Sin(x*Pi)", 1},
        {"Cos(0*x)", 1},
        {"Tan(x-0.5)", 0},
        {"Cotan(x+Pi/4-0.5)", 1},
        {"ArcTan2(x, x)", M_PI / 4},
        {"Hypot(x*6, x*8)", 5},
        {"Sqrt(x*32)", 4},
        {"Power(x, 3)", 0.125},
        {"Abs(-x)", 0.5},
        {"Frac(x+2)", 0.5},
        {"Frac(-x-2)", -0.5},
        {"Round(x+2)", 2},  // halves to even
        {"Round(x+3)", 4},
        {"Trunc(-x-1)", -1},
        {"Ceil(x)", 1},
        {"Lerp(10, 20, x)", 15},
        {"ArcSin(x*2)+ArcCos(x*2)", M_PI / 2},
        {"(((x)))", 0.5},
        {"x-x*2/(x+x)*x", 0},
        {"QSplineGraph(x, 0, 0, 1, 1)", 0.5},
        {"QSplineGraph(x, x-0.5, 0, 1, 1)", 0.5},
    };
    for (auto [text, expected] : cases) {
        Host host;
        TCalcExpression e;
        ASSERT_TRUE(e.Compile(text, host.resolver)) << text << ": " << e.ErrorText();
        // r starts at -1, so a passing result proves that Evaluate wrote it.
        double r = -1;
        EXPECT_TRUE(e.Evaluate(r)) << text;
        EXPECT_NEAR(r, expected, 1e-9) << text;
    }
}

// Doubles do not raise: a step that leaves the finite numbers fails the evaluation with 0,
// also when a later step would turn it back into a finite number.
TEST(Calculator, NonFiniteStepsFail) {
    // x is live, so nothing here folds at compile time and each step fails only when evaluated.
    // For example, x*1e308*1e308 reaches infinity before the *0, and 0.5/1e-320 exceeds the double
    // range. ArcTan would map the infinite 1/(x-x) back to a finite value, yet the evaluation
    // still fails.
    const char* cases[] = {"1/(x-x)",         "ArcTan(1/(x-x))", "Sqrt(x-1)", "x*1e308*1e308*0",
                           "Power(x, -2000)", "Cotan(x-x)",      "0/(x-x)",   "x/1e-320"};
    for (const char* text : cases) {
        Host host;
        TCalcExpression e;
        ASSERT_TRUE(e.Compile(text, host.resolver)) << text;
        double r = -1;
        EXPECT_FALSE(e.Evaluate(r)) << text;
        EXPECT_EQ(r, 0) << text;
        // Value() also reports 0 after a failed evaluation.
        EXPECT_EQ(e.Value(), 0) << text;
    }
    // An expression that was never compiled fails in the same way and zeroes its output.
    TCalcExpression empty;
    double r = 7;
    EXPECT_FALSE(empty.Evaluate(r));
    EXPECT_EQ(r, 0);
}

TEST(Calculator, LiveVariablesAndRandom) {
    Host host;
    TCalcExpression e;
    ASSERT_TRUE(e.Compile("x*x", host.resolver));
    // Compiled once, the expression sees each later change to host.x: 3*3 = 9, then (-2)*(-2) = 4.
    host.x = 3;
    EXPECT_EQ(e.Value(), 9);
    host.x = -2;
    EXPECT_EQ(e.Value(), 4);

    TCalcExpression rnd;
    ASSERT_TRUE(rnd.Compile("Rnd"));
    // differs counts draws unlike the first, so a folded constant would leave it at 0.
    double first = rnd.Value(), differs = 0;
    for (int i = 0; i < 20; ++i) {
        double v = rnd.Value();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
        if (v != first) ++differs;
    }
    EXPECT_GT(differs, 0);
}

TEST(Calculator, HostileInputFailsCleanly) {
    // Nesting beyond the limit fails; just inside it compiles.
    std::string deep = std::string(10000, '(') + "1" + std::string(10000, ')');
    TCalcParser p;
    EXPECT_FALSE(p.Compile(deep));
    EXPECT_EQ(p.Error(), TCalcError::TooDeep);
    std::string ok = std::string(kMaxCalcNesting, '(') + "1" + std::string(kMaxCalcNesting, ')');
    EXPECT_TRUE(p.Compile(ok));
    std::string calls;
    // Nested calls count toward the same depth limit as parentheses.
    for (int i = 0; i < 10000; ++i) calls += "Sin(";
    calls += "1" + std::string(10000, ')');
    EXPECT_FALSE(p.Compile(calls));
    EXPECT_EQ(p.Error(), TCalcError::TooDeep);
    // Long runs of signs and long sums are iterative.
    std::string signs = std::string(100000, '-') + "1";
    ASSERT_TRUE(p.Compile(signs));
    EXPECT_EQ(p.Commands().ToText(), "load 1");
    std::string sum = "1";
    // The sum has 20001 terms, and Rnd is never folded, so the evaluator runs a long chain.
    for (int i = 0; i < 20000; ++i) sum += "+Rnd";
    TCalcExpression e;
    ASSERT_TRUE(e.Compile(sum));
    double r;
    EXPECT_TRUE(e.Evaluate(r));
    EXPECT_GE(r, 1);
    // A long number.
    std::string digits = "0." + std::string(5000, '0') + "1";
    EXPECT_TRUE(p.Compile(digits));
    EXPECT_EQ(p.Commands().ToText(), "load 0");
}

// QSplineGraph(x, x1, y1, x2, y2) gives the y of the cubic Bezier from (0,0) to (1,1), with
// controls (x1,y1) and (x2,y2), at the point whose x coordinate equals x.
TEST(SplineGraph, BezierValues) {
    EXPECT_DOUBLE_EQ(QSplineGraph(0.5, 0, 0, 1, 1), 0.5);
    double ease = QSplineGraph(0.25, 0.42, 0, 0.58, 1);
    EXPECT_LT(ease, 0.5);
    EXPECT_LT(ease, 0.25);  // an ease-in-out lags behind the line in its first half
    EXPECT_NEAR(QSplineGraph(0, 0.42, 0, 0.58, 1), 0, 1e-3);
    EXPECT_NEAR(QSplineGraph(1, 0.42, 0, 0.58, 1), 1, 1e-3);
    EXPECT_NEAR(QSplineGraph(0.5, 0.42, 0, 0.58, 1), 0.5, 1e-3);  // symmetric curve

    // Against an exact solution of x(s) = x by bisection.
    auto exact = [](double x, double x1, double y1, double x2, double y2) {
        // This is the x coordinate at parameter s. The start point adds nothing, and the end point
        // adds s cubed.
        auto bx = [&](double s) {
            return 3 * (1 - s) * (1 - s) * s * x1 + 3 * (1 - s) * s * s * x2 + s * s * s;
        };
        double lo = 0, hi = 1;
        // Bisection relies on bx rising over [0,1], which holds here because every control x lies
        // in [0,1]. After 200 halvings the interval is below double precision.
        for (int i = 0; i < 200; ++i) (bx(0.5 * (lo + hi)) < x ? lo : hi) = 0.5 * (lo + hi);
        double s = 0.5 * (lo + hi);
        return 3 * (1 - s) * (1 - s) * s * y1 + 3 * (1 - s) * s * s * y2 + s * s * s;
    };
    const double curves[][4] = {
        {0.42, 0, 0.58, 1}, {0.25, 0.1, 0.25, 1}, {0, 0, 0.58, 1}, {0.1, 0.9, 0.2, 1}};
    for (const auto& c : curves) {
        // QSplinePieces approximates the curve by 2 to 4096 pieces.
        auto pieces = QSplinePieces(c[0], c[1], c[2], c[3]);
        EXPECT_GT(pieces.size(), 1u);
        EXPECT_LE(pieces.size(), 4096u);
        // One cursor is passed through every lookup of a curve, first with x rising and then
        // falling, and both directions must match the exact values.
        size_t cursor = 0;
        // Stopping at 1.0001 lets x reach 1 despite rounding in the repeated += 0.01.
        for (double x = 0; x <= 1.0001; x += 0.01) {
            double e = exact(x, c[0], c[1], c[2], c[3]);
            EXPECT_NEAR(QSplineGraph(x, c[0], c[1], c[2], c[3]), e, 2e-3) << x;
            EXPECT_NEAR(EvaluateSplinePieces(pieces, x, cursor), e, 2e-3) << x;
        }
        // The cursor also walks backwards.
        for (double x = 1; x >= 0; x -= 0.07)
            EXPECT_NEAR(EvaluateSplinePieces(pieces, x, cursor), exact(x, c[0], c[1], c[2], c[3]), 2e-3);
    }
    // Hostile control points: bounded work, finite or not.
    EXPECT_TRUE(std::isnan(QSplineGraph(0.5, NAN, 0, 1, 1)));
    (void)QSplineGraph(0.5, 1e300, -1e300, -1e300, 1e300);
    // Extreme control points must still keep the piece count within 4096.
    EXPECT_LE(QSplinePieces(1e300, -1e300, -1e300, 1e300).size(), 4096u);
    // Each coordinate is printed with five decimals, which is the same name seen in the folded
    // listing above.
    EXPECT_EQ(QSplineOptName(0.42, 0, 0.58, 1), "QSplineGraph-opt(0.42000:0.00000;0.58000:1.00000)");
}

}  // namespace
}  // namespace kv
