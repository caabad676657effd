// TLocalBuffer: growth, reading from a stream up to an end, moving between buffers.
#include <gtest/gtest.h>

#include <string>

#include "audio/local_buffer.h"
#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"
#include "foundation/ref_ptr.h"

namespace kv {
namespace {

std::string Text(const TLocalBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.Data()), b.Size());
}

TEST(LocalBuffer, GrowsReadsAppendsAndConsumes) {
    TLocalBuffer a;
    a.Grow(4);
    EXPECT_EQ(a.Capacity(), 4u);
    a.Grow(4);
    EXPECT_EQ(a.Capacity(), 8u);

    // ReadFrom takes the free space, but never past the end offset.
    auto stream = MakeRef<TStringStream>(std::string("abcdefghij"));
    stream->SetPosition(2);
    EXPECT_TRUE(a.ReadFrom(*stream, 5));
    EXPECT_EQ(Text(a), "cde");
    EXPECT_FALSE(a.ReadFrom(*stream, 5)) << "at the end offset";
    EXPECT_TRUE(a.ReadFrom(*stream, 100));
    EXPECT_EQ(Text(a), "cdefghij");
    EXPECT_FALSE(a.ReadFrom(*stream, 100)) << "no free space";
    a.Reserve(4);
    EXPECT_GE(a.FreeSpace(), 4u);
    EXPECT_FALSE(a.ReadFrom(*stream, 100)) << "the stream has ended";

    a.Consume(3);
    EXPECT_EQ(Text(a), "fghij");
    a.Consume(100);
    EXPECT_TRUE(a.Empty());

    // Append moves everything or, when it does not fit, nothing.
    TLocalBuffer b;
    b.Write("xyz", 3);
    TLocalBuffer small;
    small.Grow(2);
    try {
        small.Append(b);
        FAIL() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Buffer overrun");
    }
    EXPECT_EQ(Text(b), "xyz");
    EXPECT_TRUE(small.Empty());
    a.Append(b);
    EXPECT_EQ(Text(a), "xyz");
    EXPECT_TRUE(b.Empty());
    a.Pad(2, 128);
    EXPECT_EQ(Text(a), "xyz\x80\x80");
}

}  // namespace
}  // namespace kv
