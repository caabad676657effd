/*
 * Tests TPartialStream, a window of offset and size over a base stream, and TCacheStream, which
 * reads its source in blocks into memory. Creation must reject windows outside the base and
 * release an owned base on failure. Reads, seeks and writes stay inside the window and map to base
 * positions, and reads with a progress callback arrive in pieces of at most 256 bytes. The cache
 * test stacks a cache on a window over a counting base to show that each byte is fetched once.
 */
#include "foundation/partial_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/cache_stream.h"
#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"
#include "foundation/ref_ptr.h"

namespace kv {
namespace {

// Returns a memory stream loaded with the bytes of s.
TRef<TMemoryStream> Bytes(const std::string& s) {
    auto m = MakeRef<TMemoryStream>();
    m->Load(s);
    return m;
}

TEST(PartialStream, CreationBounds) {
    auto base = Bytes("0123456789");
    struct Case {
        int64_t offset, size;
        bool ok;
    } cases[] = {
        {0, 10, true},       {10, 0, true},        {3, 7, true},          {0, 11, false},
        {4, 7, false},       {11, 0, false},       {-1, 5, false},        {2, -1, false},
        {INT64_MAX, 1, false}, {1, INT64_MAX, false}, {INT64_MAX, INT64_MAX, false}, {INT64_MIN, 5, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
        if (c.ok) {
            auto p = TRef<TPartialStream>::Adopt(new TPartialStream(base.get(), false, c.offset, c.size));
            EXPECT_EQ(p->GetPosition(), 0);
            EXPECT_EQ(p->GetSize(), c.size);
        } else {
            try {
                // The constructor throws, so delete and ADD_FAILURE run only if creation succeeds.
                delete new TPartialStream(base.get(), false, c.offset, c.size);  // never reached
                ADD_FAILURE();
            } catch (const EStreamError& e) {
                EXPECT_EQ(e.Message(), "Insufficient Source Size");
            }
        }
    }
}

TEST(PartialStream, FailedCreationFreesOwnedBase) {
    auto* base = new TMemoryStream();
    base->Load("abc");
    // The extra reference keeps base alive, so its count can be read after the failed constructor
    // released the reference it owned.
    base->AddRef();
    // 2+2 exceeds the 3 bytes.
    EXPECT_THROW(new TPartialStream(base, true, 2, 2), EStreamError);
    EXPECT_EQ(base->RefCount(), 1);
    base->Free();
}

TEST(PartialStream, WindowReadsExactlyItsBytes) {
    auto base = Bytes("0123456789");
    auto p = TRef<TPartialStream>::Adopt(new TPartialStream(base.get(), false, 7, 3));
    char buf[16] = {};
    EXPECT_EQ(p->Read(buf, 16), 3);
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_EQ(p->Read(buf, 16), 0);
    p->SetPosition(1);
    // Window position 1 maps to base offset 7 + 1 = 8.
    EXPECT_EQ(base->GetPosition(), 8);
    EXPECT_EQ(p->ReadByte(), '8');
    p->SetPosition(2);
    // At position 2 only one byte remains, too few for a word.
    EXPECT_THROW(p->ReadWord(), EStreamReadError);
    try {
        p->SetSize(1);
        ADD_FAILURE();
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message(), "Stream Cannot be resized");
    }
    // Writes stay inside the window.
    p->SetPosition(1);
    // From position 1 of the 3-byte window only 2 bytes fit, and they land on base bytes 8 and 9.
    EXPECT_EQ(p->Write("ABCDEF", 6), 2);
    EXPECT_EQ(base->View(), "01234567AB");
}

TEST(PartialStream, PiecesAndProgress) {
    std::string data(1000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
    auto base = Bytes(data);
    std::vector<int64_t> reports;
    auto p = TRef<TPartialStream>::Adopt(new TPartialStream(
        base.get(), false, 100, 900, [&](int64_t pos, int64_t size) {
            EXPECT_EQ(size, 900);
            // Each report gives the position reached after a piece.
            reports.push_back(pos);
        },
        100000));  // asked for large pieces: at most 256 with a callback
    std::string out(900, '\0');
    EXPECT_EQ(p->Read(out.data(), 900), 900);
    EXPECT_EQ(out, data.substr(100));
    // 900 bytes in pieces of 256 report 256, 512 and 768, then 900 for the last 132.
    EXPECT_EQ(reports, (std::vector<int64_t>{256, 512, 768, 900}));
}

TEST(PartialStream, OwnsBase) {
    auto* base = new TMemoryStream();
    base->Load("abc");
    base->AddRef();
    (new TPartialStream(base, true, 0, 3))->Free();
    EXPECT_EQ(base->RefCount(), 1);
    base->Free();
}

// A source that counts the bytes handed out, to show the cache reads each byte once.
class CountingStream : public TMemoryStream {
public:
    using TStream::Read;
    int32_t Read(void* buffer, int32_t count) override {
        int32_t n = TMemoryStream::Read(buffer, count);
        served += n;
        ++calls;
        return n;
    }
    int64_t served = 0;
    int calls = 0;
};

TEST(CacheStream, FillsInBlocksAndReadsFromMemory) {
    std::string data(10000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i % 251);
    auto base = MakeRef<CountingStream>();
    base->Load(std::string(50, '#') + data);
    // The window skips the 50 '#' bytes, so cache position 0 is data[0].
    auto* window = new TPartialStream(base.get(), false, 50, int64_t(data.size()));
    auto cache = TRef<TCacheStream>::Adopt(new TCacheStream(window, true));
    EXPECT_EQ(cache->GetSize(), 10000);

    cache->SetPosition(5000);
    char buf[100];
    EXPECT_EQ(cache->Read(buf, 100), 100);
    EXPECT_EQ(std::string(buf, 100), data.substr(5000, 100));
    // Reading 5000..5099 fills blocks from the start through the one holding byte 5099: 0..4095
    // and 4096..8191.
    EXPECT_EQ(cache->FilledLength(), 8192);  // two blocks of 4096 cover 5100
    cache->SetPosition(10);
    // This range is already filled, so it comes from memory.
    EXPECT_EQ(cache->Read(buf, 10), 10);
    EXPECT_EQ(std::string(buf, 10), data.substr(10, 10));
    cache->SetPosition(9995);
    // Only 5 bytes remain before 10000; this read fills the rest.
    EXPECT_EQ(cache->Read(buf, 100), 5);
    EXPECT_EQ(cache->Read(buf, 100), 0);
    EXPECT_EQ(cache->FilledLength(), 10000);
    // Counted at the base: 10000 bytes in total, none fetched twice.
    EXPECT_EQ(base->served, 10000);  // every byte fetched once
    EXPECT_THROW(cache->SetSize(5), EStreamError);
    cache->SetPosition(9998);
    // Two bytes are left, fewer than the four an int needs.
    EXPECT_THROW(cache->ReadInt32(), EStreamReadError);
}

}  // namespace
}  // namespace kv
