#pragma once
// Case folding for comparing names without regard to case. Names compare with the simple
// Unicode case folding (one code point to one); string folding also applies the full
// foldings to several characters (U+00DF -> "ss").

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// Simple folding of one code point; code points without a folding stay.
char32_t FoldCodePoint(char32_t cp);

// Full folding of one code point: writes 1 to 3 code points to out and returns the count.
int FullFoldCodePoint(char32_t cp, char32_t out[3]);

// Folds a UTF-16 string: surrogate pairs are combined first, results above U+FFFF come out
// as pairs. With full, characters that have a full folding expand to several characters.
std::u16string FoldString(std::u16string_view text, bool full = true);

// Simple folding of a UTF-8 string; malformed bytes are kept unchanged.
std::string FoldUtf8(std::string_view text);

// True when two UTF-8 names are equal after simple folding. A malformed byte only ever
// equals the same byte.
bool SameName(std::string_view a, std::string_view b);

// A hash that is equal for names that SameName finds equal.
uint32_t NameHash(std::string_view name);

// Compares a UTF-8 byte string with a UTF-16 string, exactly or after folding both sides:
// negative, 0 or positive. Malformed UTF-8 and code points above U+10FFFF compare as -1.
int CompareUtf8(std::string_view utf8, std::u16string_view text, bool fold);

// Lower- or upper-cases: A-Z / a-z directly, every other character through the C library's
// Unicode case mapping. (foundation/text_decode.h has a small UTF-8 lower-casing for
// switch names.)
std::u16string LowerCase(std::u16string_view text);
std::u16string UpperCase(std::u16string_view text);

}  // namespace kv
