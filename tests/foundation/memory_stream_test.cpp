/*
 * Tests TMemoryStream and TStringStream on heap objects released with Free. It covers capacity
 * growth while writing, position clamping, the size limit, typed and bounded reads at the end of
 * data, copying from another stream, and wide strings whose requested length exceeds what is
 * stored.
 */
#include "foundation/memory_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/exceptions.h"

namespace kv {
namespace {

TEST(MemoryStream, CapacityFollowsGrowthSequence) {
    auto* s = new TMemoryStream();
    std::vector<int64_t> seen;
    for (int i = 0; i < 600; ++i) {
        s->WriteByte(uint8_t(i));
        // Records each distinct capacity in order as bytes go in one at a time; after 600 bytes
        // the capacity stands at 608.
        if (seen.empty() || seen.back() != s->Capacity()) seen.push_back(s->Capacity());
    }
    EXPECT_EQ(seen, (std::vector<int64_t>{16, 32, 48, 112, 176, 240, 304, 608}));
    EXPECT_EQ(s->GetSize(), 600);
    s->Free();
}

TEST(MemoryStream, PositionClampsAndReadsStopAtSize) {
    auto* s = new TMemoryStream();
    s->WriteString("abcdef");
    struct Case {
        int64_t set, expect;
    } cases[] = {{-5, 0}, {3, 3}, {6, 6}, {100, 6}, {INT64_MAX, 6}, {INT64_MIN, 0}};
    for (auto c : cases) {
        s->SetPosition(c.set);
        EXPECT_EQ(s->GetPosition(), c.expect) << c.set;
    }
    char buf[8];
    s->SetPosition(100);
    EXPECT_EQ(s->Read(buf, 8), 0);
    // The position was clamped to 6, the end, so this write extends the data.
    s->WriteString("gh");  // at the end: extends
    EXPECT_EQ(s->View(), "abcdefgh");
    s->SetPosition(5);
    EXPECT_EQ(s->Read(buf, 8), 3);
    EXPECT_EQ(std::string(buf, 3), "fgh");
    // A negative size becomes 0 and pulls the position back to 0.
    s->SetSize(-1);
    EXPECT_EQ(s->GetSize(), 0);
    EXPECT_EQ(s->GetPosition(), 0);
    s->Free();
}

// Exposes the growth step so the limit can be checked without allocating half a gigabyte.
class GrowthProbe : public TMemoryStream {
public:
    using TMemoryStream::EnsureCapacity;
};

TEST(MemoryStream, RefusesGrowthBeyondLimit) {
    auto* probe = new GrowthProbe();
    // Requests above kMaxSize fail without allocating, so capacity stays 0.
    EXPECT_FALSE(probe->EnsureCapacity(TMemoryStream::kMaxSize + 1));
    EXPECT_FALSE(probe->EnsureCapacity(INT64_MAX));
    EXPECT_EQ(probe->Capacity(), 0);
    probe->Free();

    auto* s = new TMemoryStream();
    s->WriteString("ab");
    s->SetPosition(2);
    // A refused resize raises and leaves the data at its old size.
    EXPECT_THROW(s->SetSize(TMemoryStream::kMaxSize + 1), EStreamError);
    EXPECT_EQ(s->GetSize(), 2);
    s->Free();
}

TEST(MemoryStream, TypedReadPastEndRaises) {
    auto* s = new TMemoryStream();
    // Values are written little-endian: the word 0xABCD is stored as CD AB, so the big-endian read
    // at offset 4 gives 0xCDAB.
    s->WriteUInt32(0x11223344);
    s->WriteWord(0xABCD);
    s->SetPosition(0);
    EXPECT_EQ(s->ReadUInt32(), 0x11223344u);
    EXPECT_THROW(s->ReadInt32(), EStreamReadError);  // only 2 bytes left
    s->SetPosition(4);
    EXPECT_EQ(s->ReadWordBE(), 0xCDAB);
    EXPECT_THROW(s->ReadByte(), EStreamReadError);
    s->Free();
}

TEST(MemoryStream, BoundedReadStaysInsideBuffer) {
    auto* s = new TMemoryStream();
    s->WriteString("0123456789");
    s->SetPosition(0);
    std::vector<uint8_t> buf(8, 'x');
    // Room from index 5 to 6 only.
    EXPECT_EQ(s->Read(buf.data(), 6, 100, 5), 2);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), "xxxxx01x");
    EXPECT_EQ(s->Read(buf.data(), 6, 4, 7), 0);   // start beyond the last index
    EXPECT_EQ(s->Read(buf.data(), 6, 4, -1), 0);  // negative start
    s->Free();
}

TEST(MemoryStream, AssignAndCopyFrom) {
    auto* src = new TStringStream("hello world");
    src->SetPosition(3);
    auto* dst = new TMemoryStream();
    // Assign copies the whole source whatever its position, and leaves the destination at position
    // 0.
    dst->Assign(*src);
    EXPECT_EQ(dst->View(), "hello world");
    EXPECT_EQ(dst->GetPosition(), 0);
    EXPECT_EQ(src->GetPosition(), 3);  // restored

    dst->Clear();
    src->SetPosition(6);
    // From position 6 of 11 bytes, 5 remain, so a count of 100 copies 5.
    EXPECT_EQ(dst->CopyFrom(*src, 100), 5);  // clipped to what the source has left
    EXPECT_EQ(dst->View(), "world");
    src->Free();
    dst->Free();
}

TEST(StringStream, GrowsAndReads) {
    auto* s = new TStringStream();
    s->WriteString("abc");
    s->SetPosition(1);
    // Writing at position 1 overwrites "bc" and extends by one byte, giving "aXYZ".
    s->WriteString("XYZ");
    EXPECT_EQ(s->DataString(), "aXYZ");
    s->SetPosition(0);
    std::string out;
    // Asked for 10, it returns the 4 bytes there are.
    EXPECT_EQ(s->ReadString(out, 10), 4);
    EXPECT_EQ(out, "aXYZ");
    s->Free();
}

// Counts larger than the text (as a hostile length field gives them) read what is there.
TEST(MemoryStream, WideStringsRoundTripAndStopAtTheEnd) {
    std::u16string text(3000, u'a');
    // 3000 'a' plus an accented letter, a currency sign and a surrogate pair make 3004 UTF-16
    // units.
    text += u"\u00E9\u20AC\xD83D\xDE00";
    auto* s = new TMemoryStream();
    s->WriteWideString(text);
    s->WriteByte(0x41);  // half a character at the end
    s->SetPosition(0);
    std::u16string out;
    EXPECT_EQ(s->ReadWideString(out, 2), 2);
    EXPECT_EQ(out, u"aa");
    for (int32_t count : {INT32_MAX, 1 << 30}) {
        s->SetPosition(0);
        // Both huge counts stop at 3004 units; the lone trailing byte is not a whole unit and is
        // left unread.
        EXPECT_EQ(s->ReadWideString(out, count), int32_t(text.size()));
        EXPECT_EQ(out, text);
    }
    // Only that byte remains, so nothing is read and out is emptied.
    EXPECT_EQ(s->ReadWideString(out, 5), 0);
    EXPECT_EQ(out, u"");
    s->Free();
}

}  // namespace
}  // namespace kv
