/*
 * Compiles an arithmetic expression into a TCalcCmdList in one pass: a tokenizer with one token of
 * lookahead feeds a recursive-descent parser, and each grammar rule appends its commands to the
 * shared list as soon as its operands are parsed. Reductions simplify on the spot: constants are
 * folded, a constant side becomes an AddC, MulC, CSub or CDiv command merged with the command
 * before it, and pure functions with all-constant arguments are called at compile time. The first
 * error sets error, detail and pos, after which every step returns false; TCalcParser::Compile
 * then checks the list with Finish and turns the error into text.
 */
#include "model/calculator.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kv {

const char* CalcErrorText(TCalcError error) {
    switch (error) {
        case TCalcError::None:
            return "No Error";
        case TCalcError::Expected:
            return "Expected";
        case TCalcError::InvalidNumber:
            return "Invalid Number Format";
        case TCalcError::DivisionByZero:
            return "Division by Zerro";
        case TCalcError::Unknown:
            return "Unknown Function or Variable";
        case TCalcError::CallError:
            return "Function Call Error";
        case TCalcError::TooDeep:
            return "Expression Too Deep";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

namespace {

enum class TTok { End, Op, Number, Name, Unknown };

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Recursive-descent compiler; every step returns false once an error is recorded.
class TCompiler {
public:
    TCompiler(std::string_view text, const TCalcResolver& resolver, TCalcCmdList& list)
        : text_(text), resolver_(resolver), list_(list) {}

    // Reads the first token, then one whole expression; leftover input such as the "3" in "2 3" is
    // reported as an expected operator at that token, and a stray unknown byte as an unknown
    // operator.
    bool Run() {
        if (!Next() || !Expression(0)) return false;
        if (tok_ == TTok::Unknown) return UnknownOperator();
        if (tok_ != TTok::End) return Fail(TCalcError::Expected, "Operator");
        return true;
    }

    TCalcError error = TCalcError::None;
    std::string detail;
    int pos = 0;

private:
    // Errors point at the current token's start; a caller that wants another position sets
    // tok_pos_ first, as EmitCall does.
    bool Fail(TCalcError e, std::string what) {
        error = e;
        detail = std::move(what);
        pos = tok_pos_;
        return false;
    }
    bool UnknownOperator() { return Fail(TCalcError::Unknown, "unknown operator " + std::string(tok_text_)); }

    // ---- tokens -------------------------------------------------------------------

    bool Next() {
        while (at_ < text_.size() && uint8_t(text_[at_]) < uint8_t('!')) ++at_;
        // The skip above passes spaces and control characters; the unsigned compare keeps bytes
        // from 0x80 up, which become Unknown tokens. The position is taken after the skip so
        // errors point at the token itself.
        tok_pos_ = int(at_);
        if (at_ >= text_.size()) {
            tok_ = TTok::End;
            tok_text_ = {};
            return true;
        }
        size_t start = at_;
        char c = text_[at_];
        // Each operator is one byte, so IsOp can look at tok_text_[0] alone.
        if (c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == '-' || c == '/') {
            tok_ = TTok::Op;
            ++at_;
        } else if (IsDigit(c)) {
            tok_ = TTok::Number;
            // ScanNumber sets tok_text_ itself and may fail; a number never carries a sign, since
            // signs are read by Factor.
            return ScanNumber();
        } else if (IsLetter(c)) {
            tok_ = TTok::Name;
            // After the first letter a name may also hold digits and dots.
            while (at_ < text_.size() && (IsLetter(text_[at_]) || IsDigit(text_[at_]) || text_[at_] == '.'))
                ++at_;
        } else {
            // Any other byte is a one-byte Unknown token, reported only when the parser reaches
            // it.
            tok_ = TTok::Unknown;
            ++at_;
        }
        tok_text_ = text_.substr(start, at_ - start);
        return true;
    }

    bool ScanNumber() {
        size_t start = at_;
        // The zero counts let an out-of-range value be told apart as too small or too large.
        size_t lead_zeros = 0, int_digits = 0, frac_zeros = 0;
        bool nonzero = false;
        for (; at_ < text_.size() && IsDigit(text_[at_]); ++at_) {
            if (!nonzero && text_[at_] == '0')
                ++lead_zeros;
            else
                nonzero = true;
        }
        // Integer digits left after the leading zeros; for "007.5" this is 3 - 2 = 1.
        int_digits = at_ - start - lead_zeros;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            for (; at_ < text_.size() && IsDigit(text_[at_]); ++at_) {
                if (!nonzero && text_[at_] == '0')
                    ++frac_zeros;
                else
                    nonzero = true;
            }
        }
        int64_t exponent = 0;
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            bool negative = false;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
                negative = text_[at_++] == '-';
            // The exponent stops growing at a million, which keeps it from overflowing while still
            // placing any out-of-range value on the right side of zero.
            size_t digits = at_;
            for (; at_ < text_.size() && IsDigit(text_[at_]); ++at_)
                if (exponent < 1000000) exponent = exponent * 10 + (text_[at_] - '0');
            // An "e" with no digits after it, as in "1e" or "1e+", is malformed.
            if (at_ == digits) {
                tok_text_ = text_.substr(start, at_ - start);
                return Fail(TCalcError::InvalidNumber, std::string(tok_text_));
            }
            if (negative) exponent = -exponent;
        }
        tok_text_ = text_.substr(start, at_ - start);
        const char* first = tok_text_.data();
        auto r = std::from_chars(first, first + tok_text_.size(), number_);
        // The decimal exponent of the first significant digit decides: for "5e400" it is 0 + 400 =
        // 400, too large; for "0.001e-400" int_digits is 0 and frac_zeros 2, giving -400 - 2 - 1 =
        // -403, so the value reads as 0.
        if (r.ec == std::errc::result_out_of_range) {
            // Too small reads as 0; too large is not a number we can hold.
            int64_t magnitude =
                int_digits > 0 ? int64_t(int_digits) - 1 + exponent : exponent - int64_t(frac_zeros) - 1;
            if (!nonzero || magnitude < 0)
                number_ = 0;
            else
                return Fail(TCalcError::InvalidNumber, std::string(tok_text_));
        } else if (r.ec != std::errc() || r.ptr != first + tok_text_.size() || !std::isfinite(number_)) {
            // Any other parse error, a partial read or a non-finite value is an invalid number.
            return Fail(TCalcError::InvalidNumber, std::string(tok_text_));
        }
        return true;
    }

    bool IsOp(char op) const { return tok_ == TTok::Op && tok_text_[0] == op; }

    // ---- grammar ------------------------------------------------------------------

    bool Expression(int depth) { return Chain(depth, &TCompiler::Term, '+', '-'); }
    bool Term(int depth) { return Chain(depth, &TCompiler::Factor, '*', '/'); }

    // operand {(op1 | op2) operand}, reduced from the left.
    bool Chain(int depth, bool (TCompiler::*operand)(int), char op1, char op2) {
        // start marks where the left operand's commands begin; after each Reduce everything from
        // start to the end is the running result, so "a-b-c" reduces a-b before c.
        int start = list_.Count();
        if (!(this->*operand)(depth)) return false;
        while (IsOp(op1) || IsOp(op2)) {
            char op = tok_text_[0];
            if (!Next()) return false;
            // right marks where the next operand begins, so Reduce can tell whether each side is a
            // single constant load.
            int right = list_.Count();
            if (!(this->*operand)(depth) || !Reduce(op, start, right)) return false;
        }
        return true;
    }

    bool Factor(int depth) {
        // Leading signs collapse into one flag, so "--x" emits no negation at all; the sign binds
        // tighter than "*", so "-a*b" negates a.
        bool negate = false;
        while (IsOp('+') || IsOp('-')) {
            if (tok_text_[0] == '-') negate = !negate;
            if (!Next()) return false;
        }
        // Taken after the signs so only the operand's own commands are tested for a constant.
        int start = list_.Count();
        if (IsOp('(')) {
            // Checked before recursing, so nesting deeper than kMaxCalcNesting fails without
            // growing the call stack further.
            if (depth >= kMaxCalcNesting) return Fail(TCalcError::TooDeep, {});
            if (!Next() || !Expression(depth + 1)) return false;
            if (tok_ == TTok::Unknown) return UnknownOperator();
            if (!IsOp(')')) return Fail(TCalcError::Expected, "Operator or \")\"");
            if (!Next()) return false;
        } else if (!Primary(depth)) {
            return false;
        }
        if (negate) {
            // A lone constant load is negated in place, so "-3" compiles to load -3 rather than
            // load 3, neg.
            if (IsConstant(start, list_.Count()))
                list_.Back().operand = -list_.Back().operand;
            else
                list_.Append({kCalcNeg, nullptr, 0});
        }
        return true;
    }

    bool Primary(int depth) {
        if (tok_ == TTok::Number) {
            list_.Append({kCalcLoad, nullptr, number_});
            return Next();
        }
        if (tok_ == TTok::Unknown)
            return Fail(TCalcError::Unknown, "unknown operator " + std::string(tok_text_));
        if (tok_ != TTok::Name) return Fail(TCalcError::Expected, "Expression");

        std::string_view name = tok_text_;
        int name_pos = tok_pos_;
        // The host resolver gets the name first; the registry is asked only when it gives null or
        // there is no resolver.
        TRef<TCalcFunc> func = resolver_ ? resolver_(name) : nullptr;
        if (!func) func = FindCalcFunction(name);
        // Next has not been called yet, so the error position is the name's.
        if (!func) return Fail(TCalcError::Unknown, std::string(name));
        if (!Next()) return false;

        int n = func->ArgCount();
        // The count bounds the starts and args arrays, which hold kMaxArgs entries.
        if (n < 0 || n > TCalcFunc::kMaxArgs) return Fail(TCalcError::CallError, std::string(name));
        int starts[TCalcFunc::kMaxArgs];
        if (n > 0) {
            // A function without arguments takes no parentheses; only calls with arguments add
            // nesting.
            if (depth >= kMaxCalcNesting) return Fail(TCalcError::TooDeep, {});
            if (!IsOp('(')) return Fail(TCalcError::Expected, "\"(\"");
            if (!Next()) return false;
            for (int i = 0; i < n; ++i) {
                // EmitCall uses these starts to find each argument's commands.
                starts[i] = list_.Count();
                if (!Expression(depth + 1)) return false;
                const char* sep = i + 1 < n ? "," : ")";
                if (!IsOp(*sep)) {
                    if (tok_ == TTok::Unknown) return UnknownOperator();
                    return Fail(TCalcError::Expected, std::string("\"") + sep + "\"");
                }
                if (!Next()) return false;
            }
        }
        // The call's text runs from the name up to the next token, for the message if the call
        // fails.
        std::string_view call_text = text_.substr(size_t(name_pos), size_t(tok_pos_ - name_pos));
        return EmitCall(std::move(func), starts, n, call_text, name_pos);
    }

    // ---- emitting with simplification --------------------------------------------------

    // The commands [start, end) are one constant load.
    bool IsConstant(int start, int end) const { return end == start + 1 && list_[start].code == kCalcLoad; }

    bool Reduce(char op, int left, int right) {
        int end = list_.Count();
        bool lc = IsConstant(left, right), rc = IsConstant(right, end);
        // A constant zero divisor is a compile-time error whatever the left side is; -0 compares
        // equal to 0 and is caught too.
        if (rc && op == '/' && list_[right].operand == 0) return Fail(TCalcError::DivisionByZero, {});
        if (lc && rc) {
            double a = list_[left].operand, b = list_[right].operand;
            double r = op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : a / b;
            // A fold that overflows is left to run, and to fail, at evaluation.
            if (std::isfinite(r)) {
                list_.PopBack();
                list_.Back().operand = r;
                return true;
            }
        } else if (rc) {
            double k = list_[right].operand;
            list_.PopBack();
            if (op == '*')
                EmitMulC(k);
            else if (op == '/')
                EmitMulC(1 / k);
            else
                EmitAddC(op == '+' ? k : -k);
            return true;
        } else if (lc) {
            double k = list_[left].operand;
            list_.Remove(left);  // it lies before the right operand's commands
            if (op == '*')
                EmitMulC(k);
            else if (op == '+')
                EmitAddC(k);
            else
                EmitTail(op == '-' ? kCalcCSub : kCalcCDiv, k);
            return true;
        }
        // Neither side constant, or a fold that overflowed: both values stay on the stack for a
        // two-operand command.
        uint8_t code = op == '+' ? kCalcAdd : op == '-' ? kCalcSub : op == '*' ? kCalcMul : kCalcDiv;
        list_.Append({code, nullptr, 0});
        return true;
    }

    // Merges with the command that produced the operand: -x * k becomes x * (-k), (x * c) * k
    // becomes x * (c*k), and (c / x) * k becomes (c*k) / x.
    void EmitMulC(double k) {
        TCalcCmd& last = list_.Back();
        if (last.code == kCalcNeg) {
            last = {kCalcMulC, nullptr, -k};
        } else if (last.code == kCalcMulC || last.code == kCalcCDiv) {
            last.operand *= k;
        } else {
            list_.Append({kCalcMulC, nullptr, k});
        }
        Tidy();
    }

    // Likewise -x + k becomes k - x and (c - x) + k becomes (c+k) - x; "3 - x*2 + 1" goes from
    // call x, mulc 2, csub 3 to call x, mulc 2, csub 4.
    void EmitAddC(double k) {
        TCalcCmd& last = list_.Back();
        if (last.code == kCalcNeg) {
            last = {kCalcCSub, nullptr, k};
        } else if (last.code == kCalcAddC || last.code == kCalcCSub) {
            last.operand += k;
        } else {
            list_.Append({kCalcAddC, nullptr, k});
        }
        Tidy();
    }

    // CSub and CDiv are not merged with the command before them; Tidy may still turn CSub 0 into a
    // negation.
    void EmitTail(uint8_t code, double k) {
        list_.Append({code, nullptr, k});
        Tidy();
    }

    // Multiplying by 1 or adding 0 does nothing; multiplying by -1 or subtracting from 0
    // is a negation.
    void Tidy() {
        // The tests use a 1e-8 tolerance, so an operand that close to 1, -1 or 0 is treated as
        // that value.
        TCalcCmd& last = list_.Back();
        if (last.code == kCalcMulC) {
            if (std::fabs(last.operand - 1) < 1e-8)
                list_.PopBack();
            else if (std::fabs(last.operand + 1) < 1e-8)
                last = {kCalcNeg, nullptr, 0};
        } else if (last.code == kCalcAddC) {
            if (std::fabs(last.operand) < 1e-8) list_.PopBack();
        } else if (last.code == kCalcCSub) {
            if (std::fabs(last.operand) < 1e-8) last = {kCalcNeg, nullptr, 0};
        }
    }

    bool EmitCall(TRef<TCalcFunc> func, const int* starts, int n, std::string_view call_text, int call_pos) {
        int end = list_.Count();
        int constants = 0;
        // Counts constant arguments from the last backwards; argument i spans starts[i] to the
        // next start, or to the end, and counting stops at the first that is not a single load.
        for (int i = n - 1; i >= 0; --i) {
            if (!IsConstant(starts[i], i + 1 < n ? starts[i + 1] : end)) break;
            ++constants;
        }
        double args[TCalcFunc::kMaxArgs];
        // Only the trailing constant arguments are copied, each into its own position.
        for (int i = n - constants; i < n; ++i) args[i] = list_[starts[i]].operand;

        if (func->IsPure() && constants == n) {
            double r = 0;
            bool ok = true;
            try {
                r = func->Call(args);
            } catch (...) {
                ok = false;
            }
            if (!ok || !std::isfinite(r)) {
                // The error is placed at the function name rather than at the token after the
                // call.
                tok_pos_ = call_pos;
                return Fail(TCalcError::CallError, std::string(call_text));
            }
            // All n arguments are single loads lying together from starts[0], so removing n
            // commands there drops them all.
            if (n > 0) list_.Remove(starts[0], n);
            list_.Append({kCalcLoad, nullptr, r});
            return true;
        }
        if (constants > 0) {
            int consumed = 0;
            // The result is used only if it consumed between one and all of the trailing constants
            // and takes exactly the arguments that remain.
            TRef<TCalcFunc> special = func->Specialise({args + n - constants, size_t(constants)}, consumed);
            if (special && consumed > 0 && consumed <= constants && special->ArgCount() == n - consumed) {
                // The consumed constants are the last loads in the list, so popping them leaves
                // the other arguments' commands in place.
                for (int i = 0; i < consumed; ++i) list_.PopBack();
                func = std::move(special);
                n -= consumed;
            }
        }
        // The list holds the function, so the raw pointer in the command stays valid while the
        // list lives.
        TCalcFunc* raw = list_.Hold(std::move(func));
        list_.Append({uint8_t(kCalcCall + n), raw, 0});
        return true;
    }

    // A view into the caller's text, which must outlive the compiler; at_ is the next unread byte
    // and the tok_ fields describe the current token.
    std::string_view text_;
    const TCalcResolver& resolver_;
    TCalcCmdList& list_;
    size_t at_ = 0;
    TTok tok_ = TTok::End;
    std::string_view tok_text_;
    int tok_pos_ = 0;
    double number_ = 0;
};

}  // namespace

bool TCalcParser::Compile(std::string_view text, const TCalcResolver& resolver) {
    list_.Clear();
    TCompiler compiler(text, resolver, list_);
    // Finish can reject a list that Run accepted, leaving the compiler's error at None.
    bool ok = compiler.Run() && list_.Finish();
    if (!ok) {
        list_.Clear();
        // Such a failure is reported as a bare Expected at position 0.
        error_ = compiler.error == TCalcError::None ? TCalcError::Expected : compiler.error;
        error_text_ = CalcErrorText(error_);
        if (!compiler.detail.empty()) {
            // Expected reads on into its detail, as in Expected ")"; other errors put a colon
            // before it.
            error_text_ += error_ == TCalcError::Expected ? " " : ": ";
            error_text_ += compiler.detail;
        }
        error_pos_ = compiler.pos;
        return false;
    }
    error_ = TCalcError::None;
    error_text_ = CalcErrorText(error_);
    error_pos_ = 0;
    return true;
}

bool TCalcExpression::Compile(std::string_view text, const TCalcResolver& resolver) {
    TCalcParser parser;
    bool ok = parser.Compile(text, resolver);
    // The list is moved out even on failure, when it is empty, so IsCompiled turns false; the
    // error position is not kept.
    list_ = std::move(parser.Commands());
    error_ = parser.Error();
    error_text_ = parser.ErrorText();
    // Growing the stack to the list's depth now lets evaluation run without allocating.
    if (ok) stack_.Reserve(list_.MaxDepth());
    return ok;
}

}  // namespace kv
