// The unpacker on sound, moved, damaged and hostile containers.
#include "package/kvl_unpack.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/exceptions.h"
#include "package/zstreams.h"
#include "show_builder.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using kvtest::Container;
using kvtest::EntrySection;

// Reads until Read returns zero or less, in 64 KiB chunks, and returns everything joined; a
// negative count ends the read exactly as end of data does, so a read error looks like a shorter
// result.
std::string ReadAll(TStream& s) {
    std::string out, buf(65536, '\0');
    for (;;) {
        int32_t n = s.Read(buf.data(), int32_t(buf.size()));
        if (n <= 0) break;
        out.append(buf.data(), size_t(n));
    }
    return out;
}

// Returns the "<missing>" marker when FindEntry fails, so absent and present entries are checked
// with the same EXPECT_EQ; otherwise it opens the entry and reads it to the end.
std::string EntryBytes(const TKvlUnpack& unpack, const std::string& name) {
    TEntryInfo info;
    if (!unpack.FindEntry(name, info)) return "<missing>";
    auto stream = unpack.OpenEntry(info);
    return ReadAll(*stream);
}

// Deterministic bytes: i*31 alone would repeat every 256 bytes, and the i/97 term shifts the
// pattern every 97 bytes so it does not. The seed moves every byte, e.g. byte 0 is 7 for seed 1
// and 21 for seed 3.
std::string Sample(size_t n, int seed) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char((i * 31 + size_t(seed) * 7 + i / 97) & 0xFF);
    return s;
}

// Every pack mode in both the short and the long form must give back exactly what the writer was
// given, including an empty entry and a 200000-byte entry that takes several 64 KiB reads.
TEST(KvlUnpack, WriterOutputOpensInEveryModeAndForm) {
    const std::vector<kvtest::ShowFile> files = {
        {"Project.kvl", "[Main]\r\nKvlVersion=7\r\n"},
        {"Pictures\\Beach.jpg", Sample(200000, 1)},
        {"odd [name].txt", "brackets"},
        {"empty.bin", ""},
    };
    kvtest::TempDir dir;
    for (TPackMode mode : {TPackMode::kStored, TPackMode::kDeflated, TPackMode::kEnciphered}) {
        for (bool long_form : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << (long_form ? " long" : " short"));
            // Each pass writes over the same path; the previous unpacker goes out of scope at the
            // end of the previous pass.
            std::string path = dir.Write("show.kvshow", kvtest::PackedShow(files, mode, long_form));
            auto unpack = MakeRef<TKvlUnpack>(path);
            ASSERT_TRUE(unpack->IsOpen()) << unpack->ErrorText();
            EXPECT_EQ(unpack->ErrorText(), "");
            EXPECT_EQ(unpack->KvlVersion(), "test 1.0");
            // The container starts at the beginning of the file, so nothing has been moved and the
            // shift is 0.
            EXPECT_EQ(unpack->Shift(), 0);
            auto entries = unpack->Entries();
            ASSERT_EQ(entries.size(), files.size());
            for (size_t i = 0; i < files.size(); ++i) {
                EXPECT_EQ(entries[i].pack_mode, int(mode));
                EXPECT_EQ(EntryBytes(*unpack, files[i].name), files[i].bytes) << files[i].name;
            }
            // The directory stores "]" as ">"; the name is found as written, in any case.
            EXPECT_EQ(entries[2].name, "odd <name>.txt");
            // Lookup ignores case: differently cased names find the same entries, and the
            // bracketed name is found as written even though the directory stores it changed.
            EXPECT_EQ(EntryBytes(*unpack, "PICTURES\\beach.JPG"), files[1].bytes);
            EXPECT_EQ(EntryBytes(*unpack, "ODD [NAME].TXT"), "brackets");
            EXPECT_EQ(EntryBytes(*unpack, "nothing.jpg"), "<missing>");
            // The protection section's name must not resolve to an entry.
            EXPECT_EQ(EntryBytes(*unpack, "$protection$"), "<missing>");
        }
    }
}

// Positions are visited out of order, with backward jumps to 31 and 0 and the last byte 99999, so
// enciphered entries must allow random access, not only reading forward.
TEST(KvlUnpack, EncipheredEntriesSeekAnywhere) {
    const std::string data = Sample(100000, 3);
    kvtest::TempDir dir;
    std::string path = dir.Write("s.kvshow", kvtest::PackedShow({{"a.bin", data}}, TPackMode::kEnciphered));
    auto unpack = MakeRef<TKvlUnpack>(path);
    TEntryInfo info;
    ASSERT_TRUE(unpack->FindEntry("a.bin", info));
    auto stream = unpack->OpenEntry(info);
    for (int64_t at : {int64_t(77777), int64_t(31), int64_t(0), int64_t(99999)}) {
        stream->SetPosition(at);
        EXPECT_EQ(char(stream->ReadByte()), data[size_t(at)]) << at;
    }
}

// Directory of one entry "a.txt" at body position 0, with a protection section.
std::string Protected(int64_t entry_pos, const std::string& strucpos, const std::string& allow) {
    // The entry's size is 5, to match the "hello" body. An empty strucpos or allow leaves that key
    // out, and kvlversion is always written, so an opened container reports "9.1".
    std::string text = "\xEF\xBB\xBF" + EntrySection("a.txt", entry_pos, 5) + "[$protection$]\r\n";
    if (!strucpos.empty()) text += "strucpos=" + strucpos + "\r\n";
    if (!allow.empty()) text += "allowmodify=" + allow + "\r\n";
    return text + "kvlversion=9.1\r\n";
}

// The body is 5 bytes, so an unshifted directory starts at 5 and strucpos=5 matches. Padding 4096
// bytes puts the directory at 4101: refused as modified unless allowmodify is exactly "1", and
// then the shift is 4101 - 5 = 4096. "05" differs from "5" as text, so it is refused as modified
// without allowmodify; with it, the number is the same and the shift stays 0. "five" and 6 are
// damaged whether allowmodify is set or not.
TEST(KvlUnpack, IntegrityRecordAndShift) {
    const std::string body = "hello";
    const std::string pad(4096, 'p');
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;  // empty: opens
        int64_t shift;
    } cases[] = {
        {"strucpos equals the directory position", Container(body, Protected(0, "5", "")), "", 0},
        {"no strucpos at all", Container(body, Protected(0, "", "")), "", 0},
        {"moved 4096 bytes later, not allowed", pad + Container(body, Protected(0, "5", ""), true),
         std::string(kErrShowModified), 0},
        {"moved 4096 bytes later, allowed", pad + Container(body, Protected(0, "5", "1"), true), "", 4096},
        {"allowmodify must be exactly 1", pad + Container(body, Protected(0, "5", "true"), true),
         std::string(kErrShowModified), 0},
        {"leading zero counts as different", Container(body, Protected(0, "05", "")), std::string(kErrShowModified),
         0},
        {"leading zero with allowmodify: no shift", Container(body, Protected(0, "05", "1")), "", 0},
        {"strucpos not a number", Container(body, Protected(0, "five", "1")), std::string(kErrShowDamaged), 0},
        {"strucpos after the directory", Container(body, Protected(0, "6", "1")), std::string(kErrShowDamaged), 0},
    };
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.Write("s.kvshow", c.bytes);
        auto unpack = MakeRef<TKvlUnpack>(path);
        EXPECT_EQ(unpack->ErrorText(), c.error) << c.what;
        EXPECT_EQ(unpack->IsOpen(), c.error.empty()) << c.what;
        // Failed opens have already been checked for error text and state; content checks apply
        // only to opened containers.
        if (!unpack->IsOpen()) continue;
        EXPECT_EQ(unpack->Shift(), c.shift) << c.what;
        EXPECT_EQ(unpack->KvlVersion(), "9.1") << c.what;
        // In the shifted case, reading "hello" proves that entry positions are moved by the shift;
        // "A.TXT" also checks that lookup ignores case.
        EXPECT_EQ(EntryBytes(*unpack, "A.TXT"), "hello") << c.what;
    }
}

TEST(KvlUnpack, HostileContainersFailCleanly) {
    const std::string body(64, 'b');
    // A short-form trailer is 12 bytes: an 8-byte directory offset followed by ".dne"; the long
    // form adds another 8-byte value. With the 64-byte body, offset 64 is the trailer's own start,
    // so 65 points inside it.
    const std::string bom = "\xEF\xBB\xBF";
    // A directory that inflates to 64 MiB of key lines.
    std::string huge;
    while (huge.size() < (size_t(64) << 20)) huge += "k=vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\r\n";
    // A valid container whose pieces are cut out for the truncation cases: keeping its first 70
    // bytes and its 12-byte trailer leaves an offset of 64 pointing at a directory only 6 bytes
    // long.
    const std::string sound = Container(body, bom + EntrySection("a", 0, 64));

    // Files with no marker, empty files and files whose trailer is cut off are not opened and give
    // empty error text; containers that have a marker but inconsistent numbers give
    // kErrShowDamaged. In the last case the directory really sits at 4096 + 64, so the shift is
    // 4096, and adding it to INT64_MAX - 100 overflows.
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"no marker", body, ""},
        {"empty file", "", ""},
        {"truncated at the end", sound.substr(0, sound.size() - 3), ""},
        {"negative directory offset", body + kvtest::Int64Bytes(-8) + ".dne", std::string(kErrShowDamaged)},
        {"directory offset past the trailer", body + kvtest::Int64Bytes(65) + ".dne", std::string(kErrShowDamaged)},
        {"directory offset overflows", body + kvtest::Int64Bytes(INT64_MAX) + ".dne" + kvtest::Int64Bytes(1),
         std::string(kErrShowDamaged)},
        {"long form longer than the file", body + kvtest::Int64Bytes(0) + ".dne" + kvtest::Int64Bytes(1000),
         std::string(kErrShowDamaged)},
        {"truncated at the start (long form)", Container(body, bom, true).substr(10), std::string(kErrShowDamaged)},
        {"directory is not deflate data", body + "\xff\xff\xff\xff" + kvtest::Int64Bytes(64) + ".dne",
         std::string(kErrShowDamaged)},
        {"directory cut short", sound.substr(0, 70) + sound.substr(sound.size() - 12), std::string(kErrShowDamaged)},
        {"directory bomb", Container(body, huge), std::string(kErrShowDamaged)},
        {"negative entry position", Container(body, bom + EntrySection("a", -5, 1)), std::string(kErrShowDamaged)},
        {"negative entry size", Container(body, bom + EntrySection("a", 0, -2)), std::string(kErrShowDamaged)},
        {"entry past the end of the file", Container(body, bom + EntrySection("a", 60, 1000)),
         std::string(kErrShowDamaged)},
        {"entry end overflows", Container(body, bom + EntrySection("a", INT64_MAX, 10)), std::string(kErrShowDamaged)},
        {"entry size overflows", Container(body, bom + EntrySection("a", 10, INT64_MAX)),
         std::string(kErrShowDamaged)},
        {"shift overflows an entry",
         std::string(4096, 'p') + Container(body, bom + EntrySection("a", INT64_MAX - 100, 1) +
                                                      "[$protection$]\r\nstrucpos=64\r\nallowmodify=1\r\n",
                                            true),
         std::string(kErrShowDamaged)},
    };
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.Write("h.kvshow", c.bytes);
        auto unpack = MakeRef<TKvlUnpack>(path);
        EXPECT_FALSE(unpack->IsOpen()) << c.what;
        EXPECT_EQ(unpack->ErrorText(), c.error) << c.what;
    }

    // A missing path and a directory path both report kErrShowNotFound.
    auto missing = MakeRef<TKvlUnpack>(dir / "no-such.kvshow");
    EXPECT_EQ(missing->ErrorText(), kErrShowNotFound);
    auto folder = MakeRef<TKvlUnpack>(dir.path().string());
    EXPECT_EQ(folder->ErrorText(), kErrShowNotFound);
    std::string version = "x";
    EXPECT_FALSE(ReadContainerVersion(dir / "no-such.kvshow", version));
}

// Sections without usable _ps/_sz numbers (none, -1 or text) are left out of the entry list
// without failing the container, unlike the damaged -5 position in the hostile cases; Entries()
// holds only "good" and "broken".
TEST(KvlUnpack, EntriesWithoutNumbersAreNotEntriesAndBadDataFailsOnOpen) {
    const std::string good = "fine";
    std::string garbage = "\xff\xfe\xfd\xfc";
    std::string body = good + garbage;
    std::string text = "\xEF\xBB\xBF" + EntrySection("good", 0, 4) + "[no numbers]\r\nx=1\r\n" +
                       "[minus one]\r\n_ps=-1\r\n_sz=4\r\n" + "[text ps]\r\n_ps=abc\r\n_sz=4\r\n" +
                       EntrySection("broken", 4, 4, 1);
    kvtest::TempDir dir;
    auto unpack = MakeRef<TKvlUnpack>(dir.Write("e.kvshow", Container(body, text)));
    ASSERT_TRUE(unpack->IsOpen()) << unpack->ErrorText();
    EXPECT_EQ(unpack->Entries().size(), 2u);
    TEntryInfo info;
    EXPECT_FALSE(unpack->FindEntry("no numbers", info));
    EXPECT_FALSE(unpack->FindEntry("minus one", info));
    EXPECT_FALSE(unpack->FindEntry("text ps", info));
    EXPECT_EQ(EntryBytes(*unpack, "good"), "fine");
    ASSERT_TRUE(unpack->FindEntry("broken", info));
    // "broken" points at the four garbage bytes and is stored as deflated data, so the failure
    // shows only when the entry is opened, as a decompression exception.
    EXPECT_THROW(unpack->OpenEntry(info), EZDecompressionError);
    // Info that does not come from the directory is checked again.
    info = {"x", -1, 4, 0};
    EXPECT_THROW(unpack->OpenEntry(info), EStreamError);
}

}  // namespace
}  // namespace kv
