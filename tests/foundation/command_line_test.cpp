/*
 * Tests the command-line layer: splitting text into tokens under quote rules, sorting tokens into
 * a store of switches and their values, the hash, integer values, the start slide or time, joining
 * arguments back into text, and the process-wide store. Split wraps SplitCommandLine so each case
 * compares a whole token vector.
 */
#include "foundation/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ref_ptr.h"

namespace kv {
namespace {

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> tokens;
    SplitCommandLine(text, tokens);
    return tokens;
}

// Quotation marks stop blanks from splitting and are themselves removed. An unclosed quote takes
// the rest of the line as one token.
TEST(CommandLine, SplitterQuoteRules) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V tokens;
    } cases[] = {
        {"", {}},
        {"  \t\r\n ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"-filename \"/home/me/my show.kvshow\"", {"-filename", "/home/me/my show.kvshow"}},
        {"\"two words\" \"other\"", {"two words", "other"}},
        {"ab\"c d\"ef", {"abc def"}},         // quotes inside a token are removed too
        {"\"\" x \"\"\"\"", {"", "x", ""}},  // tokens of quotation marks alone are empty
        {"\"unbalanced rest of line", {"unbalanced rest of line"}},
        {"a \"b c", {"a", "b c"}},
        {"x\"", {"x"}},
        {"caf\xC3\xA9 \xE2\x82\xAC", {"caf\xC3\xA9", "\xE2\x82\xAC"}},  // bytes above 127 are not blanks
    };
    for (auto& c : cases) EXPECT_EQ(Split(c.text), c.tokens) << c.text;
}

TEST(CommandLine, StoreFilesSwitchesAndValues) {
    auto store = MakeRef<TCommandsStorage>();
    std::vector<std::string> raw;
    // The raw tokens are the program, first.kvshow, -Slide, 3, -FILENAME, a b.kvl, -log, the empty
    // token, -slide, Four and -cover, 11 in all.
    ParseCommandLine("/usr/bin/kvplayer first.kvshow -Slide 3 -FILENAME \"a b.kvl\" -log \"\" -slide Four -cover",
                     raw, *store);
    EXPECT_EQ(raw.size(), 11u);
    EXPECT_EQ(raw[0], "/usr/bin/kvplayer");

    std::string v;
    // Tokens before the first switch belong to the empty name, with the program path at index 0.
    EXPECT_TRUE(store->SwitchValue("", 0, v));
    EXPECT_EQ(v, "/usr/bin/kvplayer");
    EXPECT_TRUE(store->SwitchValue("", 1, v));
    EXPECT_EQ(v, "first.kvshow");
    EXPECT_EQ(store->ValueCount(""), 2u);

    // Any letter case finds the switch; values keep theirs; a repeated switch collects both.
    for (const char* name : {"slide", "SLIDE", "sLiDe"}) EXPECT_EQ(store->ValueCount(name), 2u) << name;
    EXPECT_TRUE(store->SwitchValue("slide", 1, v));
    EXPECT_EQ(v, "Four");
    // Index 2 is past the two collected values, so the lookup fails and reports false.
    EXPECT_FALSE(store->SwitchValue("slide", 2, v));
    EXPECT_TRUE(store->SwitchValue("filename", 0, v));
    EXPECT_EQ(v, "a b.kvl");

    // A switch followed by another switch, or by an empty token only, is present without values.
    EXPECT_TRUE(store->HasSwitch("log"));
    EXPECT_EQ(store->ValueCount("log"), 0u);
    EXPECT_TRUE(store->HasSwitch("Cover"));
    EXPECT_FALSE(store->HasSwitch("time"));
    EXPECT_FALSE(store->SwitchValue("time", 0, v));
    // The names are the empty one, slide, filename, log and cover; the repeated slide counts once.
    EXPECT_EQ(store->Count(), 5u);
}

TEST(CommandLine, ElfHash) {
    EXPECT_EQ(ElfHash(""), 0u);
    // Each character is added after shifting the hash left four bits: "ab" gives 0x61 << 4 + 0x62
    // = 0x672.
    EXPECT_EQ(ElfHash("a"), 0x61u);
    EXPECT_EQ(ElfHash("ab"), 0x672u);
    // Long keys fold the top nibble back in and stay below 2^28.
    EXPECT_EQ(ElfHash("filelog"), 0x0D02C337u);
    EXPECT_EQ(ElfHash("desktopalign"), 0x00CC8D6Eu);
    EXPECT_EQ(ElfHash("abcdefghijklmnop"), 0x0BB9A310u);
    // Even 1000 bytes of 0xFF keep the result below 2^28.
    EXPECT_LT(ElfHash(std::string(1000, '\xFF')), 0x10000000u);
}

TEST(CommandLine, IntegerValues) {
    struct Case {
        const char* text;
        int32_t expect;
    } cases[] = {{"12", 12},   {"-7", -7},         {"+5", 5},          {"0", 0},  {"", -1},
                 {"1x", -1},   {"0x10", -1},       {" 3", -1},         {"-", -1}, {"2147483647", 2147483647},
                 {"2147483648", -1}, {"-2147483648", INT32_MIN}, {"99999999999999999999", -1}};
    // The -1 passed in comes back for any text that is not a plain optionally signed decimal in
    // int32 range: an empty string, a trailing letter, hex, a leading blank, a lone sign, or
    // overflow.
    for (auto c : cases) EXPECT_EQ(TCommandItem(c.text).IntegerValue(-1), c.expect) << c.text;
}

TEST(CommandLine, StartPosition) {
    struct Case {
        const char* args;
        int32_t value;
        bool is_time;
    } cases[] = {
        {"p", 0, false},
        {"p -slide 5", 4, false},
        {"p -slide 1", 0, false},
        {"p -slide 0", 0, false},
        {"p -slide -3", 0, false},
        {"p -slide abc -time 900", 0, false},  // slide found: its bad value gives 0
        {"p -slide -time 900", 899, true},     // slide without a value: time decides
        {"p -time 1500", 1499, true},
        {"p -time 0", 0, true},
        {"p -TIME 2 -Slide 3", 2, false},
    };
    // Slide numbers count from 1 and come back counted from 0, with values below 1 giving 0. A
    // time comes back reduced by 1, except that 0 stays 0. A -slide switch with a value wins over
    // -time.
    for (auto c : cases) {
        auto store = MakeRef<TCommandsStorage>();
        std::vector<std::string> raw;
        ParseCommandLine(c.args, raw, *store);
        TStartPosition pos = StartPosition(*store);
        EXPECT_EQ(pos.value, c.value) << c.args;
        EXPECT_EQ(pos.is_time, c.is_time) << c.args;
    }
}

TEST(CommandLine, HostileCommandLines) {
    std::string text = "prog";
    // Each round adds a switch, its value and an empty token, giving 5000 distinct switches.
    for (int i = 0; i < 5000; ++i) text += " -s" + std::to_string(i) + " v" + std::to_string(i) + " \"\"";
    // -S42 repeats switch s42, so extra and the unbalanced rest join v42 as its second and third
    // values.
    text += " -S42 extra \"unbalanced -tail  \t";
    auto store = MakeRef<TCommandsStorage>();
    std::vector<std::string> raw;
    ParseCommandLine(text, raw, *store);
    EXPECT_EQ(store->Count(), 5001u);  // 5000 switches and the empty name
    std::string v;
    EXPECT_TRUE(store->SwitchValue("s4999", 0, v));
    EXPECT_EQ(v, "v4999");
    EXPECT_EQ(store->ValueCount("s42"), 3u);  // v42, extra, and the unbalanced rest
    EXPECT_TRUE(store->SwitchValue("s42", 2, v));
    EXPECT_EQ(v, "unbalanced -tail  \t");

    // Control characters, a lone dash, only quotes, NUL bytes: nothing breaks.
    for (std::string odd : {std::string("-"), std::string("- - -"), std::string(300, '"'),
                            std::string("a\0b -x\0", 8), std::string("\x01\x02-\x7F\xFF")}) {
        auto s = MakeRef<TCommandsStorage>();
        std::vector<std::string> r;
        EXPECT_NO_THROW(ParseCommandLine(odd, r, *s));
    }
}

TEST(CommandLine, JoinSplitsBackIntoArguments) {
    // Joining and splitting again restores each argument, including the empty one and the tab, but
    // the embedded quotation marks are lost.
    std::vector<std::string> args = {"/opt/kv player/kvplayer", "-log", "", "my \"show\".kvshow", "\t"};
    std::vector<std::string> expected = {"/opt/kv player/kvplayer", "-log", "", "my show.kvshow", "\t"};
    EXPECT_EQ(Split(JoinCommandLine(args)), expected);
}

TEST(CommandLine, ProcessWideStore) {
    const char* argv[] = {"/opt/kv/kvplayer", "-FileLog", "show.kvshow", "-startup", "/s", "123"};
    // Switch lookups on the process-wide store ignore letter case, while raw-token lookups compare
    // exactly.
    InitCommandLine(6, argv);
    EXPECT_TRUE(HasSwitch("filelog"));
    EXPECT_TRUE(HasSwitch("startup"));
    EXPECT_EQ(ValueCount("filelog"), 1u);
    std::string v;
    EXPECT_TRUE(SwitchValue("", 0, v));
    EXPECT_EQ(v, "/opt/kv/kvplayer");
    EXPECT_TRUE(HasRawToken("-startup"));
    EXPECT_TRUE(HasRawToken("/s"));
    EXPECT_FALSE(HasRawToken("/S"));
    EXPECT_FALSE(HasRawToken("-Startup"));
    EXPECT_EQ(RawTokens().size(), 6u);
    EXPECT_EQ(CommandLineText(), "/opt/kv/kvplayer -FileLog show.kvshow -startup /s 123");
    // Resetting to an empty line clears the process-wide switches so they do not reach later
    // tests.
    InitCommandLine("");
    EXPECT_FALSE(HasSwitch("filelog"));
}

}  // namespace
}  // namespace kv
