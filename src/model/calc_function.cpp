/*
 * Provides the calculator's function objects and the case-insensitive registry where names are
 * looked up. Constants, live variables, math wrappers, a random source and an optimising power
 * function all derive from TCalcFunc and differ only in Call and in whether they are pure. The
 * registry is built on first use with the built-ins, hashes names with ASCII case folded into 16
 * buckets, and replaces an entry when the same name is registered again. Lookups take a shared
 * lock and registration an exclusive one, and the registry is never destroyed.
 */
#include "model/calc_function.h"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "model/spline_graph.h"

namespace kv {

TCalcFunc::TCalcFunc(std::string name, int arg_count, bool pure)
    : name_(std::move(name)), arg_count_(arg_count), pure_(pure) {}

// The default declines: no argument absorbed, no replacement.
TRef<TCalcFunc> TCalcFunc::Specialise(std::span<const double>, int& consumed) {
    consumed = 0;
    return nullptr;
}

bool SameCalcName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only ASCII A to Z are folded, so "PI" equals "pi" while other bytes must match exactly.
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

namespace {

class TMathConst : public TCalcFunc {
public:
    TMathConst(std::string name, double value) : TCalcFunc(std::move(name), 0, true), value_(value) {}
    double Call(const double*) override { return value_; }

private:
    double value_;
};

template <class T>
class TCalcVariable : public TCalcFunc {
public:
    TCalcVariable(std::string name, const T* value, double scale)
        : TCalcFunc(std::move(name), 0, false), value_(value), scale_(scale) {}
    // Not pure, so the pointee is read at every call rather than folded; float values are widened
    // before scaling.
    double Call(const double*) override { return double(*value_) * scale_; }

private:
    const T* value_;
    double scale_;
};

// Random(2147483647) / 2147483646: a uniform integer below 2^31 - 1, so the result may
// reach 1. The generator is a shared SplitMix64 step, cheap and allocation-free.
class TRandomFunc : public TCalcFunc {
public:
    TRandomFunc() : TCalcFunc("Rnd", 0, false) {}
    double Call(const double*) override {
        static std::atomic<uint64_t> state{0x9E3779B97F4A7C15ull};
        uint64_t z =
            state.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The remainder lies in 0 to 2147483646, so dividing by 2147483646 gives a value in 0 to
        // 1, with both ends possible.
        return double(z % 2147483647ull) / 2147483646.0;
    }
};

class TMathWrapper1 : public TCalcFunc {
public:
    using Fn = double (*)(double);
    TMathWrapper1(std::string name, Fn fn) : TCalcFunc(std::move(name), 1, true), fn_(fn) {}
    double Call(const double* a) override { return fn_(a[0]); }

private:
    Fn fn_;
};

class TMathWrapper2 : public TCalcFunc {
public:
    using Fn = double (*)(double, double);
    TMathWrapper2(std::string name, Fn fn) : TCalcFunc(std::move(name), 2, true), fn_(fn) {}
    double Call(const double* a) override { return fn_(a[0], a[1]); }

private:
    Fn fn_;
};

class TMathWrapper3 : public TCalcFunc {
public:
    using Fn = double (*)(double, double, double);
    TMathWrapper3(std::string name, Fn fn) : TCalcFunc(std::move(name), 3, true), fn_(fn) {}
    double Call(const double* a) override { return fn_(a[0], a[1], a[2]); }

private:
    Fn fn_;
};

double Sqr(double x) {
    return x * x;
}

// Power with a constant exponent of 2 becomes a plain square.
class TPowerOptFunc : public TMathWrapper2 {
public:
    explicit TPowerOptFunc(std::string name)
        : TMathWrapper2(std::move(name), [](double a, double b) { return std::pow(a, b); }) {}
    TRef<TCalcFunc> Specialise(std::span<const double> constants, int& consumed) override {
        consumed = 0;
        // Only a last constant within 1e-6 of 2 is absorbed: Power(x, 2) becomes Sqr(x), while
        // Power(x, 3) stays as it is.
        if (constants.empty() || std::fabs(constants.back() - 2) >= 1e-6) return nullptr;
        consumed = 1;
        // Resolved through the registry, so a later registration of "Sqr" is the one used.
        return FindCalcFunction("Sqr");
    }
};

struct TRegistry {
    static constexpr size_t kBuckets = 16;
    std::array<std::vector<TRef<TCalcFunc>>, kBuckets> buckets;
    std::shared_mutex lock;

    // Case is folded before hashing so names differing only in case share a bucket, which Add and
    // FindCalcFunction rely on. Example: "Pi" and "PI" both hash to 112 * 31 + 105 = 3577, bucket
    // 3577 % 16 = 9.
    static size_t Bucket(std::string_view name) {
        uint32_t h = 0;
        for (char c : name) {
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
            h = h * 31 + uint8_t(c);
        }
        return h % kBuckets;
    }
    void Add(TRef<TCalcFunc> f) {
        auto& bucket = buckets[Bucket(f->Name())];
        for (auto& old : bucket)
            if (SameCalcName(old->Name(), f->Name())) {
                // The entry is replaced in place, so registering "sin" replaces the built-in
                // "Sin".
                old = std::move(f);
                return;
            }
        bucket.push_back(std::move(f));
    }
};

void AddBuiltins(TRegistry& r) {
    r.Add(MakeRef<TMathConst>("Pi", 3.141592653589793));
    r.Add(MakeRef<TMathWrapper1>("Sin", [](double x) { return std::sin(x); }));
    r.Add(MakeRef<TMathWrapper1>("Cos", [](double x) { return std::cos(x); }));
    r.Add(MakeRef<TMathWrapper1>("Tan", [](double x) { return std::tan(x); }));
    // tan(0) is 0, so Cotan(0) is infinite, which fails that evaluation.
    r.Add(MakeRef<TMathWrapper1>("Cotan", [](double x) { return 1 / std::tan(x); }));
    r.Add(MakeRef<TMathWrapper1>("ArcSin", [](double x) { return std::asin(x); }));
    r.Add(MakeRef<TMathWrapper1>("ArcCos", [](double x) { return std::acos(x); }));
    r.Add(MakeRef<TMathWrapper1>("ArcTan", [](double x) { return std::atan(x); }));
    r.Add(MakeRef<TMathWrapper2>("ArcTan2", [](double y, double x) { return std::atan2(y, x); }));
    r.Add(MakeRef<TMathWrapper2>("Hypot", [](double a, double b) { return std::hypot(a, b); }));
    r.Add(MakeRef<TMathWrapper1>("Sqrt", [](double x) { return std::sqrt(x); }));
    r.Add(MakeRef<TPowerOptFunc>("Power"));
    r.Add(MakeRef<TPowerOptFunc>("Pow"));
    r.Add(MakeRef<TMathWrapper1>("Sqr", Sqr));
    r.Add(MakeRef<TMathWrapper1>("Abs", [](double x) { return std::fabs(x); }));
    // Keeps the sign of x: Frac(-1.25) is -0.25.
    r.Add(MakeRef<TMathWrapper1>("Frac", [](double x) { return x - std::trunc(x); }));
    // The default rounding mode rounds halves to even.
    r.Add(MakeRef<TMathWrapper1>("Round", [](double x) { return std::nearbyint(x); }));
    r.Add(MakeRef<TMathWrapper1>("Trunc", [](double x) { return std::trunc(x); }));
    r.Add(MakeRef<TMathWrapper1>("Ceil", [](double x) { return std::ceil(x); }));
    r.Add(MakeRef<TMathWrapper3>("Lerp", [](double a, double b, double t) { return a + (b - a) * t; }));
    r.Add(MakeRef<TRandomFunc>());
    r.Add(MakeQSplineGraphFunction());
}

TRegistry& Registry() {
    // The static initialiser runs once, and thread-safely, so the built-ins are added without
    // taking the lock.
    static TRegistry* registry = [] {
        auto* r = new TRegistry;  // lives for the process: compiled lists may hold its functions
        AddBuiltins(*r);
        return r;
    }();
    return *registry;
}

}  // namespace

TRef<TCalcFunc> MakeCalcConstant(std::string name, double value) {
    return MakeRef<TMathConst>(std::move(name), value);
}

TRef<TCalcFunc> MakeCalcVariable(std::string name, const double* value, double scale) {
    return MakeRef<TCalcVariable<double>>(std::move(name), value, scale);
}

TRef<TCalcFunc> MakeCalcVariable(std::string name, const float* value, double scale) {
    return MakeRef<TCalcVariable<float>>(std::move(name), value, scale);
}

void RegisterCalcFunction(TRef<TCalcFunc> function) {
    if (!function) return;
    TRegistry& r = Registry();
    std::unique_lock guard(r.lock);
    // Returned references keep a replaced function alive for whoever already holds it.
    r.Add(std::move(function));
}

TRef<TCalcFunc> FindCalcFunction(std::string_view name) {
    TRegistry& r = Registry();
    std::shared_lock guard(r.lock);
    for (auto& f : r.buckets[TRegistry::Bucket(name)])
        if (SameCalcName(f->Name(), name)) return f;
    return nullptr;
}

}  // namespace kv
