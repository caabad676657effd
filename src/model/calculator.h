#pragma once
// The expression calculator: compiles a small arithmetic expression once into a command
// list for a stack machine (folding constants and simplifying as it goes) and evaluates
// it as often as needed without allocating.
//
//   TCalcExpression e;
//   if (e.Compile("Sin(T * Pi) * 0.1 + value", resolver)) ... e.Value() every frame
//
// Grammar: Expression = Term {("+"|"-") Term}; Term = Factor {("*"|"/") Factor};
// Factor = {"+"|"-"} ("(" Expression ")" | number | name ["(" args ")"]). Names are letters,
// digits, "_" and "." (so "Pos.X" is one name); the host's resolver is asked first, then
// the registry of functions. Expressions are hostile input: nesting is limited, and
// evaluation never gives a non-finite number.

#include <functional>
#include <string>
#include <string_view>

#include "model/calc_program.h"

namespace kv {

enum class TCalcError : int {
    None = 0,            // "No Error"
    Expected = 1,        // "Expected" and what was expected
    InvalidNumber = 2,   // "Invalid Number Format"
    DivisionByZero = 3,  // "Division by Zerro"
    Unknown = 4,         // "Unknown Function or Variable"
    CallError = 5,       // "Function Call Error" and the call
    TooDeep = 6,         // "Expression Too Deep": more nesting than kMaxCalcNesting
};

const char* CalcErrorText(TCalcError error);

// Parentheses and argument lists nest at most this deep.
constexpr int kMaxCalcNesting = 200;

// Turns a name into a function (a constant, a live variable or any function), or nullptr
// to let the registry decide.
using TCalcResolver = std::function<TRef<TCalcFunc>(std::string_view name)>;

class TCalcParser {
public:
    // On failure the command list is empty and the error describes the first problem.
    bool Compile(std::string_view text, const TCalcResolver& resolver = {});

    TCalcCmdList& Commands() { return list_; }
    TCalcError Error() const { return error_; }
    // The error's text with its detail: Expected ")", Unknown Function or Variable: foo.
    const std::string& ErrorText() const { return error_text_; }
    // Byte offset in the text where the error was found.
    int ErrorPos() const { return error_pos_; }

private:
    TCalcCmdList list_;
    TCalcError error_ = TCalcError::None;
    std::string error_text_;
    int error_pos_ = 0;
};

// A compiled expression with its own stack.
class TCalcExpression {
public:
    bool Compile(std::string_view text, const TCalcResolver& resolver = {});
    bool IsCompiled() const { return !list_.Empty(); }
    // False, with result 0, when the expression is not compiled or fails.
    bool Evaluate(double& result) { return CalcExecute(list_, stack_, result); }
    double Value() {
        double r;
        Evaluate(r);
        return r;
    }
    const TCalcCmdList& Commands() const { return list_; }
    TCalcError Error() const { return error_; }
    const std::string& ErrorText() const { return error_text_; }

private:
    TCalcCmdList list_;
    TCalcStack stack_;
    TCalcError error_ = TCalcError::None;
    std::string error_text_;
};

}  // namespace kv
