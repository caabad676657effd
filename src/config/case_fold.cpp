/*
 * Case folding for names and strings. Simple folding maps one code point to one through 256-entry
 * pages made only for blocks that fold, and full folding may expand a code point to up to three
 * through a sorted list; both are built once from generated tables. UTF-8 names are compared,
 * hashed and folded by reading folded units, where each malformed byte stands for itself above the
 * code space, so SameName and NameHash agree on which names match. Upper and lower casing of
 * UTF-16 text uses the C.UTF-8 locale.
 */
#include "config/case_fold.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cwctype>
#include <memory>
#include <vector>

#include "config/encoding.h"

namespace kv {

namespace {

// One run of the folding list covers count code points, each step past the previous one. Each
// folds by distance, up when count is positive and down when it is negative; a distance of 0 only
// advances.
struct FoldRun {
    uint16_t step;
    uint16_t distance;
    int8_t count;
};

// A code point whose full fold is up to three code points, with unused slots 0.
struct FullFold {
    char32_t code_point;
    char32_t to[3];
};

#include "config/case_fold_table.inc"

constexpr size_t kPageCount = (kMaxCodePoint + 1) / 256;

// Pages of 256 folded code points, one per block that holds a folding; built once from the
// run-length list.
class FoldTable {
public:
    FoldTable() {
        char32_t cp = 0;
        for (const FoldRun& run : kFoldRuns) {
            // Example: a run {1, 32, 26} reached at cp 0x40 maps 0x41 to 0x5A onto 0x61 to 0x7A.
            int n = run.count < 0 ? -run.count : run.count;
            for (int i = 0; i < n; ++i) {
                cp += run.step;
                if (run.distance == 0) continue;
                char32_t to = run.count > 0 ? cp + run.distance : cp - run.distance;
                Page(cp >> 8)[cp & 0xFF] = to;
            }
        }
        // Marks each block that has any full fold, so Full can reject most code points without a
        // search.
        for (const FullFold& f : kFullFolds) has_full_[f.code_point >> 8] = true;
    }

    char32_t Fold(char32_t cp) const {
        // Values past the code space, such as the units for malformed bytes, fold to themselves.
        if (cp > kMaxCodePoint) return cp;
        const char32_t* page = pages_[cp >> 8];
        return page ? page[cp & 0xFF] : cp;
    }

    const FullFold* Full(char32_t cp) const {
        if (cp > kMaxCodePoint || !has_full_[cp >> 8]) return nullptr;
        // Binary search, so kFullFolds must be sorted by code_point.
        auto it = std::lower_bound(std::begin(kFullFolds), std::end(kFullFolds), cp,
                                   [](const FullFold& f, char32_t c) { return f.code_point < c; });
        return it != std::end(kFullFolds) && it->code_point == cp ? &*it : nullptr;
    }

private:
    char32_t* Page(size_t block) {
        // A page is made the first time a block gets a fold and starts as identity, so unlisted
        // code points of the block fold to themselves; storage_ owns it.
        if (!pages_[block]) {
            storage_.push_back(std::make_unique<char32_t[]>(256));
            char32_t* page = storage_.back().get();
            for (char32_t i = 0; i < 256; ++i) page[i] = char32_t(block << 8) + i;
            pages_[block] = page;
        }
        return pages_[block];
    }

    std::array<char32_t*, kPageCount> pages_{};
    std::array<bool, kPageCount> has_full_{};
    std::vector<std::unique_ptr<char32_t[]>> storage_;
};

const FoldTable& Table() {
    static const FoldTable table;
    return table;
}

// Reads the next folded unit of a UTF-8 name. A malformed byte becomes a value above the
// code space that stands for that byte alone, so it equals only itself.
inline char32_t NextFolded(const uint8_t* p, size_t n, size_t& i, const FoldTable& table) {
    uint8_t b = p[i];
    if (b < 0x80) {
        ++i;
        return b >= 'A' && b <= 'Z' ? b + 32 : b;
    }
    TUtf8Step step = DecodeUtf8Step(p + i, n - i);
    if (step.status != TUtf8Status::kOk) {
        ++i;
        // Example: a lone 0xC3 gives 0x1100C3, equal only to another lone 0xC3; one byte is
        // consumed, so the next byte is read on its own.
        return 0x110000 + b;
    }
    i += size_t(step.length);
    return table.Fold(step.code_point);
}

// Reads one code point of a UTF-16 string, combining a surrogate pair.
inline char32_t NextUtf16(std::u16string_view text, size_t& i) {
    char32_t c = text[i++];
    // Example: D83D DE00 gives 0x1F600; a high half without a low one is returned as itself.
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    return c;
}

locale_t UnicodeLocale() {
    static locale_t loc = [] {
        // Made once; if the locale cannot be made, loc is null and ChangeCase leaves non-ASCII
        // characters as they are.
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return l;
    }();
    return loc;
}

template <bool kUpper>
std::u16string ChangeCase(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    locale_t loc = UnicodeLocale();
    size_t i = 0;
    while (i < text.size()) {
        char32_t c = NextUtf16(text, i);
        if (c < 0x80) {
            if (kUpper && c >= 'a' && c <= 'z') c -= 32;
            if (!kUpper && c >= 'A' && c <= 'Z') c += 32;
        } else if (loc) {
            c = char32_t(kUpper ? towupper_l(wint_t(c), loc) : towlower_l(wint_t(c), loc));
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            out += char16_t(c);  // keep an unpaired surrogate as it was
        else
            AppendUtf16(out, c);
    }
    return out;
}

}  // namespace

char32_t FoldCodePoint(char32_t cp) {
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    return Table().Fold(cp);
}

int FullFoldCodePoint(char32_t cp, char32_t out[3]) {
    if (cp >= 0x80) {
        if (const FullFold* f = Table().Full(cp)) {
            int n = 0;
            while (n < 3 && f->to[n]) out[n] = f->to[n], ++n;
            return n;
        }
    }
    // Without a full fold this is the simple fold, one code point.
    out[0] = FoldCodePoint(cp);
    return 1;
}

std::u16string FoldString(std::u16string_view text, bool full) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t c = NextUtf16(text, i);
        if (c >= 0xD800 && c <= 0xDFFF) {
            out += char16_t(c);
            continue;
        }
        char32_t to[3];
        // Simple mode yields exactly one code point.
        int n = full ? FullFoldCodePoint(c, to) : (to[0] = FoldCodePoint(c), 1);
        for (int k = 0; k < n; ++k) AppendUtf16(out, to[k]);
    }
    return out;
}

std::string FoldUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const FoldTable& table = Table();
    size_t i = 0;
    while (i < text.size()) {
        char32_t c = NextFolded(p, text.size(), i, table);
        // Values above the code space are malformed bytes and are written back unchanged.
        if (c > kMaxCodePoint)
            out += char(c - 0x110000);
        else
            AppendUtf8(out, c);
    }
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        // Most lookups hit a name spelt alike or differing in ASCII case only.
        size_t k = 0;
        for (; k < a.size(); ++k) {
            auto x = uint8_t(a[k]), y = uint8_t(b[k]);
            if (x == y) continue;
            // A difference outside ASCII needs real folding, so the slow path starts over from the
            // beginning.
            if ((x | y) >= 0x80) break;
            // Matching once bit 0x20 is set counts only for letters: '@' and '`' agree in that bit
            // but still differ.
            if ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z') return false;
        }
        if (k == a.size()) return true;
    }
    const auto* pa = reinterpret_cast<const uint8_t*>(a.data());
    const auto* pb = reinterpret_cast<const uint8_t*>(b.data());
    const FoldTable& table = Table();
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (NextFolded(pa, a.size(), i, table) != NextFolded(pb, b.size(), j, table)) return false;
    return i == a.size() && j == b.size();
}

uint32_t NameHash(std::string_view name) {
    const auto* p = reinterpret_cast<const uint8_t*>(name.data());
    // FNV-1a over the same folded units as SameName, so names it matches hash alike; the final
    // shift mixes high bits into the low ones.
    uint32_t h = 2166136261u;
    size_t i = 0, n = name.size();
    const FoldTable* table = nullptr;
    while (i < n) {
        char32_t c;
        uint8_t b = p[i];
        if (b < 0x80) {
            c = b >= 'A' && b <= 'Z' ? b + 32 : b;
            ++i;
        } else {
            // The table is fetched only once a non-ASCII byte appears.
            if (!table) table = &Table();
            c = NextFolded(p, n, i, *table);
        }
        h = (h ^ uint32_t(c)) * 16777619u;
    }
    return h ^ (h >> 15);
}

int CompareUtf8(std::string_view utf8, std::u16string_view text, bool fold) {
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    size_t i = 0, j = 0;
    while (i < utf8.size() && j < text.size()) {
        TUtf8Step step = DecodeUtf8Step(p + i, utf8.size() - i);
        // Malformed UTF-8 sorts before any text.
        if (step.status != TUtf8Status::kOk) return -1;
        i += size_t(step.length);
        char32_t a = step.code_point;
        char32_t b = NextUtf16(text, j);
        if (fold) a = FoldCodePoint(a), b = FoldCodePoint(b);
        // Order is by code point; NextUtf16 joins pairs, so characters above U+FFFF compare above
        // the rest.
        if (a != b) return a < b ? -1 : 1;
    }
    if (i < utf8.size()) {
        // When the UTF-8 side is longer, it sorts after the text if the rest is valid and before
        // it otherwise.
        return IsValidUtf8(utf8.substr(i)) ? 1 : -1;
    }
    // Example: "ab" against u"abc" gives -1, and equal sequences give 0.
    return j < text.size() ? -1 : 0;
}

std::u16string LowerCase(std::u16string_view text) {
    return ChangeCase<false>(text);
}
std::u16string UpperCase(std::u16string_view text) {
    return ChangeCase<true>(text);
}

}  // namespace kv
