#pragma once
// The compiled form of an expression: a command list for a small stack machine, and the
// evaluation stack it runs on. Running a list allocates nothing once its stack has grown
// to the depth the list needs.

#include <cstdint>
#include <string>
#include <vector>

#include "model/calc_function.h"

namespace kv {

// Operation codes; a code of kCalcCall + n calls a function of n arguments.
enum TCalcOp : uint8_t {
    kCalcLoad = 0,  // push the operand
    kCalcNeg = 1,   // top := -top
    kCalcAdd = 2,   // pop b; top := top + b
    kCalcSub = 3,   // pop b; top := top - b
    kCalcMul = 4,   // pop b; top := top * b
    kCalcDiv = 5,   // pop b; top := top / b
    kCalcAddC = 6,  // top := top + operand
    kCalcMulC = 7,  // top := top * operand
    kCalcCSub = 8,  // top := operand - top
    kCalcCDiv = 9,  // top := operand / top
    kCalcCall = 10,
};

struct TCalcCmd {
    uint8_t code = kCalcLoad;
    TCalcFunc* func = nullptr;  // calls only; kept alive by the list
    double operand = 0;

    bool IsCall() const { return code >= kCalcCall; }
    int CallArgs() const { return code - kCalcCall; }
};

// "load", "neg", ..., "call(2)".
std::string CalcOpName(uint8_t code);

class TCalcCmdList {
public:
    int Count() const { return int(cmds_.size()); }
    bool Empty() const { return cmds_.empty(); }
    const TCalcCmd& operator[](int i) const { return cmds_[size_t(i)]; }
    TCalcCmd& operator[](int i) { return cmds_[size_t(i)]; }
    const TCalcCmd& Back() const { return cmds_.back(); }
    TCalcCmd& Back() { return cmds_.back(); }

    void Append(const TCalcCmd& cmd) { cmds_.push_back(cmd); }
    void Remove(int at, int count = 1);
    void PopBack() { cmds_.pop_back(); }
    void Clear();
    // Keeps a function alive for as long as the list refers to it.
    TCalcFunc* Hold(TRef<TCalcFunc> func);

    // Checks the stack effect of the whole list and records the depth it needs; false
    // (and the list is cleared) unless it leaves exactly one value.
    bool Finish();
    int MaxDepth() const { return max_depth_; }

    // One command a line: "load 2", "mulc -1", "call(1) Sin"; "--nocmd--" when empty.
    std::string ToText() const;

private:
    std::vector<TCalcCmd> cmds_;
    std::vector<TRef<TCalcFunc>> held_;
    int max_depth_ = 0;
};

class TCalcStack {
public:
    TCalcStack() { values_.resize(8); }
    // Makes room for `depth` values (grows by doubling).
    void Reserve(int depth);
    double* Data() { return values_.data(); }
    int Capacity() const { return int(values_.size()); }
    // Values left by the last run.
    int Count() const { return count_; }
    void SetCount(int count) { count_ = count; }

private:
    std::vector<double> values_;
    int count_ = 0;
};

// Runs the list. Fails on an empty list, on a function that throws, and on any step that
// gives a non-finite number (arithmetic on doubles does not raise, so this stands for the
// error an overflow or a division by zero would be); `result` is then 0.
bool CalcExecute(const TCalcCmdList& list, TCalcStack& stack, double& result);

}  // namespace kv
