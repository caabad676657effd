#include <gtest/gtest.h>

#include "config/ini.h"
#include "config_test_util.h"

namespace kv {
namespace {

using kvtest::Dump;
using kvtest::ParseUtf8;

// Each line form, the tree it builds, and the same tree after writing and reading again.
TEST(IniParse, LineFormsBuildTheTree) {
    struct Case {
        const char* what;
        std::string text;
        std::string tree;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"blank lines", "\r\n  \t\r\n", "T\"\" T\"\""},
        {"last line of blanks", "a=1\n  ", "K\"a\"=\"1\" T\"\""},
        {"key with blanks", "  a  =  b c  \t", "K\"a\"=\"b c\""},
        {"empty value", "a=\nb =  ", "K\"a\"=\"\" K\"b\"=\"\""},
        {"second = and ; stay in the value", "k = x=y ; not a comment", "K\"k\"=\"x=y ; not a comment\""},
        {"comment and = lines are text", " ; note  \n=value\n", "T\"; note\" T\"=value\""},
        {"plain text", "  just words  ", "T\"just words\""},
        {"control bytes are blanks",
         std::string("\x01\x1F"
                     "a\0=\x7F"
                     "b\x1F",
                     9),
         "K\"a\"=\"\x7F"
         "b\""},
        {"section with blanks inside", "[  Main \t]junk\nx=1", "S\"Main\"{K\"x\"=\"1\"}"},
        {"header without bracket", "[  Main\nx=1", "T\"M\" K\"x\"=\"1\""},
        {"lone bracket", "[ \n", "T\"[\""},
        {"empty section name", "[]\na=1", "S\"\"{K\"a\"=\"1\"}"},
        {"duplicate sections merge", "[Main]\na=1\n[Other]\nb=2\n[MAIN]\nc=3",
         "S\"Main\"{K\"a\"=\"1\" K\"c\"=\"3\"} S\"Other\"{K\"b\"=\"2\"}"},
        {"lines before the first section", "; head\ntop=1\n[S]\n", "T\"; head\" K\"top\"=\"1\" S\"S\"{}"},
        {"object block", "[S]\nobject Title : TText \n  Text=Hi\nend\nafter=1",
         "S\"S\"{O\"Title\":\"TText\"{K\"Text\"=\"Hi\"} K\"after\"=\"1\"}"},
        {"capital Object and END", "Object A:B\nEND", "O\"A\":\"B\"{}"},
        {"object = is a key", "object = 5\nobject=6\nend = 7",
         "K\"object\"=\"5\" K\"object\"=\"6\" K\"end\"=\"7\""},
        {"object followed by identifier", "objects\nobjectX=1\nend_=2",
         "T\"objects\" K\"objectX\"=\"1\" K\"end_\"=\"2\""},
        {"name up to the last colon", "object a:b : c", "O\"a:b\":\"c\"{}"},
        {"bare object", "object\nobject :Cls\nobject Name\nend\nend\nend",
         "O\"\":\"\"{O\"\":\"Cls\"{O\"Name\":\"\"{}}}"},
        {"nested objects", "object A\nobject B\nx=1\nend\ny=2\nend",
         "O\"A\":\"\"{O\"B\":\"\"{K\"x\"=\"1\"} K\"y\"=\"2\"}"},
        {"unclosed object", "object A\nx=1", "O\"A\":\"\"{K\"x\"=\"1\"}"},
        {"end without object", "[S]\nend of it\nEnd", "S\"S\"{T\"end\" T\"end\"}"},
        {"header inside an object closes it and is dropped",
         "[S]\nobject A\nobject B\n[T]\nx=1\nend\ny=2\n[U]",
         "S\"S\"{O\"A\":\"\"{O\"B\":\"\"{} K\"x\"=\"1\"} K\"y\"=\"2\"} S\"U\"{}"},
        {"line ends", "a=1\rb=2\nc=3\r\nd=4\n\re=5\r\r\nf=6",
         "K\"a\"=\"1\" K\"b\"=\"2\" K\"c\"=\"3\" K\"d\"=\"4\" K\"e\"=\"5\" T\"\" K\"f\"=\"6\""},
    };
    for (const auto& c : cases) {
        auto doc = ParseUtf8(c.text);
        EXPECT_EQ(Dump(*doc), c.tree) << c.what;
        auto again = ParseUtf8(doc->SaveToUtf8());
        EXPECT_EQ(Dump(*again), c.tree) << c.what << " (written and read again)";
    }
}

TEST(IniParse, NestingDeeperThanTheCapStaysText) {
    const int deep = 300, cap = TIniFile::kMaxObjectDepth;
    std::string text;
    for (int i = 0; i < deep; ++i) text += "object L" + std::to_string(i) + ":C\n";
    text += "x=1\n";
    for (int i = 0; i < deep; ++i) text += "end\n";
    text += "after=2\n";
    auto doc = ParseUtf8(text);
    const TIniList* list = doc.get();
    int depth = 0;
    while (list->FirstObject()) list = list->FirstObject(), ++depth;
    EXPECT_EQ(depth, cap);
    // The innermost object holds the deeper headers, the key and their ends as text lines.
    ASSERT_EQ(list->Count(), 2 * (deep - cap) + 1);
    EXPECT_EQ(list->Item(0)->Value(), "object L256:C");
    EXPECT_EQ(list->Item(deep - cap)->Name(), "x");
    EXPECT_EQ(list->Item(list->Count() - 1)->Value(), "end");
    // The ends of the text headers do not close real objects: every object is closed by
    // its own end and the document goes on at its level.
    ASSERT_EQ(doc->Count(), 2);
    EXPECT_EQ(doc->FindKey("after")->Value(), "2");
    EXPECT_EQ(ParseUtf8(doc->SaveToUtf8())->SaveToUtf8(), doc->SaveToUtf8());

    // A key of an object at the cap that follows a deeper block stays in that object; a
    // section header closes the innermost block, here one kept as text.
    std::string at_cap;
    for (int i = 0; i < cap; ++i) at_cap += "object A" + std::to_string(i) + "\n";
    at_cap += "object Deeper\nk=1\nend\nmine=1\nobject Deeper2\n[S]\nalso=1\n";
    doc = ParseUtf8(at_cap);
    list = doc.get();
    while (list->FirstObject()) list = list->FirstObject();
    EXPECT_EQ(list->Name(), "A255");
    EXPECT_TRUE(list->FindKey("mine"));
    EXPECT_TRUE(list->FindKey("also"));
    EXPECT_EQ(doc->Section("S"), nullptr);
}

}  // namespace
}  // namespace kv
