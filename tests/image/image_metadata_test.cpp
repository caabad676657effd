// EXIF and IPTC values of JPEG files written byte by byte: both byte orders, the comment's
// character codes, repeatable datasets, and hostile sizes and offsets that must give empty
// values rather than reads past the segment.

#include <gtest/gtest.h>

#include <functional>

#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"
#include "foundation/ref_ptr.h"
#include "image/exif_reader.h"
#include "image/iptc_reader.h"
#include "image/jpeg_segments.h"
#include "image/metadata_text.h"
#include "support/metadata_jpeg.h"

namespace kv {
namespace {

using kvtest::AsciiEntry;
using kvtest::Bytes;
using kvtest::ExifEntry;
using kvtest::ToBytes;
using kvtest::UndefinedEntry;

// Writing leaves the position at the end, so the stream is rewound before Load reads it; an empty
// vector skips the write.
TRef<TMemoryStream> StreamOf(const Bytes& bytes) {
    auto s = MakeRef<TMemoryStream>();
    if (!bytes.empty()) s->WriteExact(bytes.data(), int64_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

TExif ExifOf(const Bytes& file) {
    TExif exif;
    exif.Load(*StreamOf(file));
    return exif;
}

TIPTCData IptcOf(const Bytes& file) {
    TIPTCData iptc;
    iptc.Load(*StreamOf(file));
    return iptc;
}

// Builds a JPEG whose only extra segment is one EXIF APP1; big selects big-endian ("MM") byte
// order, ifd0 fills IFD0 and sub fills the EXIF sub-IFD.
Bytes ExifJpeg(bool big, const std::vector<ExifEntry>& ifd0, const std::vector<ExifEntry>& sub = {}) {
    return kvtest::Jpeg({kvtest::ExifApp1(kvtest::TiffWriter(big).Build(ifd0, sub))});
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Lays out a user comment value: an 8-byte character code followed by the text bytes.
Bytes Comment(std::string_view code, const Bytes& text) {
    Bytes b = ToBytes(code);
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// Tags 270, 306 and 37510 are description, date and user comment; 33434 of type 5 is a rational
// that is present but never checked. The description keeps its spaces, while trailing spaces are
// trimmed from the comment.
TEST(Exif, ReadsTheThreeValuesInBothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const TExif exif = ExifOf(ExifJpeg(big,
                                           {AsciiEntry(270, "  A quiet harbour "), AsciiEntry(271, "Maker"),
                                            AsciiEntry(306, "2010:05:01 12:30:00")},
                                           {{33434, 5, Bytes(8, 1)},
                                            UndefinedEntry(37510, Comment(std::string_view("ASCII\0\0\0", 8),
                                                                          ToBytes("Boats at dawn  ")))}));
        EXPECT_EQ(exif.DateTime(), "2010:05:01 12:30:00");
        EXPECT_EQ(exif.Description(), "  A quiet harbour ");  // trimmed where it is shown
        EXPECT_EQ(exif.Comment(), "Boats at dawn");
    }
}

// The character code decides the decoding. ASCII is recognised even without its zero padding and
// stops at the first zero. No code at all trims both ends. An all-zero code reads the bytes as
// they are. UNICODE follows the file's byte order and stops at a zero unit. JIS gives an empty
// string, and a Latin-1 byte such as 0xFC comes back as UTF-8.
TEST(Exif, CommentCharacterCodes) {
    const kvtest::TiffWriter le(false), be(true);
    struct Case {
        const char* what;
        bool big;
        Bytes value;
        std::string expected;
    };
    const Case cases[] = {
        {"ascii code", false, Comment(std::string_view("ASCII\0\0\0", 8), ToBytes("Hello\0junk")), "Hello"},
        {"ascii without zeros", false, ToBytes("ASCIIHello"), "Hello"},
        {"no code", false, ToBytes(" Plain text "), "Plain text"},
        {"undefined code", false, Comment(std::string_view("\0\0\0\0\0\0\0\0", 8), ToBytes("Raw")), "Raw"},
        {"unicode II", false, Comment(std::string_view("UNICODE\0", 8), le.Utf16(u"Caf\u00e9 \u65e5")),
         "Caf\u00e9 \u65e5"},
        {"unicode MM", true, Comment(std::string_view("UNICODE\0", 8), be.Utf16(u"Caf\u00e9 \u65e5")),
         "Caf\u00e9 \u65e5"},
        {"unicode ends at zero", false,
         Comment(std::string_view("UNICODE\0", 8), le.Utf16(std::u16string(u"ab\0cd", 5))), "ab"},
        {"jis", false, Comment(std::string_view("JIS\0\0\0\0\0", 8), ToBytes("\x30\x21")), ""},
        {"only the code", false, ToBytes(std::string_view("ASCII\0\0\0", 8)), ""},
        {"latin-1 bytes", false, Comment(std::string_view("ASCII\0\0\0", 8), ToBytes("Z\xfcrich")),
         "Z\u00fcrich"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExifOf(ExifJpeg(c.big, {}, {UndefinedEntry(37510, c.value)})).Comment(), c.expected);
    }
}

// When both IFDs hold tag 37510 the sub-IFD's value wins; without one in the sub-IFD, IFD0's is
// used.
TEST(Exif, CommentOfTheSubIfdComesFirst) {
    const Bytes ifd0_comment = ToBytes("From IFD0");
    const Bytes sub_comment = ToBytes("From the EXIF IFD");
    EXPECT_EQ(
        ExifOf(ExifJpeg(false, {UndefinedEntry(37510, ifd0_comment)}, {UndefinedEntry(37510, sub_comment)}))
            .Comment(),
        "From the EXIF IFD");
    EXPECT_EQ(
        ExifOf(ExifJpeg(true, {UndefinedEntry(37510, ifd0_comment)}, {{33434, 5, Bytes(8, 1)}})).Comment(),
        "From IFD0");
}

// Each case spoils only the date entry, and the description entry that follows must still be read,
// so one bad entry does not end the walk of the IFD.
TEST(Exif, ValuesOutsideTheSegmentOrTooLongAreEmpty) {
    struct Case {
        const char* what;
        ExifEntry entry;
    };
    const Case cases[] = {
        {"offset past the segment", {306, 2, ToBytes("2010:05:01 12:30:00"), -1, 60000}},
        {"offset near 4 GiB", {306, 2, ToBytes("2010:05:01 12:30:00"), -1, 0xFFFFFFF0}},
        {"count past the segment", {306, 2, ToBytes("2010:05:01 12:30:00"), 5000}},
        {"count that overflows 32 bits", {306, 5, ToBytes("2010:05:01 12:30:00"), 0x40000000}},
        {"over 10000 bytes", {306, 2, Bytes(10001, 'x')}},
        {"unknown type", {306, 99, ToBytes("2010:05:01 12:30:00")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TExif exif = ExifOf(ExifJpeg(false, {c.entry, AsciiEntry(270, "still read")}));
        EXPECT_EQ(exif.DateTime(), "");
        EXPECT_EQ(exif.Description(), "still read");
    }
    // 10000 bytes exactly are kept.
    EXPECT_EQ(ExifOf(ExifJpeg(true, {{306, 2, Bytes(10000, 'x')}})).DateTime().size(), 10000u);
}

// Damage to the TIFF block itself: every read stays inside the segment.
TEST(Exif, DamagedBlocksGiveEmptyValues) {
    // In the TIFF block, bytes 4 to 7 hold IFD0's offset and IFD0 starts at 8 with a two-byte
    // entry count at bytes 8 and 9; entries are 12 bytes each.
    const Bytes good = kvtest::TiffWriter(false).Build({AsciiEntry(306, "2010:05:01 12:30:00")},
                                                       {UndefinedEntry(37510, ToBytes("Comment"))});
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::string date;
    };
    const Case cases[] = {
        {"IFD0 past the block", [](Bytes& t) { t[4] = 0xF0, t[5] = 0xFF, t[6] = 0xFF, t[7] = 0x7F; }, ""},
        {"IFD0 at the last byte",
         [](Bytes& t) { t[4] = uint8_t(t.size() - 1), t[5] = uint8_t((t.size() - 1) >> 8); }, ""},
        {"entry count beyond the block", [](Bytes& t) { t[8] = 0xFF, t[9] = 0xFF; }, "2010:05:01 12:30:00"},
        {"block cut after the IFD0 count", [](Bytes& t) { t.resize(12); }, ""},
        {"block cut inside the first entry", [](Bytes& t) { t.resize(16); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes tiff = good;
        c.damage(tiff);
        const TExif exif = ExifOf(kvtest::Jpeg({kvtest::ExifApp1(tiff)}));
        EXPECT_EQ(exif.DateTime(), c.date);
    }
    // A sub-IFD pointer that points at IFD0 itself reads IFD0 twice, nothing more.
    const Bytes self_pointer = kvtest::TiffWriter(false).Build({AsciiEntry(306, "2010:05:01 12:30:00"),
                                                                {34665, 4, {8, 0, 0, 0}},
                                                                UndefinedEntry(37510, ToBytes("Once"))},
                                                               {});
    EXPECT_EQ(ExifOf(kvtest::Jpeg({kvtest::ExifApp1(self_pointer)})).Comment(), "Once");
}

// Some writers leave an IFD's count at 0: up to 100 entries are read, as far as the
// segment holds them.
TEST(Exif, ZeroEntryCountReadsTheEntriesThatFollow) {
    Bytes tiff = kvtest::TiffWriter(true).Build({AsciiEntry(306, "2010:05:01 12:30:00")}, {});
    // In big-endian order bytes 8 and 9 are IFD0's count, set here to 0.
    tiff[8] = 0, tiff[9] = 0;
    EXPECT_EQ(ExifOf(kvtest::Jpeg({kvtest::ExifApp1(tiff)})).DateTime(), "2010:05:01 12:30:00");
}

TEST(Exif, FilesWithoutExifData) {
    const Bytes tiff = kvtest::TiffWriter(false).Build({AsciiEntry(306, "2010:05:01 12:30:00")}, {});
    const Bytes app1 = kvtest::ExifApp1(tiff);
    const Bytes xmp =
        kvtest::Segment(0xE1, ToBytes(std::string_view("http://ns.adobe.com/xap/1.0/\0<x/>", 34)));
    struct Case {
        const char* what;
        Bytes file;
        std::string date;
    };
    // An XMP APP1 before the EXIF one must be skipped. EXIF after the image data is not searched
    // for. A file cut to 30 bytes leaves the APP1 shorter than its stated length. Extra 0xFF fill
    // bytes before a marker are skipped.
    const Case cases[] = {
        {"empty file", {}, ""},
        {"PNG signature", ToBytes("\x89PNG\r\n\x1a\n"), ""},
        {"JPEG without APP1", kvtest::Jpeg({}), ""},
        {"APP1 of XMP before the EXIF one", kvtest::Jpeg({xmp, kvtest::ExifApp1(tiff)}),
         "2010:05:01 12:30:00"},
        {"EXIF after the image data is not looked for", Concat({kvtest::Jpeg({}), kvtest::ExifApp1(tiff)}),
         ""},
        {"segment longer than the file",
         [&] {
             Bytes f = kvtest::Jpeg({kvtest::ExifApp1(tiff)});
             f.resize(30);
             return f;
         }(),
         ""},
        {"fill bytes before a marker", Concat({{0xFF, 0xD8, 0xFF, 0xFF}, app1}), "2010:05:01 12:30:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExifOf(c.file).DateTime(), c.date);
    }
}

// A JFIF segment whose length is wrong breaks the chain of segments; the EXIF segment is
// then searched for near the start of the file, as it always has been.
TEST(Exif, BrokenChainFallsBackToSearchingTheHead) {
    const Bytes tiff = kvtest::TiffWriter(true).Build({AsciiEntry(306, "2011:01:02 03:04:05")}, {});
    // The JFIF length of 5 ends the segment at index 9, on the byte 'F' rather than 0xFF, so the
    // marker chain breaks there.
    Bytes file{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x05, 'J', 'F', 'I', 'F', 0, 1, 2, 3, 4, 5};
    const Bytes app1 = kvtest::ExifApp1(tiff);
    file.insert(file.end(), app1.begin(), app1.end());
    EXPECT_EQ(ExifOf(file).DateTime(), "2011:01:02 03:04:05");
}

// Wraps the datasets in a Photoshop resource block with the IPTC resource id, inside one APP13
// segment.
Bytes IptcJpeg(const Bytes& datasets) {
    return kvtest::Jpeg({kvtest::PhotoshopApp13(kvtest::ResourceBlock(kAdobeIptcResource, datasets))});
}

TEST(Iptc, DatasetsRepeatableValuesAndUtf8Flag) {
    // Dataset 1:90 holding ESC % G marks the text as UTF-8. Byline 2:80 appears twice: Text gives
    // the first value and Texts gives both. The empty 2:120 still counts as one of record 2's five
    // tags.
    const Bytes datasets =
        Concat({kvtest::Dataset(1, 90, "\x1b%G"), kvtest::Dataset(2, 0, "\x00\x04"),
                kvtest::Dataset(2, 80, " First Author "), kvtest::Dataset(2, 80, "Second Author"),
                kvtest::Dataset(2, 90, "Z\xc3\xbcrich"), kvtest::Dataset(2, 120, "")});
    const TIPTCData iptc = IptcOf(IptcJpeg(datasets));
    EXPECT_TRUE(iptc.IsUtf8());
    EXPECT_EQ(iptc.Text(80), " First Author ");
    EXPECT_EQ(iptc.Texts(80), (std::vector<std::string>{" First Author ", "Second Author"}));
    EXPECT_EQ(iptc.Text(90), "Z\u00fcrich");
    EXPECT_EQ(iptc.Text(120), "");
    EXPECT_EQ(iptc.Text(85), "");
    EXPECT_TRUE(iptc.Texts(122).empty());
    EXPECT_EQ(iptc.Section(1).tags.size(), 1u);
    EXPECT_EQ(iptc.Section(2).tags.size(), 5u);
    EXPECT_TRUE(iptc.Section(0).tags.empty());
    EXPECT_TRUE(iptc.Section(10).tags.empty());
    // Without the flag, bytes that are not UTF-8 are read as Windows-1252.
    const TIPTCData latin = IptcOf(IptcJpeg(kvtest::Dataset(2, 90, "Z\xfcrich \x80")));
    EXPECT_FALSE(latin.IsUtf8());
    EXPECT_EQ(latin.Text(90), "Z\u00fcrich \u20ac");
}

TEST(Iptc, ExtendedSizesAndWhereTheBlockSits) {
    // Extended size fields of 1, 2 and 4 bytes.
    Bytes ext;
    // A size byte with the high bit set gives the length of the size field that follows (1, 2 or 4
    // bytes); each field here holds 5, the length of "Title".
    for (const Bytes& size_field :
         {Bytes{0x80, 0x01, 5}, Bytes{0x80, 0x02, 0, 5}, Bytes{0x80, 0x04, 0, 0, 0, 5}}) {
        ext.insert(ext.end(), {0x1C, 2, 105});
        ext.insert(ext.end(), size_field.begin(), size_field.end());
        const Bytes v = ToBytes("Title");
        ext.insert(ext.end(), v.begin(), v.end());
    }
    EXPECT_EQ(IptcOf(IptcJpeg(ext)).Texts(105), (std::vector<std::string>(3, "Title")));

    const Bytes city = kvtest::Dataset(2, 90, "Lyon");
    // 33 data bytes and a five-letter name are both odd, so this block needs padding for the walk
    // to find the next resource.
    const Bytes other = kvtest::ResourceBlock(1036, Bytes(33, 7), "thumb");  // odd sizes: padding
    Bytes old_prefix = ToBytes("Adobe_Photoshop2.5:");
    const Bytes block = kvtest::ResourceBlock(kAdobeIptcResource, city);
    old_prefix.insert(old_prefix.end(), block.begin(), block.end());
    struct Case {
        const char* what;
        Bytes file;
        std::string city;
    };
    // The IPTC block is found after another resource, in a second APP13, and after the older
    // "Adobe_Photoshop2.5:" prefix, but not after an unknown prefix. Only the first IPTC block is
    // read, and parsing stops at a byte that is not the 0x1C tag marker.
    const Case cases[] = {
        {"after another resource", kvtest::Jpeg({kvtest::PhotoshopApp13(Concat({other, block}))}), "Lyon"},
        {"in the second APP13", kvtest::Jpeg({kvtest::PhotoshopApp13(other), kvtest::PhotoshopApp13(block)}),
         "Lyon"},
        {"older prefix", kvtest::Jpeg({kvtest::Segment(0xED, old_prefix)}), "Lyon"},
        {"unknown prefix", kvtest::Jpeg({kvtest::Segment(0xED, Concat({ToBytes("Photoshop 4.0\0"), block}))}),
         ""},
        {"only the first IPTC block counts",
         kvtest::Jpeg({kvtest::PhotoshopApp13(
             Concat({block, kvtest::ResourceBlock(kAdobeIptcResource, kvtest::Dataset(2, 90, "Nice"))}))}),
         "Lyon"},
        {"stops at a byte that is not a tag marker",
         IptcJpeg(Concat({city, {0x00, 0x1C}, kvtest::Dataset(2, 90, "X")})), "Lyon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IptcOf(c.file).Text(90), c.city);
    }
}

TEST(Iptc, MalformedDataLeavesEverythingEmpty) {
    const Bytes city = kvtest::Dataset(2, 90, "Lyon");
    // Overwrites bytes 8 to 11 of the resource block (after the 8BIM signature, the id and the
    // empty name padded to two bytes) with a big-endian data size.
    auto with_block_size = [&](uint32_t size) {
        Bytes block = kvtest::ResourceBlock(kAdobeIptcResource, city);
        block[8] = uint8_t(size >> 24), block[9] = uint8_t(size >> 16), block[10] = uint8_t(size >> 8),
        block[11] = uint8_t(size);
        return kvtest::Jpeg({kvtest::PhotoshopApp13(block)});
    };
    struct Case {
        const char* what;
        Bytes file;
    };
    // Every case has a valid city dataset before the damage, yet the whole result must be empty:
    // one malformed dataset throws away all the datasets read so far.
    const Case cases[] = {
        {"record 0", IptcJpeg(Concat({city, kvtest::Dataset(0, 5, "x")}))},
        {"record 10", IptcJpeg(Concat({city, kvtest::Dataset(10, 5, "x")}))},
        {"size field of 3 bytes", IptcJpeg(Concat({city, {0x1C, 2, 5, 0x80, 0x03, 0, 0, 1, 'x'}}))},
        {"size field of 0 bytes", IptcJpeg(Concat({city, {0x1C, 2, 5, 0x80, 0x00, 'x'}}))},
        {"extended size over 64 KiB", IptcJpeg(Concat({city, {0x1C, 2, 5, 0x80, 0x04, 0, 1, 0, 1, 'x'}}))},
        {"extended size near 4 GiB",
         IptcJpeg(Concat({city, {0x1C, 2, 5, 0x80, 0x04, 0xFF, 0xFF, 0xFF, 0xF0, 'x'}}))},
        {"size field past the block", IptcJpeg(Concat({city, {0x1C, 2, 5, 0x80, 0x04, 0}}))},
        {"dataset past the block", IptcJpeg(Concat({city, {0x1C, 2, 5, 0x10, 0x00, 'x'}}))},
        {"resource size past the segment", with_block_size(60000)},
        {"resource size near 2 GiB", with_block_size(0x7FFFFFF0)},
        {"name past the segment",
         kvtest::Jpeg({kvtest::Segment(
             0xED, Concat({ToBytes(std::string_view("Photoshop 3.0\0", 14)),
                           {'8', 'B', 'I', 'M', 0x04, 0x04, 200, 'a', 'b', 'c', 'd', 'e'}}))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TIPTCData iptc = IptcOf(c.file);
        EXPECT_TRUE(iptc.Empty());
        EXPECT_EQ(iptc.Text(90), "");
    }
    // A negative resource size counts as 0: the block is empty, the walk goes on.
    const TIPTCData negative = IptcOf(with_block_size(0xFFFFFFFF));
    EXPECT_TRUE(negative.Empty());
    // Errors raised by Parse carry the record or the size-field length.
    TIPTCData iptc;
    const Bytes bad_record = kvtest::Dataset(12, 5, "x");
    try {
        // Parse raises EInvalidIPTCData directly, and its message names the bad record number.
        iptc.Parse(bad_record);
        FAIL() << "no error";
    } catch (const EInvalidIPTCData& e) {
        EXPECT_NE(std::string(e.what()).find("Invalid IPTC record number (12)"), std::string::npos);
    }
}

TEST(JpegSegments, WalkStopsAtTheImageDataAndAtTheCap) {
    const Bytes app13 = kvtest::PhotoshopApp13(kvtest::ResourceBlock(1036, Bytes(4, 1)));
    // The third APP13 sits after the image data, so the walk reports two; a limit of 1 stops after
    // the first.
    const Bytes file = Concat({kvtest::Jpeg({app13, kvtest::Segment(0xE2, Bytes(3, 0)), app13}), app13});
    auto stream = StreamOf(file);
    EXPECT_EQ(ReadJpegSegments(*stream, kJpegApp13).size(), 2u);
    // The first walk moved the stream, so it is rewound before the second.
    stream->SetPosition(0);
    EXPECT_EQ(ReadJpegSegments(*stream, kJpegApp13, 1).size(), 1u);

    // Thousands of empty segments: the walk gives up after its cap.
    Bytes many{0xFF, 0xD8};
    // Each 0xFF 0xE5 0x00 0x02 is an APP5 segment holding only its length field; with kMaxSegments
    // + 10 of them, the walker stops at the cap and never reaches the APP13 or the image data.
    for (int i = 0; i < TJPEGHeaderParser::kMaxSegments + 10; ++i)
        many.insert(many.end(), {0xFF, 0xE5, 0x00, 0x02});
    many.insert(many.end(), app13.begin(), app13.end());
    auto s = StreamOf(many);
    TJPEGHeaderParser walker(*s);
    int seen = 0;
    while (walker.Next()) ++seen;
    EXPECT_EQ(seen, TJPEGHeaderParser::kMaxSegments);
    EXPECT_FALSE(walker.ReachedImage());
}

TEST(MetadataText, ZerosEncodingsAndTrimming) {
    // MetadataText stops at a zero byte and keeps valid UTF-8; bytes that are not valid UTF-8 are
    // decoded one by one as Windows-1252, so ED A0 80 becomes í, a no-break space and €.
    EXPECT_EQ(MetadataText(std::string_view("abc\0def", 7)), "abc");
    EXPECT_EQ(MetadataText("\xc3\xa9t\xc3\xa9"), "\u00e9t\u00e9");
    EXPECT_EQ(MetadataText("\xe9t\xe9"), "\u00e9t\u00e9");
    EXPECT_EQ(MetadataText("\xed\xa0\x80"), "\u00ed\u00a0\u20ac");  // an encoded surrogate is not UTF-8
    EXPECT_EQ(MetadataText("\xc0\xaf"), "\u00c0\u00af");            // nor an overlong form
    // TrimSpaces removes spaces only, leaving tabs and newlines in place.
    EXPECT_EQ(TrimSpaces("  a b  "), "a b");
    EXPECT_EQ(TrimSpaces("\t a \n"), "\t a \n");
    EXPECT_EQ(TrimSpaces("   "), "");
}

}  // namespace
}  // namespace kv
