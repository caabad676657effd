/*
 * Checks the text conversions and case folding behind the config code. It covers UTF-8 to UTF-16
 * and back with U+FFFD for malformed input, the Windows-1252 table of AnsiCharToUtf16, DecodeText
 * choosing an encoding from the byte order mark, and the folding used to compare and hash names.
 * Two tests compare against data files on the machine, a Windows-1252 charmap and the Unicode
 * CaseFolding.txt. They skip when those files are absent, so their coverage depends on where they
 * run.
 */
#include "config/encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "config/case_fold.h"

namespace kv {
namespace {

TEST(Encoding, Utf8AndUtf16ConvertBothWays) {
    // Covers empty text, ASCII, two- and three-byte characters and supplementary characters that
    // need surrogate pairs and four UTF-8 bytes.
    const std::u16string samples[] = {u"", u"plain", u"Gr\u00FC\u00DFe \u20AC", u"\U0001F600 \U00010400 end"};
    for (const auto& text : samples) {
        std::string utf8 = Utf16ToUtf8(text);
        EXPECT_TRUE(IsValidUtf8(utf8));
        EXPECT_EQ(Utf8ToUtf16(utf8), text);
    }
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Encoding, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"bad continuation", "\xC3(", u"\uFFFD("},
        {"stray continuation",
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"5-byte form", "\xF8\x88\x80\x80\x80x", u"\uFFFDx"},
        {"6-byte form", "\xFC\x84\x80\x80\x80\x80x", u"\uFFFDx"},
        {"above U+10FFFF", "\xF4\x90\x80\x80x", u"\uFFFDx"},
        {"overlong slash", "\xC0\xAFx", u"\uFFFDx"},
        {"encoded surrogate", "\xED\xA0\x80x", u"\uFFFDx"},
        {"cut off at the end", "x\xE2\x82", u"x\uFFFD"},
        {"FE and FF", "\xFE\xFF", u"\uFFFD\uFFFD"},
    };
    // Every malformed input must decode to replacement characters and be reported invalid, and
    // SanitizeUtf8 must turn it into valid UTF-8.
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.what;
        EXPECT_FALSE(IsValidUtf8(c.utf8)) << c.what;
        EXPECT_TRUE(IsValidUtf8(SanitizeUtf8(c.utf8))) << c.what;
    }
    // Unpaired halves of UTF-16 pairs.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00)),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

// The table against the system's charmap of Windows-1252 where it is installed.
TEST(Encoding, Windows1252MatchesTheCharmap) {
    // If gzip or the file is missing, text stays empty and the size check below skips the test.
    FILE* pipe = popen("gzip -dc /usr/share/i18n/charmaps/CP1252.gz 2>/dev/null", "r");
    std::string text;
    if (pipe) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
        pclose(pipe);
    }
    std::map<int, char16_t> charmap;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        unsigned cp, byte;
        // Charmap lines have the form "<Uhhhh> /xhh". Bytes the charmap leaves unassigned get no
        // entry.
        if (std::sscanf(line.c_str(), "<U%x> /x%x", &cp, &byte) == 2) charmap[int(byte)] = char16_t(cp);
    }
    // Fewer than 200 parsed entries means the charmap is absent or unreadable, not that the table
    // is wrong.
    if (charmap.size() < 200) GTEST_SKIP() << "no CP1252 charmap on this machine";
    for (int b = 0; b < 256; ++b) {
        // Windows maps the five unassigned bytes to the C1 controls of the same value.
        char16_t expected = charmap.count(b) ? charmap[b] : char16_t(b);
        EXPECT_EQ(AnsiCharToUtf16(uint8_t(b)), expected) << "byte " << b;
    }
}

TEST(Encoding, DecodeTextFollowsTheByteOrderMark) {
    struct Case {
        std::string bytes;
        TTextEncoding encoding;
        std::string utf8;
    };
    // In the third case, the high half 00 D8 is followed by "b" rather than a low half, and the
    // final odd byte "x" has no partner, so each becomes U+FFFD. In "\x80 \x81", 0x80 maps to the
    // euro sign and the unassigned 0x81 stays U+0081.
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9",
         TTextEncoding::Utf8, "caf\xC3\xA9"},
        {std::string("\xFF\xFE"
                     "a\0\xE9\0",
                     6),
         TTextEncoding::Utf16, "a\xC3\xA9"},
        {std::string("\xFF\xFE"
                     "a\0\x00\xD8"
                     "b\0x",
                     9),
         TTextEncoding::Utf16,
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        // UTF-8 without a mark is 8-bit text, as on the system that wrote it.
        {"caf\xC3\xA9", TTextEncoding::CodePage, "caf\xC3\x83\xC2\xA9"},
        {"\x80 \x81", TTextEncoding::CodePage, "\xE2\x82\xAC \xC2\x81"},
        // A big-endian mark is not recognised here: the bytes are 8-bit text.
        {std::string("\xFE\xFF\0a", 4), TTextEncoding::CodePage, std::string("\xC3\xBE\xC3\xBF\0a", 6)},
        {"", TTextEncoding::CodePage, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(DecodeText(c.bytes, out), c.encoding);
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(CaseFold, SimpleFoldingOfSingleCodePoints) {
    // Simple folding maps one code point to one. The Kelvin sign goes to k, capital sharp s to ß
    // and micro to mu. İ stays unchanged because it has no simple folding, and values past the
    // Unicode range pass through.
    const std::pair<char32_t, char32_t> cases[] = {
        {'A', 'a'},       {'z', 'z'},           {0x212A, 'k'},    {0x1E9E, 0x00DF},   {0x00B5, 0x03BC},
        {0x0130, 0x0130}, {0x00C4, 0x00E4},     {0x01C4, 0x01C6}, {0x10400, 0x10428}, {0x1E921, 0x1E943},
        {0xFF21, 0xFF41}, {0x110000, 0x110000}, {0xFFFD, 0xFFFD},
    };
    for (auto [from, to] : cases) EXPECT_EQ(FoldCodePoint(from), to) << std::hex << uint32_t(from);
}

// Every mapping of the Unicode data, and nothing else, comes out of the built-in tables.
TEST(CaseFold, TablesMatchTheUnicodeData) {
    std::ifstream in("/usr/share/unicode/CaseFolding.txt");
    if (!in) GTEST_SKIP() << "CaseFolding.txt is not installed";
    std::map<char32_t, char32_t> simple;
    std::map<char32_t, std::vector<char32_t>> full;
    std::string line;
    while (std::getline(in, line)) {
        // Drops the trailing comment so only "code; status; mapping;" fields remain.
        line = line.substr(0, line.find('#'));
        unsigned cp;
        char status;
        int used = 0;
        // %n records where the mapping starts. Lines with fewer than two fields, such as blank
        // lines, are skipped.
        if (std::sscanf(line.c_str(), "%x; %c;%n", &cp, &status, &used) < 2) continue;
        std::istringstream rest(line.substr(size_t(used)));
        std::vector<char32_t> to;
        std::string hex;
        while (rest >> hex && hex != ";") to.push_back(char32_t(std::stoul(hex, nullptr, 16)));
        // Statuses C and S make the simple table and F the full one. Any other status, such as T,
        // is left out of both, so those code points must fold to themselves.
        if (status == 'C' || status == 'S') simple[cp] = to.at(0);
        if (status == 'F') full[cp] = to;
    }
    ASSERT_GT(simple.size(), 1000u);
    // The full table must hold exactly 104 entries, so a data file with a different count fails
    // here.
    EXPECT_EQ(full.size(), 104u);
    // Walks every code point up to kMaxCodePoint. ASSERT stops at the first mismatch instead of
    // reporting one per code point.
    for (char32_t cp = 0; cp <= kMaxCodePoint; ++cp) {
        auto it = simple.find(cp);
        char32_t expected = it == simple.end() ? cp : it->second;
        ASSERT_EQ(FoldCodePoint(cp), expected) << std::hex << uint32_t(cp);
    }
    for (const auto& [cp, to] : full) {
        // Room for three, the most code points a full folding yields.
        char32_t out[3];
        int n = FullFoldCodePoint(cp, out);
        EXPECT_EQ(std::vector<char32_t>(out, out + n), to) << std::hex << uint32_t(cp);
    }
}

TEST(CaseFold, FoldStringCombinesPairsAndExpandsFullFoldings) {
    // By default FoldString uses full folding: ß expands to "ss", a surrogate pair folds as one
    // code point, and a lone half passes through unchanged.
    EXPECT_EQ(FoldString(u"Stra\u00DFe \U00010400X"), u"strasse \U00010428x");
    EXPECT_EQ(FoldString(u"\u1E9E", true), u"ss");
    EXPECT_EQ(FoldString(u"\u1E9E", false), u"\u00DF");
    std::u16string lone = u"A";
    lone += char16_t(0xDC00);
    EXPECT_EQ(FoldString(lone), std::u16string(u"a") + char16_t(0xDC00));
}

TEST(CaseFold, NamesCompareWithSimpleFolding) {
    struct Case {
        std::string a, b;
        bool same;
    };
    // SameName uses simple folding only, so ß never equals "SS". Malformed bytes compare as raw
    // bytes, equal only to identical bytes.
    const Case cases[] = {
        {"Main", "MAIN", true},
        {"opt_Width", "OPT_width", true},
        {"\xC3\x84rger", "\xC3\xA4RGER", true},  // Ärger / äRGER
        {"\xE2\x84\xAA"
         "ey",
         "key", true},  // Kelvin sign
        {"stra\xC3\x9F"
         "e",
         "STRASSE", false},                  // ß has only a full folding
        {"\xE1\xBA\x9E", "\xC3\x9F", true},  // capital sharp s folds to ß
        {"\xC4\xB0", "i", false},            // İ has no simple folding
        {"a@", "a`", false},
        {"ab", "abc", false},
        {"\xFF", "\xFF", true},  // malformed bytes equal only themselves
        {"\xFF", "\xFE", false},
        {"\xC3", "\xC3\xA4", false},
    };
    // Both argument orders are checked, and any two names found equal must hash equal. NameHash
    // must therefore fold the same way SameName does.
    for (const auto& c : cases) {
        EXPECT_EQ(SameName(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SameName(c.b, c.a), c.same) << c.b << " / " << c.a;
        if (c.same) {
            EXPECT_EQ(NameHash(c.a), NameHash(c.b)) << c.a;
        }
    }
}

// The last argument turns on folding; without it, "Main" sorts before "main" by code point. When a
// malformed sequence comes before any difference, the UTF-8 side compares lower. That is why
// "a\xFF" gives -1 against "a" even though it is longer, while "z\xC3(" is already decided by z
// against a.
TEST(CaseFold, CompareUtf8WithUtf16) {
    EXPECT_EQ(CompareUtf8("Main", u"Main", false), 0);
    EXPECT_LT(CompareUtf8("Main", u"main", false), 0);
    EXPECT_EQ(CompareUtf8("Main", u"mAIN", true), 0);
    EXPECT_EQ(CompareUtf8("\xF0\x90\x90\x80", u"\U00010428", true), 0);
    EXPECT_GT(CompareUtf8("b", u"a", false), 0);
    EXPECT_LT(CompareUtf8("a", u"ab", false), 0);
    EXPECT_GT(CompareUtf8("ab", u"a", false), 0);
    EXPECT_EQ(CompareUtf8("z\xC3(", u"a", false), 1);  // decided before the fault
    EXPECT_EQ(CompareUtf8("\xC3(", u"z", false), -1);
    EXPECT_EQ(CompareUtf8("\xF4\x90\x80\x80", u"a", false), -1);
    EXPECT_EQ(CompareUtf8("a\xFF", u"a", false), -1);
}

TEST(CaseFold, LowerAndUpperCase) {
    EXPECT_EQ(LowerCase(u"ABC\u00C4\u0394z"), u"abc\u00E4\u03B4z");
    EXPECT_EQ(UpperCase(u"abc\u00E4\u03B4Z"), u"ABC\u00C4\u0394Z");
}

}  // namespace
}  // namespace kv
