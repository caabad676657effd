/*
 * Converts INI value text to and from integers, reals and flags, and splits a value at a
 * separator. The integer parsers accept only leading spaces, one sign and digits, and report
 * overflow as nullopt. The real parser checks the grammar itself and works out the decimal
 * magnitude, so it can tell overflow, which fails, from underflow, which reads as zero. TCommaList
 * records separator positions once, so each field can be cut out without a rescan.
 */
#include "config/ini_value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kv {

namespace {

// Empty text, only spaces, or only a sign gives nullopt, and so do trailing spaces.
template <class T>
std::optional<T> ParseInteger(std::string_view v) {
    size_t i = 0;
    while (i < v.size() && v[i] == ' ') ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    if (i == v.size()) return std::nullopt;
    // Accumulate negatively so that the minimum of the type reads too.
    constexpr T kMin = std::numeric_limits<T>::min();
    T acc = 0;
    for (; i < v.size(); ++i) {
        char c = v[i];
        if (c < '0' || c > '9') return std::nullopt;
        int d = c - '0';
        // This rejects the step when acc * 10 - d would fall below the minimum. For int32,
        // "-2147483648" reaches the minimum and is kept. "2147483648" reaches the same value but
        // is refused below, because it cannot be negated.
        if (acc < (kMin + d) / 10) return std::nullopt;
        acc = T(acc * 10 - d);
    }
    if (!negative) {
        if (acc == kMin) return std::nullopt;
        acc = -acc;
    }
    return acc;
}

}  // namespace

std::optional<int32_t> ParseIniInteger(std::string_view value) {
    return ParseInteger<int32_t>(value);
}
std::optional<int64_t> ParseIniInt64(std::string_view value) {
    return ParseInteger<int64_t>(value);
}

// No blanks are allowed. The grammar is an optional sign, digits with at most one point, and an
// optional e or E with an optional sign and digits. Anything else gives nullopt.
std::optional<double> ParseIniReal(std::string_view v) {
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    size_t mantissa = i;
    int digits = 0, points = 0;
    // Decimal exponent of the first significant digit, to tell overflow from underflow.
    int64_t magnitude = 0;
    bool significant = false;
    int64_t int_digits = 0, leading_fraction_zeros = 0;
    for (; i < v.size(); ++i) {
        char c = v[i];
        if (c == '.') {
            if (++points > 1) return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            ++digits;
            if (c != '0') significant = true;
            if (points == 0) {
                if (significant) ++int_digits;
            } else if (!significant) {
                ++leading_fraction_zeros;
            }
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    int64_t exponent = 0;
    if (i < v.size()) {
        if (v[i] != 'e' && v[i] != 'E') return std::nullopt;
        ++i;
        bool exp_negative = false;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) exp_negative = v[i++] == '-';
        if (i == v.size()) return std::nullopt;
        for (; i < v.size(); ++i) {
            if (v[i] < '0' || v[i] > '9') return std::nullopt;
            // Exponent digits past this bound are still checked but no longer added, so the value
            // cannot overflow.
            if (exponent < 100000000) exponent = exponent * 10 + (v[i] - '0');
        }
        if (exp_negative) exponent = -exponent;
    }
    // All-zero mantissas skip from_chars and keep their sign.
    if (!significant) return negative ? -0.0 : 0.0;
    // Examples: "123.4e5" has 3 integer digits, so 2 + 5 = 7. "0.004e-2" has 2 leading fraction
    // zeros, so -3 - 2 = -5.
    magnitude = (int_digits > 0 ? int_digits - 1 : -(leading_fraction_zeros + 1)) + exponent;

    double result = 0;
    auto [end, ec] =
        std::from_chars(v.data() + mantissa, v.data() + v.size(), result, std::chars_format::general);
    // A positive magnitude means overflow, which fails. Otherwise it is underflow, read as zero,
    // and the sign is applied below.
    if (ec == std::errc::result_out_of_range) {
        if (magnitude > 0) return std::nullopt;
        result = 0;
    } else if (ec != std::errc() || end != v.data() + v.size()) {
        return std::nullopt;
    }
    return negative ? -result : result;
}

std::optional<bool> ParseIniFlag(std::string_view value) {
    // Only exactly "1" and "0" count; "true" or " 1" give nullopt.
    if (value == "1") return true;
    if (value == "0") return false;
    return std::nullopt;
}

std::string FormatIniInteger(int64_t value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Non-finite values write "0". Output is fixed with 16 fraction digits, then trailing zeros and a
// bare point are cut: 2.5 gives "2.5000000000000000", then "2.5". Negative zero becomes "0".
std::string FormatIniReal(double value) {
    if (!std::isfinite(value)) return "0";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 16);
    std::string s(buf, r.ptr);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

// While no separator has overflowed, up to five positions below 63 are packed 6 bits each into
// packed_. The first one that does not fit moves all packed positions into positions_, which then
// takes every later one.
TCommaList::TCommaList(std::string value, char separator) : value_(std::move(value)) {
    for (size_t i = 0; i < value_.size(); ++i) {
        if (value_[i] != separator) continue;
        int32_t pos = int32_t(i);
        if (positions_.empty() && separators_ < 5 && pos < 63) {
            packed_ |= uint32_t(pos) << (6 * separators_);
        } else {
            if (positions_.empty()) {
                // Move the packed positions into the array.
                for (int32_t k = 0; k < separators_; ++k)
                    positions_.push_back(int32_t((packed_ >> (6 * k)) & 63));
                packed_ = 0;
            }
            positions_.push_back(pos);
        }
        ++separators_;
    }
}

// Field i runs from just after separator i-1, or from the start, to separator i, or to the end
// when i equals separators_. In "a,,b", Text(1) is empty. Out-of-range i gives an empty view.
std::string_view TCommaList::Text(int32_t i) const {
    if (i < 0 || i >= Count()) return {};
    size_t begin = i == 0 ? 0 : size_t(Separator(i - 1)) + 1;
    size_t end = i == separators_ ? value_.size() : size_t(Separator(i));
    return std::string_view(value_).substr(begin, end - begin);
}

}  // namespace kv
