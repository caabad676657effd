// The stream gate and the shifted view of MPEG audio inside a RIFF file.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_stream_gate.h"
#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

TEST(Mp3ShiftStream, SeesTheStreamFromItsOffsetAndCannotBeWritten) {
    auto inner = MakeRef<TStringStream>(std::string("0123456789"));
    // Over "0123456789" with offset 4 the view reports size 10 - 4 = 6 and position 0, and its
    // first read starts at '4'.
    TMp3ShiftStream view(inner, 4);
    EXPECT_EQ(view.GetPosition(), 0);
    EXPECT_EQ(view.GetSize(), 6);
    char buf[8] = {};
    EXPECT_EQ(view.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "456");
    // View position 5 maps to inner position 5 + 4 = 9, so only '9' is left and a read of 8
    // returns 1.
    view.SetPosition(5);
    EXPECT_EQ(inner->GetPosition(), 9);
    EXPECT_EQ(view.Read(buf, 8), 1);
    EXPECT_EQ(buf[0], '9');
    // Writing and resizing both throw EAbort, so the view can only be read.
    EXPECT_THROW(view.Write("x", 1), EAbort);
    EXPECT_THROW(view.SetSize(2), EAbort);
}

TEST(StreamGate, OpensByTheNameBeforeTheStreamNumberAndShiftsForTheDecoder) {
    std::vector<std::string> asked;
    const TStreamOpener opener = [&](const std::string& name) -> TRef<TStream> {
        asked.push_back(name);
        return name == "Sound/clip.mp4" ? MakeRef<TStringStream>(std::string("abcdefgh")) : nullptr;
    };
    // The "?1" suffix is cut off before the opener is asked. The offset 2 then hides "ab", giving
    // size 8 - 2 = 6 and 'c' as the first byte.
    TRef<TStream> s = TStreamWrapperClass::Open("Sound/clip.mp4?1", 2, opener);
    ASSERT_TRUE(s);
    EXPECT_EQ(asked, std::vector<std::string>{"Sound/clip.mp4"});
    EXPECT_EQ(s->GetSize(), 6);
    EXPECT_EQ(s->ReadByte(), 'c');
    // When the opener returns null, Open returns an empty reference.
    EXPECT_FALSE(TStreamWrapperClass::Open("missing.mp3", 0, opener));
    // Without an opener, a file on disk.
    kvtest::TempDir dir;
    const std::string path = dir.Write("a.wav", "RIFFdata");
    // With an empty opener the path, less its "?3", is opened from disk. Offset 0 keeps all 8
    // bytes of "RIFFdata".
    TRef<TStream> file = TStreamWrapperClass::Open(path + "?3", 0, {});
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetSize(), 8);
    EXPECT_FALSE(TStreamWrapperClass::Open(dir / "none.wav", 0, {}));

    // Wrapping twice gives the same gated stream.
    EXPECT_EQ(TStreamWrapperClass::Wrap(s).get(), s.get());

    TMediaInfo info;
    info.skip_to_start = true;
    info.audio_start = 4;
    // skip_to_start with audio_start 4 hides the four bytes "RIFF". ForDecoder then sets
    // audio_start to 0, because the audio now begins at the shifted stream's start.
    TRef<TStream> shifted = TStreamWrapperClass::ForDecoder(MakeRef<TStringStream>(std::string("RIFF\xFF\xFB")), info);
    EXPECT_EQ(info.audio_start, 0);
    EXPECT_EQ(shifted->GetSize(), 2);
    EXPECT_EQ(shifted->ReadByte(), 0xFF);
}

TEST(StreamGate, ALibraryReadOfMoreThan100MBIsRefused) {
    auto s = MakeRef<TStringStream>(std::string("abc"));
    char buf[4];
    EXPECT_EQ(TStreamWrapperClass::LibraryRead(*s, buf, 4), 3);
    try {
        // 104857601 is 100 × 1048576 + 1, one byte over the limit. It is refused with EStreamError
        // even though the stream holds only 3 bytes.
        TStreamWrapperClass::LibraryRead(*s, buf, 104857601);
        FAIL() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Too many");
    }
}

// Readers on several threads share one underlying stream through the gate: each sees its
// own position's bytes.
TEST(StreamGate, SerialisesReadersOfOneStream) {
    std::string bytes;
    // Each byte equals its position % 251, so a reader can check what it read from its position
    // alone.
    for (int i = 0; i < 4096; ++i) bytes += char(i % 251);
    TRef<TStream> shared = TStreamWrapperClass::Wrap(MakeRef<TStringStream>(bytes));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // The positions stay below 4000, inside the 4096 bytes, and each thread starts at
                // a different offset.
                const int at = (t * 997 + i * 13) % 4000;
                // Holding the gate's lock across SetPosition and ReadByte stops another thread
                // from moving the shared position between the two calls.
                std::lock_guard lock(TStreamWrapperClass::Lock());
                shared->SetPosition(at);
                if (shared->ReadByte() != uint8_t(at % 251)) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kv
