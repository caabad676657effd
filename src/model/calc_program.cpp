/*
 * Checks, prints and runs compiled calculator programs: flat lists of stack commands that push
 * operands, combine the top entries or call functions. TCalcCmdList keeps the commands plus
 * references to the functions they call, so their raw pointers stay valid. Finish must succeed
 * before CalcExecute: it simulates the stack depth, rejects any list that would underflow or not
 * leave exactly one value, and records the deepest level so execution can size its stack once and
 * skip bounds checks. CalcExecute fails on any non-finite intermediate value or a thrown
 * exception.
 */
#include "model/calc_program.h"

#include <charconv>
#include <cmath>

namespace kv {

std::string CalcOpName(uint8_t code) {
    static const char* const kNames[] = {"load", "neg",  "add",  "sub",  "mul",
                                         "div",  "addc", "mulc", "csub", "cdiv"};
    // The table order follows the op codes below kCalcCall; call codes print their offset from
    // kCalcCall.
    if (code < kCalcCall) return kNames[code];
    return "call(" + std::to_string(code - kCalcCall) + ")";
}

void TCalcCmdList::Remove(int at, int count) {
    cmds_.erase(cmds_.begin() + at, cmds_.begin() + at + count);
}

void TCalcCmdList::Clear() {
    cmds_.clear();
    held_.clear();
    max_depth_ = 0;
}

TCalcFunc* TCalcCmdList::Hold(TRef<TCalcFunc> func) {
    TCalcFunc* raw = func.get();
    // Duplicates are matched by pointer, so each function is held once however often it is called.
    for (auto& f : held_)
        if (f.get() == raw) return raw;
    held_.push_back(std::move(func));
    return raw;
}

bool TCalcCmdList::Finish() {
    int depth = 0, max_depth = 0;
    for (const TCalcCmd& c : cmds_) {
        if (c.IsCall()) {
            // A call needs a function and its arguments on the stack; it pops them and pushes one
            // result, so a 0-argument call pushes.
            if (!c.func || depth < c.CallArgs())
                depth = -1;
            else
                depth += 1 - c.CallArgs();
        } else if (c.code == kCalcLoad) {
            ++depth;
        } else if (c.code >= kCalcAdd && c.code <= kCalcDiv) {
            depth = depth >= 2 ? depth - 1 : -1;
        } else if (depth < 1) {
            // The remaining ops (neg, addc, mulc, csub, cdiv) rewrite the top in place and need
            // one value.
            depth = -1;
        }
        if (depth < 0) break;
        if (depth > max_depth) max_depth = depth;
    }
    // Example: load 2, load 3, add, mulc 4 gives depths 1, 2, 1, 1, so max_depth is 2 and the list
    // passes; a list that ends with two values fails and is emptied.
    if (depth != 1) {
        Clear();
        return false;
    }
    max_depth_ = max_depth;
    return true;
}

std::string TCalcCmdList::ToText() const {
    if (cmds_.empty()) return "--nocmd--";
    std::string text;
    for (const TCalcCmd& c : cmds_) {
        if (!text.empty()) text += '\n';
        text += CalcOpName(c.code);
        if (c.IsCall()) {
            text += ' ';
            text += c.func ? c.func->Name() : std::string("???");
        } else if (c.code == kCalcLoad || c.code >= kCalcAddC) {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof(buf), c.operand);
            text += ' ';
            text.append(buf, r.ptr);
        }
    }
    return text;
}

void TCalcStack::Reserve(int depth) {
    size_t size = values_.size();
    while (size < size_t(depth)) size *= 2;
    if (size != values_.size()) values_.resize(size);
}

bool CalcExecute(const TCalcCmdList& list, TCalcStack& stack, double& result) {
    result = 0;
    stack.SetCount(0);
    if (list.Empty()) return false;
    stack.Reserve(list.MaxDepth());
    double* s = stack.Data();
    int top = -1;  // Finish() proved that the list never pops an empty stack
    try {
        for (int i = 0, n = list.Count(); i < n; ++i) {
            const TCalcCmd& c = list[i];
            switch (c.code) {
                case kCalcLoad:
                    s[++top] = c.operand;
                    break;
                case kCalcNeg:
                    s[top] = -s[top];
                    break;
                case kCalcAdd:
                    --top;
                    s[top] += s[top + 1];
                    break;
                case kCalcSub:
                    --top;
                    s[top] -= s[top + 1];
                    break;
                case kCalcMul:
                    --top;
                    s[top] *= s[top + 1];
                    break;
                case kCalcDiv:
                    --top;
                    s[top] /= s[top + 1];
                    break;
                case kCalcAddC:
                    s[top] += c.operand;
                    break;
                case kCalcMulC:
                    s[top] *= c.operand;
                    break;
                case kCalcCSub:
                    s[top] = c.operand - s[top];
                    break;
                case kCalcCDiv:
                    s[top] = c.operand / s[top];
                    break;
                default: {
                    // The arguments are the top CallArgs() slots, first argument lowest; the
                    // result replaces them. Example: top 4 and 2 arguments give first 3, Call(s +
                    // 3), then top 3.
                    int first = top - c.CallArgs() + 1;
                    double value = c.func->Call(s + first);
                    top = first;
                    s[top] = value;
                    break;
                }
            }
            // Checked after every command: a division by zero giving infinity fails here, not just
            // at the end.
            if (!std::isfinite(s[top])) return false;
        }
    } catch (...) {
        return false;
    }
    // Finish guarantees one value is left, so the count is 1 on success.
    stack.SetCount(top + 1);
    result = s[top];
    return true;
}

}  // namespace kv
