// The deciphering and decompressing streams, and the container trailer.
#include <gtest/gtest.h>

#include <string>

#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"
#include "package/container_format.h"
#include "package/crypt_stream.h"
#include "package/zstreams.h"

namespace kv {
namespace {

TRef<TMemoryStream> Memory(std::string_view bytes) {
    auto m = MakeRef<TMemoryStream>();
    m->Load(bytes);
    return m;
}

// Reads in pieces of the given size until Read returns zero or less, so a short read does not end
// the loop; with piece 7 over 100 bytes it makes fourteen reads of 7, one of 2, then stops on 0.
std::string ReadAll(TStream& s, int32_t piece = 4096) {
    std::string out, buf(size_t(piece), '\0');
    for (;;) {
        int32_t n = s.Read(buf.data(), piece);
        if (n <= 0) break;
        out.append(buf.data(), size_t(n));
    }
    return out;
}

// Deterministic letters with no short repeat, so a byte taken from the wrong position shows up: i
// = 0 gives 'a', i = 1 gives 'h', i = 13 gives (91 + 1) % 26 = 14, 'o'.
std::string Sample(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char('a' + (i * 7 + i / 13) % 26);
    return s;
}

TEST(CryptStream, XorsByPositionAndSeeksFreely) {
    const std::string key = "k3Y";
    std::string plain = Sample(100);
    std::string stored = plain;
    // Byte i uses key[i % 3], so byte 4 is mixed with '3'.
    for (size_t i = 0; i < stored.size(); ++i) stored[i] ^= key[i % key.size()];

    auto crypt = MakeRef<TCryptStream>(Memory(stored), key);
    EXPECT_EQ(crypt->GetSize(), 100);
    // Pieces of 7 end in the middle of the three-byte key cycle, so the key index has to carry
    // over from one Read call to the next.
    EXPECT_EQ(ReadAll(*crypt, 7), plain);
    // Any position gives the right byte: the key index follows the position.
    for (int64_t at : {0, 1, 2, 3, 50, 99}) {
        crypt->SetPosition(at);
        EXPECT_EQ(char(crypt->ReadByte()), plain[size_t(at)]) << at;
    }
    // Writing enciphers a copy: the caller's bytes stay as they were.
    auto out = MakeRef<TMemoryStream>();
    auto writer = MakeRef<TCryptStream>(out, key);
    std::string text = "hello";
    writer->WriteExact(text.data(), 5);
    EXPECT_EQ(text, "hello");
    std::string expected = text;
    for (size_t i = 0; i < expected.size(); ++i) expected[i] ^= key[i % key.size()];
    EXPECT_EQ(out->View(), expected);
    // The writer left the memory stream at position 5; without rewinding, the reader would find
    // nothing to read.
    out->SetPosition(0);
    auto reader = MakeRef<TCryptStream>(out, key);
    EXPECT_EQ(ReadAll(*reader), "hello");
}

// Starts and lengths fall on both sides of 32 and the keys are 3 bytes, 8 bytes and the container
// key, so any block-wise path and its leftover bytes are checked against the plain loop; count 0
// must change nothing.
TEST(CryptStream, WordWiseXorMatchesBytewise) {
    for (std::string_view key : {kContainerKey, std::string_view("k3Y"), std::string_view("12345678")}) {
        for (int64_t position : {0, 1, 7, 31, 32, 33, 1000001}) {
            for (size_t count : {0, 1, 5, 31, 32, 64, 65, 1000}) {
                std::string bytes = Sample(count), naive = bytes;
                // The key index follows the absolute position: with "k3Y" at position 7, byte 0
                // uses key[7 % 3] = key[1].
                for (size_t i = 0; i < count; ++i) naive[i] ^= key[size_t((position + int64_t(i)) % int64_t(key.size()))];
                XorWithKey(reinterpret_cast<uint8_t*>(bytes.data()), count, position, key);
                EXPECT_EQ(bytes, naive) << key << " at " << position << " count " << count;
            }
        }
    }
}

// Window bits -15 mean raw deflate with no header, and 15 means the zlib format with header and
// checksum.
TEST(ZStreams, InflateRawAndZlibWithSeeks) {
    const std::string plain = Sample(300000);
    struct Case {
        int window_bits;
        bool raw;
    } cases[] = {{-15, true}, {15, false}};
    for (const Case& c : cases) {
        std::string packed = DeflateBuffer(plain.data(), plain.size(), c.window_bits);
        // The source may start in the middle of a stream: decompression starts there.
        auto source = Memory("xyz" + packed);
        source->SetPosition(3);
        TRef<TCustomZStream> z;
        if (c.raw)
            z = MakeRef<TInflateStream>(source);
        else
            z = MakeRef<TZDecompressionStream>(source);
        EXPECT_EQ(ReadAll(*z, 10000), plain);
        EXPECT_EQ(z->GetSize(), int64_t(plain.size()));
        z->SetPosition(123456);  // backward: restart and skip
        EXPECT_EQ(char(z->ReadByte()), plain[123456]);
        z->SetPosition(200000);  // forward: skip
        EXPECT_EQ(char(z->ReadByte()), plain[200000]);
        // Only an offset of zero from the end is accepted; a negative one throws instead of being
        // served by decompressing up to that point.
        EXPECT_EQ(z->SeekFromEnd(0), int64_t(plain.size()));
        EXPECT_THROW(z->SeekFromEnd(-1), EZDecompressionError);
        EXPECT_THROW(z->SetSize(5), EZDecompressionError);
        EXPECT_THROW(z->Write("x", 1), EZDecompressionError);
        // Skipping past the end is a short read.
        EXPECT_THROW(z->SetPosition(int64_t(plain.size()) + 10), EStreamReadError);
    }
}

TEST(ZStreams, HostileDataFailsCleanly) {
    // Four MiB of zeros shrink to under 8000 bytes, so a small input asks for a large output.
    const std::string zeros(4 << 20, '\0');
    std::string bomb = DeflateBuffer(zeros.data(), zeros.size(), -15);
    ASSERT_LT(bomb.size(), 8000u);

    // Output past the cap raises instead of growing.
    auto capped = MakeRef<TInflateStream>(Memory(bomb), 1 << 20);
    std::string buf(1 << 16, '\0');
    EXPECT_THROW(
        {
            while (capped->Read(buf.data(), int32_t(buf.size())) > 0) {
            }
        },
        EZDecompressionError);
    // The same data fails under a 1 MiB cap and succeeds when the cap equals its exact 4 MiB size.
    EXPECT_THROW(InflateBuffer(bomb.data(), bomb.size(), -15, 1 << 20), EZDecompressionError);
    EXPECT_EQ(InflateBuffer(bomb.data(), bomb.size(), -15, 4 << 20).size(), zeros.size());

    // Truncated data: the stream reads short, the one-shot helper raises.
    std::string plain = Sample(50000);
    std::string packed = DeflateBuffer(plain.data(), plain.size(), -15);
    std::string cut = packed.substr(0, packed.size() / 2);
    auto truncated = MakeRef<TInflateStream>(Memory(cut));
    std::string got = ReadAll(*truncated);
    EXPECT_LT(got.size(), plain.size());
    // Whatever came out before the cut must be a true prefix of the original.
    EXPECT_EQ(got, plain.substr(0, got.size()));
    // The size needs the full stream, which the cut data cannot supply.
    EXPECT_THROW(truncated->GetSize(), EStreamReadError);
    EXPECT_THROW(InflateBuffer(cut.data(), cut.size(), -15, 1 << 20), EZDecompressionError);

    // Garbage.
    const std::string garbage = "\xff\xff\xff\xff garbage";
    auto bad = MakeRef<TInflateStream>(Memory(garbage));
    EXPECT_THROW(ReadAll(*bad), EZDecompressionError);
    EXPECT_THROW(InflateBuffer(garbage.data(), garbage.size(), -15, 1 << 20), EZDecompressionError);
    // An empty input counts as an error for the one-shot helper.
    EXPECT_THROW(InflateBuffer("", 0, -15, 1 << 20), EZDecompressionError);
}

// Little-endian: byte i holds bits 8i to 8i+7, so 40 gives 0x28 followed by seven zero bytes, and
// -1 gives eight 0xff bytes.
std::string Int64Bytes(int64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[size_t(i)] = char(uint64_t(v) >> (8 * i));
    return s;
}

// The short form is body, D and the marker; the long form adds L, the length of the container up
// to and including the marker.
std::string ShortForm(std::string body, int64_t d) { return body + Int64Bytes(d) + ".dne"; }
std::string LongForm(std::string body, int64_t d, int64_t l) { return body + Int64Bytes(d) + ".dne" + Int64Bytes(l); }

// Worked example: the long form with D = 10 and L = 82 makes a 120-byte file, start = 120 - 8 - 82
// = 30, directory_pos = 30 + 10 = 40, and directory_end = 100, where D begins; L = 113 would put
// start at -1 and is rejected.
TEST(ContainerTrailer, BothFormsAndHostileNumbers) {
    const std::string body(100, 'b');
    struct Case {
        const char* what;
        std::string bytes;
        TTrailerResult result;
        int64_t start, directory_pos, directory_end;
    } cases[] = {
        {"short form", ShortForm(body, 40), TTrailerResult::kOk, 0, 40, 100},
        {"empty directory at the end", ShortForm(body, 100), TTrailerResult::kOk, 0, 100, 100},
        {"long form, appended to a player", LongForm(body, 40, 112), TTrailerResult::kOk, 0, 40, 100},
        {"long form, container starts later", LongForm(body, 10, 82), TTrailerResult::kOk, 30, 40, 100},
        {"no marker", body + Int64Bytes(1) + "abcd", TTrailerResult::kNoMarker, 0, 0, 0},
        {"too short for a trailer", ".dne", TTrailerResult::kNoMarker, 0, 0, 0},
        {"empty file", "", TTrailerResult::kNoMarker, 0, 0, 0},
        {"negative directory offset", ShortForm(body, -1), TTrailerResult::kDamaged, 0, 0, 0},
        {"directory past the trailer", ShortForm(body, 101), TTrailerResult::kDamaged, 0, 0, 0},
        {"directory offset overflows", LongForm(body, INT64_MAX, 1), TTrailerResult::kDamaged, 0, 0, 0},
        {"huge directory offset", ShortForm(body, INT64_MAX), TTrailerResult::kDamaged, 0, 0, 0},
        {"container longer than the file", LongForm(body, 0, 113), TTrailerResult::kDamaged, 0, 0, 0},
        {"negative length", LongForm(body, 0, -5), TTrailerResult::kDamaged, 0, 0, 0},
        {"length underflows", LongForm(body, 0, INT64_MIN), TTrailerResult::kDamaged, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto file = Memory(c.bytes);
        TContainerTrailer t;
        EXPECT_EQ(ReadContainerTrailer(*file, t), c.result) << c.what;
        if (c.result != TTrailerResult::kOk) continue;
        EXPECT_EQ(t.start, c.start) << c.what;
        EXPECT_EQ(t.directory_pos, c.directory_pos) << c.what;
        EXPECT_EQ(t.directory_end, c.directory_end) << c.what;
    }
}

TEST(ContainerFormat, NamesAndRanges) {
    // Brackets turn into angle brackets and control bytes into '#' and two hex digits, while
    // backslashes and non-ASCII bytes stay as they are.
    EXPECT_EQ(EscapeEntryName("a[1]\tb\x01.jpg"), "a<1>#09b#01.jpg");
    EXPECT_EQ(EscapeEntryName("Pictures\\Über.jpg"), "Pictures\\Über.jpg");

    struct Range {
        int64_t position, size, file;
        bool valid;
    } ranges[] = {
        {0, 0, 0, true},     {0, 10, 10, true},        {5, 5, 10, true},          {5, 6, 10, false},
        {-1, 1, 10, false},  {1, -1, 10, false},       {INT64_MAX, 1, INT64_MAX, false},
        {1, INT64_MAX, INT64_MAX, false},
    };
    // A range is valid only when position and size are not negative and position plus size fits in
    // the file; the INT64_MAX cases would overflow that sum and must be rejected.
    for (const Range& r : ranges)
        EXPECT_EQ(EntryRangeValid(r.position, r.size, r.file), r.valid) << r.position << "+" << r.size;
}

}  // namespace
}  // namespace kv
