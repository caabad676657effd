/*
 * Tests file streams and the helpers around them: creation modes and sharing, open errors carrying
 * their errno, partial windows over a file, copying, wildcard search and moves, text read-in with
 * encoding detection, and code page decoding. TRef::Adopt takes ownership of each new stream, so
 * leaving a scope or assigning nullptr closes the file. Several checks depend on that before they
 * read the file's bytes back.
 */
#include "foundation/file_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"
#include "foundation/partial_stream.h"
#include "foundation/ref_ptr.h"
#include "foundation/text_decode.h"
#include "foundation/whole_text_reader.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using namespace file_create;

TEST(FileStream, CreationModes) {
    kvtest::TempDir dir;
    std::string path = dir / "a.bin";
    // Open-existing on an absent file throws instead of creating it.
    EXPECT_THROW(TRef<TFileStream>::Adopt(new TFileStream(path, kOpenExisting, file_share::kRead, file_access::kRead)),
                 EFileOpenError);
    {
        auto f = TRef<TFileStream>::Adopt(new TFileStream(path, kOpenAlways, file_share::kRead, file_access::kReadWrite));
        f->WriteString("hello");
    }
    {
        auto f = TRef<TFileStream>::Adopt(new TFileStream(path, kOpenAlways, file_share::kRead, file_access::kReadWrite));
        EXPECT_EQ(f->GetSize(), 5);  // open-or-create keeps the contents
    }
    {
        auto f = TRef<TFileStream>::Adopt(new TFileStream(path, kCreateAlways, file_share::kRead, file_access::kReadWrite));
        EXPECT_EQ(f->GetSize(), 0);  // always-create empties it
        f->WriteString("0123456789");
        // Cutting the ten written bytes to four also pulls the position back from 10 to 4.
        f->SetSize(4);
        EXPECT_EQ(f->GetPosition(), 4);
    }
    EXPECT_EQ(kvtest::ReadFileBytes(path), "0123");
}

TEST(FileStream, OpenErrorCarriesFileNameAndCode) {
    kvtest::TempDir dir;
    // The parent folder does not exist either, and the error still names the full path with
    // ENOENT.
    std::string path = dir / "missing/x.txt";
    try {
        TRef<TFileStream>::Adopt(new TFileStream(path, kOpenExisting, file_share::kRead, file_access::kRead));
        ADD_FAILURE();
    } catch (const EFileOpenError& e) {
        EXPECT_EQ(e.Message(), path);
        EXPECT_EQ(e.Code(), ENOENT);
    }
    // A folder is not a file.
    EXPECT_THROW(TRef<TFileStream>::Adopt(
                     new TFileStream(dir.path().string(), kOpenExisting, file_share::kRead, file_access::kRead)),
                 EFileOpenError);
}

TEST(FileStream, WriterWithoutWriteSharingLocksOthersOut) {
    kvtest::TempDir dir;
    std::string path = dir.Write("locked.txt", "keep me");
    // The holder shares reading only, so any later writer is refused.
    auto holder = TRef<TFileStream>::Adopt(new TFileStream(path, kOpenAlways, file_share::kRead, file_access::kReadWrite));
    // Another writer, even one that would empty the file, is refused and truncates nothing.
    EXPECT_THROW(TRef<TFileStream>::Adopt(new TFileStream(path, kCreateAlways, file_share::kRead, file_access::kReadWrite)),
                 EFileOpenError);
    EXPECT_EQ(kvtest::ReadFileBytes(path), "keep me");
    // A reader that lets others write too gets in.
    auto reader = TRef<TFileStream>::Adopt(
        new TFileStream(path, kOpenExisting, file_share::kRead | file_share::kWrite, file_access::kRead));
    EXPECT_EQ(reader->GetSize(), 7);
    // Releasing the holder closes it, after which a read-write open succeeds.
    holder = nullptr;
    auto next = TRef<TFileStream>::Adopt(new TFileStream(path, kOpenExisting, file_share::kRead, file_access::kReadWrite));
}

TEST(FileStream, PartialWindowOverFileTail) {
    kvtest::TempDir dir;
    std::string path = dir.Write("tail.bin", "abcdefghijklmnopqrstuvwxyz");
    auto* f = new TFileStreamEx(path);
    // The window starts at offset 16 and spans 10 bytes, so it covers the last ten letters, q to
    // z.
    auto p = TRef<TPartialStream>::Adopt(new TPartialStream(f, true, 16, 10));
    char buf[32];
    EXPECT_EQ(p->Read(buf, 32), 10);
    EXPECT_EQ(std::string(buf, 10), "qrstuvwxyz");
    EXPECT_EQ(p->Read(buf, 32), 0);
    // Offset 17 plus 10 reaches 27, one past the 26-byte file, so the constructor throws.
    EXPECT_THROW(TRef<TPartialStream>::Adopt(new TPartialStream(new TFileStreamEx(path), true, 17, 10)), EStreamError);

    auto again = TRef<TFileStreamEx>::Adopt(f->Reopen());
    // The reopened stream starts at 26, where the window's read left f.
    EXPECT_EQ(again->GetPosition(), 26);
    again->SetPosition(0);
    EXPECT_EQ(again->ReadByte(), 'a');
}

TEST(FileStream, LargeCopyFrom) {
    kvtest::TempDir dir;
    std::string data(3 * 1024 * 1024 + 17, '\0');
    // The size is not a multiple of 1 MiB, and the pattern mixes the index with its high bits so
    // that misplaced blocks would differ.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 31 + (i >> 12));
    auto src = MakeRef<TStringStream>(data);
    auto f = TRef<TFileStream>::Adopt(
        new TFileStream(dir / "big.bin", kCreateAlways, file_share::kRead, file_access::kReadWrite));
    // Asking for 100 more bytes than the source holds copies only what exists and returns that
    // count.
    EXPECT_EQ(f->CopyFrom(*src, int64_t(data.size()) + 100), int64_t(data.size()));
    f = nullptr;
    EXPECT_EQ(kvtest::ReadFileBytes(dir / "big.bin"), data);
}

TEST(FileAPI, FindWithWildcards) {
    kvtest::TempDir dir;
    dir.Write("Photo1.JPG", "x");
    dir.Write("photo2.jpg", "xy");
    dir.Write("notes.txt", "");
    std::filesystem::create_directory(dir.path() / "sub");
    struct Case {
        const char* mask;
        size_t count;
    } cases[] = {{"*.jpg", 2}, {"*.*", 4}, {"*", 4}, {"photo?.*", 2}, {"*.png", 0}, {"n*s.TXT", 1}};
    for (auto c : cases) {
        TSearchRec rec;
        size_t n = 0;
        TFindHandle h = FileAPI().FindFirst(dir / c.mask, rec);
        // A null handle means nothing matched, and then there is no handle to close.
        if (h) {
            do ++n;
            while (FileAPI().FindNext(h, rec));
            FileAPI().FindClose(h);
        }
        EXPECT_EQ(n, c.count) << c.mask;
    }
    EXPECT_TRUE(FileAPI().GetFileAttributes(dir / "sub") & file_attr::kDirectory);
    EXPECT_EQ(FileAPI().GetFileAttributes(dir / "none"), file_attr::kInvalid);
    // The missing folders deep and er are created before the move.
    EXPECT_TRUE(FileAPI().MoveFileCreatingFolder(dir / "notes.txt", dir / "deep/er/notes.txt"));
    // The target exists, so the move fails and leaves both files.
    EXPECT_FALSE(FileAPI().MoveFile(dir / "photo2.jpg", dir / "Photo1.JPG"));  // never replaces
}

TEST(TextReadIn, DetectsEncoding) {
    struct Case {
        std::string bytes;
        TTextEncoding encoding;
        std::string utf8;
    } cases[] = {
        {"\xEF\xBB\xBF[Main]\r\n", TTextEncoding::Utf8, "[Main]\r\n"},
        {"\xEF\xBB\xBF", TTextEncoding::Utf8, ""},
        {std::string("\xFF\xFE" "A\0\xE9\0\x3D\xD8\x00\xDE", 10), TTextEncoding::Utf16, "A\xC3\xA9\xF0\x9F\x98\x80"},
        {std::string("\xFF\xFE" "\x00\xD8" "B\0", 6), TTextEncoding::Utf16, "\xEF\xBF\xBD" "B"},  // lone surrogate
        {std::string("\xFF\xFE" "A\0B", 5), TTextEncoding::Utf16, "A\xEF\xBF\xBD"},            // odd last byte
        {"caf\xE9 \x80", TTextEncoding::CodePage, "caf\xC3\xA9 \xE2\x82\xAC"},
        {"", TTextEncoding::CodePage, ""},
        {"\xEF\xBB", TTextEncoding::CodePage, "\xC3\xAF\xC2\xBB"},
    };
    for (auto& c : cases) {
        auto s = MakeRef<TStringStream>(c.bytes);
        // The position is moved to the end to show that read-in rewinds to the start on its own.
        s->SetPosition(int64_t(c.bytes.size()));  // read-in starts at the beginning anyway
        TTextReadResult r = ReadTextStream(*s);
        EXPECT_EQ(r.encoding, c.encoding) << c.bytes;
        EXPECT_EQ(r.utf8, c.utf8);
    }
}

// A stream that claims a huge size without holding the bytes.
class HugeStream : public TStream {
public:
    using TStream::Read;
    int64_t GetPosition() override { return 0; }
    void SetPosition(int64_t) override {}
    // The stream reports exactly kMaxTextStreamSize, yet Read returns nothing.
    int64_t GetSize() override { return kMaxTextStreamSize; }
    void SetSize(int64_t) override {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t) override { return 0; }
};

TEST(TextReadIn, RefusesHugeAndShortStreams) {
    auto huge = MakeRef<HugeStream>();
    // A stream at the size limit is already refused.
    EXPECT_EQ(ReadTextStream(*huge).encoding, TTextEncoding::Failed);
    // A file that says it is longer than what can be read fails instead of giving partial text.
    auto base = MakeRef<TStringStream>(std::string("abc"));
    auto window = TRef<TPartialStream>::Adopt(new TPartialStream(base.get(), false, 0, 3));
    // The base shrinks to 1 byte after the 3-byte window exists, so the window promises more than
    // can be read.
    base->SetSize(1);
    EXPECT_EQ(ReadTextStream(*window).encoding, TTextEncoding::Failed);
}

TEST(TextDecode, CodePageHookAndLowerCase) {
    // The hook declines every code page but 866, and then the built-in decoding applies, as the
    // 1252 case below shows.
    SetCodePageDecoder([](std::string_view bytes, int cp, std::string& out) {
        if (cp != 866) return false;
        out = "866:" + std::string(bytes);
        return true;
    });
    EXPECT_EQ(CodePageToUtf8("x", 866), "866:x");
    EXPECT_EQ(CodePageToUtf8("\x9F", 1252), "\xC5\xB8");
    // Clearing the hook restores the built-in decoding for later tests.
    SetCodePageDecoder({});
    // Lower-casing covers Latin, Cyrillic and Greek letters, and the invalid byte FF passes
    // through unchanged.
    EXPECT_EQ(LowerCaseUtf8("FileLOG \xC3\x89\xC5\xB8\xD0\x96\xCE\xA3 \xFF"), "filelog \xC3\xA9\xC3\xBF\xD0\xB6\xCF\x83 \xFF");
}

}  // namespace
}  // namespace kv
