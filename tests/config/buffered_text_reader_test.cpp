/*
 * Checks the readers that turn a byte stream into UTF-16 units. CreateTextReader picks
 * TUnicodeReader, TUnicodeBEReader or TUTF8Reader from a byte order mark and falls back to
 * TAnsiReader otherwise. Each reader is then driven through Read, ReadToEnd, Skip, GetPosition and
 * SetPosition. The bytes come from TBytesStream, whose piece size caps each stream read, so buffer
 * refills land inside multi-byte sequences and surrogate pairs. The UTF-16 helpers write no mark;
 * cases that need the factory to see one prepend it themselves.
 */
#include "config/buffered_text_reader.h"

#include <gtest/gtest.h>

#include "config/encoding.h"
#include "config_test_util.h"
#include "foundation/exceptions.h"

namespace kv {
namespace {

using kvtest::TBytesStream;

// With the default piece of INT32_MAX, one stream read hands over everything asked for; smaller
// pieces split the same bytes over many reads.
TRef<TStream> Bytes(std::string bytes, int32_t piece = INT32_MAX) {
    return TRef<TStream>(MakeRef<TBytesStream>(std::move(bytes), piece));
}

// Low byte first for each unit. A character above U+FFFF is already two units in the u16string, so
// each half is written as its own byte pair.
std::string Utf16LE(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += char(c & 0xFF), out += char(c >> 8);
    return out;
}

std::string Utf16BE(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += char(c >> 8), out += char(c & 0xFF);
    return out;
}

// Each case checks both the class chosen and the whole text. Bytes with no known mark go to
// TAnsiReader, including big-endian text without its mark, a single byte and empty input. That
// reader gives one unit per byte, so "\xC3\xA9\x80" becomes three units, with 0x80 becoming
// U+20AC.
TEST(TextReader, TheByteOrderMarkChoosesTheReader) {
    const std::u16string text = u"Gr\u00FC\u00DFe \U0001F600";
    struct Case {
        const char* what;
        std::string bytes;
        std::string reader;
        std::u16string expected;
    };
    const Case cases[] = {
        {"UTF-16 LE", "\xFF\xFE" + Utf16LE(text), "TUnicodeReader", text},
        {"UTF-16 BE", "\xFE\xFF" + Utf16BE(text), "TUnicodeBEReader", text},
        {"UTF-8", "\xEF\xBB\xBF" + Utf16ToUtf8(text), "TUTF8Reader", text},
        {"UTF-16 BE without its mark", Utf16BE(u"ab"), "TAnsiReader", std::u16string(u"\0a\0b", 4)},
        {"UTF-8 without its mark", "\xC3\xA9\x80", "TAnsiReader", u"\u00C3\u00A9\u20AC"},
        {"one byte", "\xFF", "TAnsiReader", u"\u00FF"},
        {"empty", "", "TAnsiReader", u""},
    };
    for (const auto& c : cases) {
        TRef<TTextReader> reader = CreateTextReader(Bytes(c.bytes));
        ASSERT_TRUE(reader) << c.what;
        EXPECT_EQ(reader->ClassName(), c.reader) << c.what;
        EXPECT_EQ(reader->ReadToEnd(), c.expected) << c.what;
    }
}

// F0 9F 98 80 is U+1F600, delivered as the pair D83D DE00. Reading one unit per call means the
// second half must be kept for the next call. Delivered counts units, 3 here, not the 5 bytes.
TEST(TextReader, Utf8FourByteCharacterGivesTwoUnitsEvenAcrossReads) {
    auto reader = MakeRef<TUTF8Reader>(Bytes("\xF0\x9F\x98\x80z"));
    char16_t one[1];
    ASSERT_EQ(reader->Read(one, 1), 1);
    EXPECT_EQ(one[0], 0xD83D);
    ASSERT_EQ(reader->Read(one, 1), 1);
    EXPECT_EQ(one[0], 0xDE00);
    ASSERT_EQ(reader->Read(one, 1), 1);
    EXPECT_EQ(one[0], u'z');
    EXPECT_EQ(reader->Read(one, 1), 0);
    EXPECT_EQ(reader->Delivered(), 3);
}

// C3 needs a continuation byte but "(" follows. Here the reader throws EInvalidChar, unlike the
// impossible forms below, which deliver U+FFFD.
TEST(TextReader, Utf8BadContinuationRaisesInvalidChar) {
    auto reader = MakeRef<TUTF8Reader>(Bytes("ok\xC3(rest"));
    char16_t buf[16];
    EXPECT_THROW(reader->Read(buf, 16), EInvalidChar);
}

// Sequences that cannot be a character deliver U+FFFD and the text goes on after them.
TEST(TextReader, Utf8ImpossibleSequencesDeliverReplacementCharacters) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string expected;
    };
    const Case cases[] = {
        {"5-byte form",
         "a\xF8\x88\x80\x80\x80"
         "b",
         u"a\uFFFDb"},
        {"6-byte form",
         "a\xFD\xBF\xBF\xBF\xBF\xBF"
         "b",
         u"a\uFFFDb"},
        {"above U+10FFFF",
         "a\xF7\xBF\xBF\xBF"
         "b",
         u"a\uFFFDb"},
        {"overlong",
         "a\xE0\x80\xAF"
         "b",
         u"a\uFFFDb"},
        {"surrogate",
         "a\xED\xB0\x80"
         "b",
         u"a\uFFFDb"},
        {"stray continuation",
         "a\xBF"
         "b",
         u"a\uFFFDb"},
        {"cut off at the end", "ab\xF0\x9F\x98", u"ab\uFFFD"},
    };
    // Each sequence must be replaced by exactly one U+FFFD and must not swallow the "b" after it.
    for (const auto& c : cases) {
        auto reader = MakeRef<TUTF8Reader>(Bytes(c.bytes));
        EXPECT_EQ(reader->ReadToEnd(), c.expected) << c.what;
    }
}

// Text of several buffers, handed out by the stream one byte or 7 bytes at a time, comes
// out whole: sequences and pairs split by buffer fills are joined again.
TEST(TextReader, LongTextsSurviveBufferBoundaries) {
    std::u16string text;
    // Repeats a pair, a three-byte euro sign and a one-byte x until there are at least 50000
    // units, so the text spans several reader buffers.
    for (int i = 0; text.size() < 50000; ++i)
        text += (i % 3 == 0) ? u"\U0001F600" : (i % 3 == 1) ? u"\u20AC" : u"x";
    struct Case {
        std::string bytes;
        TRef<TTextReader> (*make)(TRef<TStream>);
    };
    auto utf8 = [](TRef<TStream> s) { return TRef<TTextReader>(MakeRef<TUTF8Reader>(std::move(s))); };
    auto le = [](TRef<TStream> s) { return TRef<TTextReader>(MakeRef<TUnicodeReader>(std::move(s))); };
    auto be = [](TRef<TStream> s) { return TRef<TTextReader>(MakeRef<TUnicodeBEReader>(std::move(s))); };
    const Case cases[] = {{Utf16ToUtf8(text), utf8}, {Utf16LE(text), le}, {Utf16BE(text), be}};
    for (const auto& c : cases) {
        // A piece of 1 cuts every multi-byte sequence and pair across stream reads, and 7 moves
        // the cuts to shifting offsets. The caller's buffer of 333 units lines up with neither.
        for (int32_t piece : {1, 7, INT32_MAX}) {
            TRef<TTextReader> reader = c.make(Bytes(c.bytes, piece));
            std::u16string got;
            char16_t buf[333];
            for (int32_t n; (n = reader->Read(buf, 333)) > 0;) got.append(buf, size_t(n));
            EXPECT_EQ(got, text) << "piece " << piece;
        }
    }
}

// A saved position read again gives the same characters, whatever was read in between: for
// every reader, positions in the first buffer, in later ones and between the halves of a pair.
TEST(TextReader, SavedPositionsReadTheSameTextAgain) {
    std::u16string text;  // period of 5 units: a b é and a pair
    while (text.size() < 40000) text += u"ab\u00E9\U0001F600";
    std::string latin_bytes;
    // One letter per unit and no mark, so CreateTextReader picks TAnsiReader, and AnsiToUtf16 of
    // the same bytes gives the expected text.
    for (size_t i = 0; i < text.size(); ++i) latin_bytes += char('a' + i % 26);
    const std::u16string latin = AnsiToUtf16(latin_bytes);
    struct Case {
        std::string bytes;
        int32_t piece;
        const std::u16string* expected;
    };
    // Pieces differ per reader. For example, 3 for the big-endian case is odd, so most two-byte
    // units are split between stream reads.
    const Case cases[] = {
        {"\xEF\xBB\xBF" + Utf16ToUtf8(text), 5000, &text},
        {"\xFF\xFE" + Utf16LE(text), INT32_MAX, &text},
        {"\xFE\xFF" + Utf16BE(text), 3, &text},
        {latin_bytes, INT32_MAX, &latin},
    };
    for (const auto& c : cases) {
        // With 5 units per period, offset 4 falls after a pair's high half (index 3), and 5004
        // does too in a later buffer. 20001 is one unit into a period. At 39900, reading 100 and
        // skipping 30000 runs off the end before the position is restored.
        for (int32_t at : {0, 1, 4, 5004, 20001, 39900}) {
            TRef<TTextReader> reader = CreateTextReader(Bytes(c.bytes, c.piece));
            ASSERT_EQ(reader->Skip(at), at);
            TRef<TTextPosition> here = reader->GetPosition();
            std::u16string first, again;
            reader->Read(first, 0, 100);
            // Moves the reader and its buffer far away, so SetPosition must really reload rather
            // than reuse what is buffered.
            reader->Skip(30000);
            reader->SetPosition(*here);
            EXPECT_EQ(reader->Delivered(), at);
            reader->Read(again, 0, 100);
            EXPECT_EQ(first, c.expected->substr(size_t(at), 100)) << reader->ClassName() << " at " << at;
            EXPECT_EQ(again, first) << reader->ClassName() << " at " << at;
        }
    }
}

TEST(TextReader, PositionsOnlyFitTheirOwnReader) {
    auto stream = Bytes(
        "\xEF\xBB\xBF"
        "abcdef");
    TRef<TTextReader> one = CreateTextReader(stream);
    TRef<TTextReader> other = MakeRef<TAnsiReader>(Bytes("xyz"));
    other->Skip(1);
    EXPECT_THROW(one->SetPosition(*other->GetPosition()), EIncorrectPositionValue);

    // Four characters past the three-byte mark puts the saved place past byte 4. Shrinking the
    // stream to 4 bytes therefore leaves that place unreachable.
    one->Skip(4);
    TRef<TTextPosition> here = one->GetPosition();
    // The stream no longer reaches the saved place.
    static_cast<kvtest::TBytesStream&>(one->Stream()).SetSize(4);
    EXPECT_THROW(one->SetPosition(*here), EStreamSeekError);
}

TEST(TextReader, SkipStopsAtTheEnd) {
    // 5000 units are 10000 bytes, plus one stray byte. After 4990 units only 10 whole units
    // remain, so asking for 100 returns 10.
    auto reader = MakeRef<TUnicodeReader>(Bytes(Utf16LE(std::u16string(5000, u'x')) + "\x01"));
    EXPECT_EQ(reader->Skip(4990), 4990);
    EXPECT_EQ(reader->Skip(100), 10);  // the odd last byte is no character
    EXPECT_EQ(reader->Skip(1), 0);
}

}  // namespace
}  // namespace kv
