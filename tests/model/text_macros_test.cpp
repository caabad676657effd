// Macros of texts: the order and letter case of replacement, the parts of the main image's
// name, the metadata of its file, and the main image a text object finds on its slide.

#include "model/text_macros.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/memory_stream.h"
#include "model/kvl_image.h"
#include "support/metadata_jpeg.h"
#include "tree_fixture.h"

namespace kv {
namespace {

using kvtest::Bytes;

TRef<TStream> StreamOf(const Bytes& bytes) {
    auto s = MakeRef<TMemoryStream>();
    if (!bytes.empty()) s->WriteExact(bytes.data(), int64_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

class FixedContext : public TTextMacroContext {
public:
    int32_t SlideIndex() const override { return slide_index; }
    int32_t SlidesCount() const override { return slides_count; }
    std::optional<std::string> MainImageName() const override { return name; }
    int32_t MainImageWidth() const override { return width; }
    int32_t MainImageHeight() const override { return height; }
    TRef<TStream> OpenMainImage() override {
        ++opened;
        if (!file) return nullptr;
        return StreamOf(*file);
    }

    int32_t slide_index = 3;
    int32_t slides_count = 12;
    std::optional<std::string> name = "Photos\\Trip\\img01.jpg";
    int32_t width = 4000, height = 3000;
    std::optional<Bytes> file;
    int opened = 0;
};

// A photograph with EXIF in the given byte order and IPTC with two By-lines.
Bytes Photo(bool big_endian) {
    const kvtest::TiffWriter tiff(big_endian);
    const Bytes exif = tiff.Build(
        {kvtest::AsciiEntry(270, "  Harbour at dawn  "), kvtest::AsciiEntry(306, "2010:05:01 12:30:00")},
        {kvtest::UndefinedEntry(37510, kvtest::ToBytes(std::string_view("ASCII\0\0\0 Calm sea ", 18)))});
    Bytes iptc;
    for (const Bytes& d : {kvtest::Dataset(2, 5, "Title"), kvtest::Dataset(2, 80, "  Ann Author "),
                           kvtest::Dataset(2, 80, "Bob"), kvtest::Dataset(2, 90, " Lyon"),
                           kvtest::Dataset(2, 116, "(c) 2010 \t"), kvtest::Dataset(2, 122, "Eve"),
                           kvtest::Dataset(2, 122, "Mallory")})
        iptc.insert(iptc.end(), d.begin(), d.end());
    return kvtest::Jpeg({kvtest::ExifApp1(exif), kvtest::PhotoshopApp13(kvtest::ResourceBlock(1028, iptc))});
}

TEST(TextMacros, PlainAndDerivedValues) {
    FixedContext c;
    c.file = Photo(false);
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"<%SlideIndex%> / <%SlidesCount%>", "3 / 12"},
        {"<%slideindex%>", "3"},
        {"a<%SLIDEINDEX%>b<%SlideIndex%>c", "a3b3c"},
        {"<%MainImg.Width%>x<%MainImg.Height%>", "4000x3000"},
        {"<%MainImg.PathNameExt%>", "Photos\\Trip\\img01.jpg"},
        {"<%MainImg.FileName%>", "img01"},
        {"<%MainImg.FileNameExt%>", "img01.jpg"},
        {"<%MainImg.PathName%>", "Photos\\Trip\\img01"},
        {"<%MainImg.FolderPath%>", "Photos\\Trip\\"},
        {"<%MainImg.FolderName%>", "Trip"},
        {"<%MainImg.Exif.Date%>|<%MainImg.Exif.Time%>", "2010:05:01|12:30:00"},
        {"[<%MainImg.Exif.Comment%>][<%MainImg.Exif.Description%>]", "[Calm sea][Harbour at dawn]"},
        {"<%MainImg.IPTC.DocumentTitle%>, <%MainImg.IPTC.City%>", "Title, Lyon"},
        {"<%MainImg.IPTC.AuthorByline%>", "Ann Author"},
        {"<%MainImg.IPTC.CaptionWriter%>", "Eve"},
        {"<%MainImg.IPTC.Copyright%>", "(c) 2010 \t"},  // only spaces are trimmed
        {"<%MainImg.IPTC.Headline%><%MainImg.IPTC.AuthorTitle%>", ""},
        {"<%Unknown%> <%SlideIndex", "<%Unknown%> <%SlideIndex"},
        {"", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(ExpandTextMacros(k.line, c), k.expected);
    }
}

TEST(TextMacros, PartsOfTheMainImageName) {
    const struct {
        const char* name;
        const char* file_name;
        const char* file_name_ext;
        const char* path_name;
        const char* folder_path;
        const char* folder_name;
    } cases[] = {
        {"img01.jpg", "img01", "img01.jpg", "img01", "", ""},
        {"Trip\\img01.jpg", "img01", "img01.jpg", "Trip\\img01", "Trip\\", ""},
        {"C:\\Photos\\Trip\\img01.jpg", "img01", "img01.jpg", "C:\\Photos\\Trip\\img01", "C:\\Photos\\Trip\\",
         "Trip"},
        {"a.b\\c", "c", "c", "a.b\\c", "a.b\\", ""},
        {"x\\a.b\\c.tar.gz", "c.tar", "c.tar.gz", "x\\a.b\\c.tar", "x\\a.b\\", "a.b"},
        {"Photos\\Trip\\", "Trip\\", "Trip\\", "Photos\\Trip\\", "Photos\\", ""},
        {"\\img.jpg", "img", "img.jpg", "\\img", "\\", ""},
        {"", "", "", "", "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        FixedContext c;
        c.name = k.name;
        EXPECT_EQ(ExpandTextMacros("<%MainImg.FileName%>", c), k.file_name);
        EXPECT_EQ(ExpandTextMacros("<%MainImg.FileNameExt%>", c), k.file_name_ext);
        EXPECT_EQ(ExpandTextMacros("<%MainImg.PathName%>", c), k.path_name);
        EXPECT_EQ(ExpandTextMacros("<%MainImg.FolderPath%>", c), k.folder_path);
        EXPECT_EQ(ExpandTextMacros("<%MainImg.FolderName%>", c), k.folder_name);
    }
}

TEST(TextMacros, LinesMetadataReadsAndEmptyResults) {
    FixedContext c;
    c.file = Photo(true);
    // The file is opened once for all lines, and only when a metadata macro occurs.
    const std::vector<std::string> lines{"<%MainImg.Exif.Date%>", "", "<%MainImg.IPTC.Sublocation%>",
                                         "<%MainImg.IPTC.City%>"};
    EXPECT_EQ(ExpandTextLines(lines, c), (std::vector<std::string>{"2010:05:01", " ", " ", "Lyon"}));
    EXPECT_EQ(c.opened, 1);
    EXPECT_EQ(ExpandTextLines({"<%MainImg.FileName%> <%SlideIndex%>"}, c),
              std::vector<std::string>{"img01 3"});
    EXPECT_EQ(c.opened, 1);
    // Read afresh at every expansion.
    ExpandTextLines(lines, c);
    EXPECT_EQ(c.opened, 2);

    // Without a main image every MainImg macro is empty; the slide macros still work.
    FixedContext none;
    none.name = std::nullopt;
    none.file = Photo(false);
    EXPECT_EQ(ExpandTextLines(
                  {"<%MainImg.Width%><%MainImg.FolderPath%><%MainImg.IPTC.City%>", "#<%SlidesCount%>"}, none),
              (std::vector<std::string>{" ", "#12"}));
    EXPECT_EQ(none.opened, 0);

    // A file that cannot be opened, or is no JPEG, gives empty metadata.
    FixedContext missing;
    EXPECT_EQ(ExpandTextMacros("[<%MainImg.Exif.Time%>][<%MainImg.IPTC.City%>]", missing), "[][]");
    FixedContext png;
    png.file = kvtest::ToBytes("\x89PNG\r\n\x1a\n");
    EXPECT_EQ(ExpandTextMacros("[<%MainImg.Exif.Date%>]<%MainImg.FileNameExt%>", png), "[]img01.jpg");
}

// Macros are replaced one after the other: a value is searched again only by the macros that
// come later in the order, and never by its own.
TEST(TextMacros, ValuesThatHoldMacros) {
    FixedContext c;
    c.name = "<%SlideIndex%><%MainImg.PathNameExt%><%MainImg.FolderName%>";
    EXPECT_EQ(ExpandTextMacros("<%MainImg.PathNameExt%>", c), "<%SlideIndex%><%MainImg.PathNameExt%>");

    // A value made of later macros cannot make the line grow without bound.
    std::string name;
    for (int i = 0; i < 200; ++i) name += "<%MainImg.FileNameExt%>";
    c.name = name;
    const std::string once = ExpandTextMacros("<%MainImg.PathNameExt%>", c);
    EXPECT_LE(once.size(), kMaxExpandedLine);
    EXPECT_GT(once.size(), name.size());
}

class CountingHost : public kvtest::TestHost {
public:
    int32_t SlidesCount() const override { return 7; }
    TRef<TStream> OpenFile(const std::string& name) override {
        opened.push_back(name);
        auto it = files.find(name);
        return it == files.end() ? nullptr : StreamOf(it->second);
    }
    std::map<std::string, Bytes> files;
    std::vector<std::string> opened;
};

kvtest::SlideDoc SlideAt(kv::TKvlSlideHost& host, const std::string& lines, int index) {
    kvtest::SlideDoc s;
    s.doc = MakeRef<TIniFile>();
    s.doc->LoadFromUtf8("[Slide1]\n" + lines);
    s.slide = MakeRef<TKvlSlide>(&host);
    s.slide->Load(nullptr, *s.doc->Section("Slide1"), nullptr, {0, 5000, 0, 0}, index, {640, 480});
    return s;
}

TEST(TextMacros, ObjectContextFindsTheMainImage) {
    CountingHost host;
    host.sizes["Photos\\b.jpg"] = {800, 600};
    host.files["Photos\\b.jpg"] = Photo(false);
    // Texts, buttons and pictures without ImageIndex are passed over; depth first, parent
    // before children.
    const std::string tree =
        "object Text\n Text=\"<%MainImg.FileName%>\"\n ImageIndex=1\nend\n"
        "object Button\n ImageName=button.png\n ImageIndex=2\nend\n"
        "object Image\n ImageName=Photos\\a.jpg\nend\n"
        "object Frame\n object Image\n  ImageName=Photos\\b.jpg\n  ImageIndex=4\n end\nend\n"
        "object Image\n ImageName=Photos\\c.jpg\n ImageIndex=5\nend\n";
    for (const auto& [index, expected] :
         std::vector<std::pair<int, std::string>>{{2, "3"}, {9, "3"}, {0, "1"}}) {
        SCOPED_TRACE(index);
        auto s = SlideAt(host, tree, index);
        const TKvlObject& text = *s.slide->Child(0);
        const TKvlObject* main = TObjectMacroContext::FindMainImage(*s.slide);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(static_cast<const TKvlImage*>(main)->ImageName(), "Photos\\b.jpg");
        TObjectMacroContext c(text);
        EXPECT_EQ(ExpandTextMacros(
                      "<%SlideIndex%>/<%SlidesCount%> <%MainImg.FileNameExt%> <%MainImg.IPTC.City%>", c),
                  expected + "/7 b.jpg Lyon");
        EXPECT_EQ(ExpandTextMacros("<%MainImg.Width%>x<%MainImg.Height%>", c), "800x600");
    }
    // The picture's file is opened once per expansion (the text also asks the host for the
    // show's vector text of its lines, which is not counted here).
    std::vector<std::string> pictures;
    for (const std::string& name : host.opened)
        if (name.rfind("VectTxt2: ", 0) != 0) pictures.push_back(name);
    EXPECT_EQ(pictures, (std::vector<std::string>(3, "Photos\\b.jpg")));

    // A slide without a main image.
    auto bare = SlideAt(host, "object Text\nend\nobject Image\n ImageName=x.jpg\nend\n", 0);
    EXPECT_EQ(TObjectMacroContext::FindMainImage(*bare.slide), nullptr);
    TObjectMacroContext c(*bare.slide->Child(0));
    EXPECT_EQ(ExpandTextLines({"<%MainImg.PathNameExt%>"}, c), std::vector<std::string>{" "});
}

}  // namespace
}  // namespace kv
