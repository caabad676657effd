#pragma once
// Functions of the expression calculator: the built-in mathematics, the names a host
// resolves (constants and live variables) and the process-wide registry where the parser
// looks a name up when the host does not know it.
//
// A function is called once per evaluation of a compiled expression, so Call must not
// allocate; it may return a non-finite number, which makes that evaluation fail.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/ref_ptr.h"

namespace kv {

class TCalcFunc : public TRefObject {
public:
    // Arguments a function may take; the parser refuses more.
    static constexpr int kMaxArgs = 16;

    TCalcFunc(std::string name, int arg_count, bool pure);

    const std::string& Name() const { return name_; }
    int ArgCount() const { return arg_count_; }
    // Pure functions give the same result for the same arguments and are evaluated at
    // compile time when all their arguments are constants.
    bool IsPure() const { return pure_; }

    // `args` holds ArgCount() values, the first argument first.
    virtual double Call(const double* args) = 0;

    // Offered when the last constants.size() arguments are constants (and not all
    // arguments are): a function of fewer arguments that has absorbed the last `consumed`
    // of them, or nullptr.
    virtual TRef<TCalcFunc> Specialise(std::span<const double> constants, int& consumed);

private:
    std::string name_;
    int arg_count_;
    bool pure_;
};

// A named number: pure, no arguments, folded into the expression.
TRef<TCalcFunc> MakeCalcConstant(std::string name, double value);
// A live value read at every evaluation, multiplied by `scale`; the pointee must outlive
// the compiled expression.
TRef<TCalcFunc> MakeCalcVariable(std::string name, const double* value, double scale = 1);
TRef<TCalcFunc> MakeCalcVariable(std::string name, const float* value, double scale = 1);

// The registry: names compare without regard to ASCII letter case. The built-in functions
// are registered on first use; a later registration of a name replaces the earlier one.
void RegisterCalcFunction(TRef<TCalcFunc> function);
// The registered function of that name, or nullptr.
TRef<TCalcFunc> FindCalcFunction(std::string_view name);

// ASCII case-insensitive comparison of names.
bool SameCalcName(std::string_view a, std::string_view b);

}  // namespace kv
