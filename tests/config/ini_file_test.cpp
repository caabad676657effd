/*
 * Checks TIniFile loading and saving. A document in canonical form must return byte for byte,
 * other spellings are normalised by the writer, and the encoding on load follows the byte order
 * mark. Huge, deeply nested or random inputs must load and reach a fixed point after one save.
 * Trees are compared through Dump, and TBytesStream captures saved bytes so they can be read back.
 */
#include <gtest/gtest.h>

#include <random>

#include "config/ini.h"
#include "config_test_util.h"
#include "foundation/exceptions.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using kvtest::Dump;
using kvtest::ParseUtf8;
using kvtest::TBytesStream;

// A hand-written document in every line form, already in the writer's canonical form.
const std::string kCanonical =
    "\xEF\xBB\xBF"
    "; project of the test show\r\n"
    "top=1\r\n"
    "\r\n"
    "[Main]\r\n"
    "Title=Caf\xC3\xA9 = open; all day\r\n"
    "Empty=\r\n"
    "=not a key\r\n"
    "just some words\r\n"
    "end\r\n"
    "[Slide1]\r\n"
    "object Title:TText\r\n"
    "  Text=Hello\r\n"
    "  ; inner comment\r\n"
    "\r\n"
    "  object Shadow:TShadow\r\n"
    "    Blur=3\r\n"
    "  end\r\n"
    "  object\r\n"
    "  end\r\n"
    "  object :OnlyClass\r\n"
    "  end\r\n"
    "  object OnlyName\r\n"
    "  end\r\n"
    "  object a:b:c\r\n"
    "  end\r\n"
    "end\r\n"
    "[]\r\n"
    "x=\xF0\x9F\x98\x80\r\n";

// SaveToUtf8(true) and SaveToStream's default both write the three-byte mark; passing false drops
// exactly those bytes. The canonical form uses CRLF and indents two spaces per nesting level.
TEST(IniFile, CanonicalDocumentRoundTripsByteForByte) {
    auto doc = MakeRef<TIniFile>();
    ASSERT_TRUE(doc->LoadFromBytes(kCanonical));
    EXPECT_EQ(doc->Encoding(), TTextEncoding::Utf8);
    EXPECT_EQ(doc->SaveToUtf8(true), kCanonical);
    TBytesStream out("");
    doc->SaveToStream(out);
    EXPECT_EQ(out.bytes, kCanonical);
    TBytesStream plain("");
    doc->SaveToStream(plain, false);
    EXPECT_EQ(plain.bytes, kCanonical.substr(3));
}

TEST(IniFile, WriterNormalisesOtherForms) {
    // The writer trims spaces around keys, values and section names, drops text after "]", empties
    // whitespace-only lines and unindents the comment. Both "OBJECT" and "END" are recognised, and
    // "end of X" still closes X.
    auto doc = ParseUtf8(
        "  a = 1  \n"
        "\t[ S ]  trailing\n"
        "   \n"
        "OBJECT  X  :  Y  \n"
        "  Object Inner\n"
        "END\n"
        "end of X\n"
        "   ; c\n");
    EXPECT_EQ(doc->SaveToUtf8(), "a=1\r\n[S]\r\n\r\nobject X:Y\r\n  object Inner\r\n  end\r\nend\r\n; c\r\n");
}

TEST(IniFile, ObjectNameWithColonsKeepsItsName) {
    auto doc = MakeRef<TIniFile>();
    // The saved line ends in a colon with an empty class. Parsing it back takes everything before
    // that last colon as the name, so "a:b" survives.
    doc->AddObject("a:b", "");
    EXPECT_EQ(doc->SaveToUtf8(), "object a:b:\r\nend\r\n");
    auto again = ParseUtf8(doc->SaveToUtf8());
    EXPECT_EQ(again->FirstObject()->Name(), "a:b");
    EXPECT_EQ(again->FirstObject()->ClassText(), "");
}

TEST(IniFile, TextEncodingsOnLoad) {
    struct Case {
        const char* what;
        std::string bytes;
        TTextEncoding encoding;
        std::string value;  // of key k
    };
    // A lone low half and an odd last byte each become U+FFFD in the value. Bytes without a mark
    // are read as Windows-1252, so UTF-8 text is mangled.
    const Case cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBFk=\xC3\xA9", TTextEncoding::Utf8, "\xC3\xA9"},
        {"UTF-16 with mark", std::string("\xFF\xFEk\0=\0\xE9\0", 8), TTextEncoding::Utf16, "\xC3\xA9"},
        {"UTF-16 with a lone half", std::string("\xFF\xFEk\0=\0\x00\xDCz\0", 10), TTextEncoding::Utf16,
         "\xEF\xBF\xBDz"},
        {"UTF-16 with an odd last byte", std::string("\xFF\xFEk\0=\0v\0\x01", 9), TTextEncoding::Utf16,
         "v\xEF\xBF\xBD"},
        {"UTF-8 without mark is 8-bit", "k=\xC3\xA9", TTextEncoding::CodePage, "\xC3\x83\xC2\xA9"},
        {"Windows-1252", "k=\x80\x93\x94", TTextEncoding::CodePage, "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D"},
    };
    for (const auto& c : cases) {
        auto doc = MakeRef<TIniFile>();
        TBytesStream stream(c.bytes);
        ASSERT_TRUE(doc->LoadFromStream(stream)) << c.what;
        EXPECT_EQ(doc->Encoding(), c.encoding) << c.what;
        EXPECT_EQ(doc->ReadText("k"), c.value) << c.what;
    }
}

TEST(IniFile, LoadingClearsAndRefusesHugeTexts) {
    auto doc = ParseUtf8("[S]\na=1\n");
    // Loading replaces the old tree: the section and its key are gone, and only the new top-level
    // key remains.
    doc->LoadFromUtf8("b=2");
    EXPECT_EQ(Dump(*doc), "K\"b\"=\"2\"");
    EXPECT_TRUE(doc->Sections().empty());

    // A stream that claims 128 MiB is refused before anything is read.
    class Huge : public TBytesStream {
    public:
        Huge() : TBytesStream("") {}
        // A size equal to kMaxTextSize is already refused: the load returns false, leaves the
        // document empty and records the Failed encoding.
        int64_t GetSize() override { return TIniFile::kMaxTextSize; }
    };
    Huge huge;
    EXPECT_FALSE(doc->LoadFromStream(huge));
    EXPECT_EQ(doc->Count(), 0);
    EXPECT_EQ(doc->Encoding(), TTextEncoding::Failed);
}

TEST(IniFile, FilesSaveWithTheMarkAndLoadBack) {
    kvtest::TempDir dir;
    auto doc = ParseUtf8("[Main]\nName=Show\n");
    std::string path = dir / "Project.kvl";
    // SaveToFile writes the mark and CRLF line ends. ReadText then finds "Main" and "Name"
    // regardless of case.
    doc->SaveToFile(path);
    EXPECT_EQ(kvtest::ReadFileBytes(path), "\xEF\xBB\xBF[Main]\r\nName=Show\r\n");
    auto back = MakeRef<TIniFile>();
    ASSERT_TRUE(back->LoadFromFile(path));
    EXPECT_EQ(back->ReadText("main", "name", ""), "Show");
    // File errors throw EFileOpenError rather than returning false.
    EXPECT_THROW(back->LoadFromFile(dir / "missing.kvl"), EFileOpenError);
    EXPECT_THROW(doc->SaveToFile(dir / "no/such/folder/x.kvl"), EFileOpenError);
}

// Hostile texts load, write back to a fixed point and free without trouble.
TEST(IniFile, HostileTextsLoadCleanly) {
    std::vector<std::pair<std::string, std::string>> cases;
    std::string nested;
    // 100000 levels of nesting test that loading, saving and freeing the tree cope with that
    // depth.
    for (int i = 0; i < 100000; ++i) nested += "object o:c\n";
    nested += "k=v\n";
    for (int i = 0; i < 100000; ++i) nested += "end\n";
    cases.emplace_back("100 000 nested objects", nested);
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        std::string garbage(size_t(rng() % 5000), '\0');
        // About one character in four comes from the INI punctuation set and the rest are random
        // bytes. The seed of 3 gives the same inputs on every run.
        for (char& c : garbage) c = char(rng() % 4 == 0 ? "[]=:;\r\n o"[rng() % 9] : rng());
        cases.emplace_back("garbage " + std::to_string(round), garbage);
    }
    cases.emplace_back("UTF-16 halves", std::string("\xFF\xFE\x00\xD8\x00\xDC\x00\xDC\x3D\xD8[\0]\0", 14));
    cases.emplace_back("malformed UTF-8", "\xEF\xBB\xBF[\xC3]\n\xF8\x88=\xFF\xFE\n\xED\xA0\x80");
    for (const auto& [what, bytes] : cases) {
        auto doc = MakeRef<TIniFile>();
        ASSERT_TRUE(doc->LoadFromBytes(bytes)) << what;
        // The first save may change the text, but loading and saving that result must give the
        // same bytes again.
        std::string once = doc->SaveToUtf8(true);
        auto again = MakeRef<TIniFile>();
        ASSERT_TRUE(again->LoadFromBytes(once)) << what;
        EXPECT_EQ(again->SaveToUtf8(true), once) << what;
    }
}

TEST(IniFile, HundredMegabyteLine) {
    std::string text = "[S]\nk=";
    // A 100 MiB value; the key on the line after it must still be read.
    text.append(100u << 20, 'v');
    text += "\nafter=1";
    auto doc = ParseUtf8(text);
    EXPECT_EQ(doc->Section("S")->FindKey("k")->Value().size(), 100u << 20);
    EXPECT_EQ(doc->ReadInteger("S", "after", 0), 1);
}

}  // namespace
}  // namespace kv
