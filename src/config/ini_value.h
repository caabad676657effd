#pragma once
// How INI values read as numbers and flags, and how numbers are written back. Values are
// trimmed UTF-8 bytes; a value that does not convert gives the caller's default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Leading spaces, one optional "+" or "-", then decimal digits only, within the signed
// 32-bit (64-bit) range. "0x10", "12abc", "1.5" and "" do not convert.
std::optional<int32_t> ParseIniInteger(std::string_view value);
std::optional<int64_t> ParseIniInt64(std::string_view value);
// Optional sign, digits with at most one ".", optionally "E" or "e" and a signed integer
// exponent. A value too large for a double does not convert; one too small reads as 0.
std::optional<double> ParseIniReal(std::string_view value);
// Exactly "1" is true and exactly "0" false.
std::optional<bool> ParseIniFlag(std::string_view value);

std::string FormatIniInteger(int64_t value);
// Fixed-point with up to 16 decimals, trailing zeros and a trailing "." removed: 2.0 -> "2",
// 0.5 -> "0.5". Not-a-number and infinities are written as "0".
std::string FormatIniReal(double value);
inline std::string FormatIniFlag(bool value) {
    return value ? "1" : "0";
}

// A value split at a separator byte, without quoting or trimming: n separators give n + 1
// elements, an empty value none.
class TCommaList {
public:
    TCommaList() = default;
    explicit TCommaList(std::string value, char separator = ',');

    int32_t Count() const { return value_.empty() ? 0 : separators_ + 1; }
    const std::string& Value() const { return value_; }
    // Element i (empty when i is out of range).
    std::string_view Text(int32_t i) const;
    int32_t Integer(int32_t i, int32_t def) const { return ParseIniInteger(Text(i)).value_or(def); }
    int64_t Int64(int32_t i, int64_t def) const { return ParseIniInt64(Text(i)).value_or(def); }
    double Real(int32_t i, double def) const { return ParseIniReal(Text(i)).value_or(def); }

private:
    int32_t Separator(int32_t k) const {
        return positions_.empty() ? int32_t((packed_ >> (6 * k)) & 63) : positions_[size_t(k)];
    }

    std::string value_;
    int32_t separators_ = 0;
    // Up to 5 separators within the first 63 bytes are packed 6 bits each; more go to the array.
    uint32_t packed_ = 0;
    std::vector<int32_t> positions_;
};

}  // namespace kv
