/*
 * Expands "<%...%>" macros in text lines using a TTextMacroContext. Expand walks the fixed kMacros
 * table in order. For each macro present, it asks a TMacroValues for the value once and then
 * replaces every case-insensitive occurrence. TMacroValues caches the main image name and reads
 * EXIF and IPTC metadata from the main image file only on first need, so ExpandTextLines, which
 * shares one instance across all lines, opens that file at most once. TObjectMacroContext answers
 * the context's questions from a text object: the slide's index, the host's slide count, and a
 * main image found once at construction by a depth-first search.
 */
#include "model/text_macros.h"

#include <array>
#include <optional>

#include "foundation/exceptions.h"
#include "foundation/stream.h"
#include "image/exif_reader.h"
#include "image/iptc_reader.h"
#include "image/metadata_text.h"
#include "model/kvl_image.h"
#include "model/kvl_slide.h"
#include "model/slide_host.h"

namespace kv {

namespace {

// Which value a table entry asks for; Iptc entries carry their record 2 dataset number in
// TMacroEntry::dataset.
enum class TMacro {
    SlideIndex,
    SlidesCount,
    Width,
    Height,
    ExifComment,
    ExifDescription,
    PathNameExt,
    Iptc,  // one of the record 2 datasets
    FileName,
    PathName,
    FileNameExt,
    FolderPath,
    FolderName,
    ExifDate,
    ExifTime,
};

struct TMacroEntry {
    std::string_view text;
    TMacro macro;
    // Zero for every entry that is not Iptc.
    int dataset = 0;
};

// In the order they are replaced: the plain macros, then the derived ones.
constexpr std::array<TMacroEntry, 29> kMacros{{
    {"<%SlideIndex%>", TMacro::SlideIndex},
    {"<%SlidesCount%>", TMacro::SlidesCount},
    {"<%MainImg.Width%>", TMacro::Width},
    {"<%MainImg.Height%>", TMacro::Height},
    {"<%MainImg.Exif.Comment%>", TMacro::ExifComment},
    {"<%MainImg.Exif.Description%>", TMacro::ExifDescription},
    {"<%MainImg.PathNameExt%>", TMacro::PathNameExt},
    {"<%MainImg.IPTC.DocumentTitle%>", TMacro::Iptc, 5},
    {"<%MainImg.IPTC.SpecialInstructions%>", TMacro::Iptc, 40},
    {"<%MainImg.IPTC.AuthorByline%>", TMacro::Iptc, 80},
    {"<%MainImg.IPTC.AuthorTitle%>", TMacro::Iptc, 85},
    {"<%MainImg.IPTC.City%>", TMacro::Iptc, 90},
    {"<%MainImg.IPTC.Sublocation%>", TMacro::Iptc, 92},
    {"<%MainImg.IPTC.ProvinceState%>", TMacro::Iptc, 95},
    {"<%MainImg.IPTC.Country%>", TMacro::Iptc, 101},
    {"<%MainImg.IPTC.OTR%>", TMacro::Iptc, 103},
    {"<%MainImg.IPTC.Headline%>", TMacro::Iptc, 105},
    {"<%MainImg.IPTC.Credits%>", TMacro::Iptc, 110},
    {"<%MainImg.IPTC.Source%>", TMacro::Iptc, 115},
    {"<%MainImg.IPTC.Copyright%>", TMacro::Iptc, 116},
    {"<%MainImg.IPTC.CaptionDescription%>", TMacro::Iptc, 120},
    {"<%MainImg.IPTC.CaptionWriter%>", TMacro::Iptc, 122},
    {"<%MainImg.FileName%>", TMacro::FileName},
    {"<%MainImg.PathName%>", TMacro::PathName},
    {"<%MainImg.FileNameExt%>", TMacro::FileNameExt},
    {"<%MainImg.FolderPath%>", TMacro::FolderPath},
    {"<%MainImg.FolderName%>", TMacro::FolderName},
    {"<%MainImg.Exif.Date%>", TMacro::ExifDate},
    {"<%MainImg.Exif.Time%>", TMacro::ExifTime},
}};

// Only ASCII letters fold; bytes of multi-byte UTF-8 sequences are 0x80 or above and compare
// unchanged.
char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The first occurrence of an ASCII macro at or after from, letter case ignored.
size_t FindMacro(const std::string& text, std::string_view macro, size_t from) {
    // A macro longer than the text cannot occur in it.
    if (macro.size() > text.size()) return std::string::npos;
    for (size_t i = from; i + macro.size() <= text.size(); ++i) {
        // Every macro begins with '<', so other start positions are skipped without a comparison.
        if (text[i] != '<') continue;
        size_t k = 0;
        while (k < macro.size() && FoldAscii(text[i + k]) == FoldAscii(macro[k])) ++k;
        if (k == macro.size()) return i;
    }
    return std::string::npos;
}

// The parts of a main image's name, folders separated by backslashes.
size_t LastBackslashNotFinal(std::string_view p) {
    if (p.size() < 2) return std::string_view::npos;
    return p.find_last_of('\\', p.size() - 2);
}

std::string FileNameExt(std::string_view p) {
    const size_t slash = LastBackslashNotFinal(p);
    // For C:\Pics\a.jpg the last separator is at index 7, giving a.jpg; a name without a backslash
    // is returned whole.
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// The position of the extension's dot, or npos.
size_t ExtensionDot(std::string_view p) {
    const size_t dot = p.find_last_of('.');
    const size_t slash = p.find_last_of('\\');
    // A dot inside a folder name, as in C:\v1.2\file, is not an extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string_view::npos;
    return dot;
}

std::string WithoutExtension(std::string_view p) {
    const size_t dot = ExtensionDot(p);
    return std::string(dot == std::string_view::npos ? p : p.substr(0, dot));
}

std::string FolderPath(std::string_view p) {
    const size_t slash = LastBackslashNotFinal(p);
    // The trailing backslash is kept: C:\Pics\a.jpg gives C:\Pics\.
    return slash == std::string_view::npos ? std::string() : std::string(p.substr(0, slash + 1));
}

std::string FolderName(std::string_view p) {
    const size_t last = LastBackslashNotFinal(p);
    if (last == std::string_view::npos || last == 0) return {};
    const size_t before = p.find_last_of('\\', last - 1);
    if (before == std::string_view::npos) return {};
    // The text between the last two separators: for C:\Pics\a.jpg, before = 2 and last = 7, giving
    // Pics. C:\a.jpg has only one separator and gives an empty string.
    return std::string(p.substr(before + 1, last - before - 1));
}

// The values of one expansion; the main image's metadata is read on first need.
class TMacroValues {
public:
    explicit TMacroValues(TTextMacroContext& context) : context_(context) {}

    // The slide macros need no main image; every other macro expands empty when there is no main
    // image name.
    std::string Value(const TMacroEntry& entry) {
        switch (entry.macro) {
            case TMacro::SlideIndex:
                return std::to_string(context_.SlideIndex());
            case TMacro::SlidesCount:
                return std::to_string(context_.SlidesCount());
            default:
                break;
        }
        const std::optional<std::string>& name = Name();
        if (!name) return {};
        const std::string& p = *name;
        switch (entry.macro) {
            case TMacro::Width:
                return std::to_string(context_.MainImageWidth());
            case TMacro::Height:
                return std::to_string(context_.MainImageHeight());
            case TMacro::PathNameExt:
                return p;
            case TMacro::FileName:
                // The extension is cut from the file name alone, so only the file's last dot
                // counts: C:\Pics\a.b.jpg gives a.b.
                return WithoutExtension(FileNameExt(p));
            case TMacro::PathName:
                return WithoutExtension(p);
            case TMacro::FileNameExt:
                return FileNameExt(p);
            case TMacro::FolderPath:
                return FolderPath(p);
            case TMacro::FolderName:
                return FolderName(p);
            case TMacro::ExifComment:
                // Unlike the description and IPTC text, the comment is returned without trimming.
                return Metadata().exif.Comment();
            case TMacro::ExifDescription:
                return TrimSpaces(Metadata().exif.Description());
            case TMacro::Iptc:
                return TrimSpaces(Metadata().iptc.Text(entry.dataset));
            case TMacro::ExifDate: {
                const std::string& e = Metadata().exif.DateTime();
                // The part before the first space, or the whole string when it has none.
                return e.substr(0, e.find(' '));
            }
            case TMacro::ExifTime: {
                const std::string& e = Metadata().exif.DateTime();
                const size_t space = e.find(' ');
                // The part after the first space; empty when there is no space.
                return space == std::string::npos ? std::string() : e.substr(space + 1);
            }
            default:
                return {};
        }
    }

private:
    struct TMetadata {
        TExif exif;
        TIPTCData iptc;
    };

    const std::optional<std::string>& Name() {
        // The result is cached even when it is nullopt, so MainImageName is called once per
        // TMacroValues.
        if (!name_read_) name_ = context_.MainImageName(), name_read_ = true;
        return name_;
    }

    const TMetadata& Metadata() {
        if (metadata_) return *metadata_;
        // The slot is filled before reading, so a missing or failing file still counts as read and
        // OpenMainImage is not called again.
        metadata_.emplace();
        try {
            if (TRef<TStream> file = context_.OpenMainImage()) {
                // Both readers start from the file's starting position, so the position is
                // restored after the EXIF read.
                const int64_t start = file->GetPosition();
                metadata_->exif.Load(*file);
                file->SetPosition(start);
                metadata_->iptc.Load(*file);
            }
        } catch (const Exception&) {
            // On failure any partly loaded data is replaced with a fresh default.
            metadata_.emplace();
        }
        return *metadata_;
    }

    TTextMacroContext& context_;
    bool name_read_ = false;
    std::optional<std::string> name_;
    std::optional<TMetadata> metadata_;
};

std::string Expand(std::string_view line, TMacroValues& values) {
    std::string text(line);
    // Lines without "<%" skip the table walk entirely.
    if (text.find("<%") == std::string::npos) return text;
    for (const TMacroEntry& entry : kMacros) {
        // The value is fetched only when the macro occurs, so metadata is read only if a metadata
        // macro is present.
        size_t at = FindMacro(text, entry.text, 0);
        if (at == std::string::npos) continue;
        const std::string value = values.Value(entry);
        while (at != std::string::npos) {
            // A value may hold later macros (metadata is the picture author's text): stop
            // before the line outgrows the cap rather than let it multiply.
            if (text.size() - entry.text.size() + value.size() > kMaxExpandedLine) return text;
            text.replace(at, entry.text.size(), value);
            // The search resumes after the inserted value, so a value that contains the same macro
            // is not expanded again.
            at = FindMacro(text, entry.text, at + value.size());
        }
    }
    return text;
}

}  // namespace

std::string ExpandTextMacros(std::string_view line, TTextMacroContext& context) {
    TMacroValues values(context);
    return Expand(line, values);
}

std::vector<std::string> ExpandTextLines(const std::vector<std::string>& lines, TTextMacroContext& context) {
    // One value cache serves all lines, so metadata is read at most once for the whole text.
    TMacroValues values(context);
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) {
        std::string e = Expand(line, values);
        out.push_back(e.empty() ? std::string(" ") : std::move(e));
    }
    return out;
}

TObjectMacroContext::TObjectMacroContext(const TKvlObject& text) : text_(text) {
    const TKvlObject* root = text.GetSlide();
    // Without a slide, the main image is searched from the object's topmost parent.
    if (!root) {
        root = &text;
        while (root->Parent()) root = root->Parent();
    }
    main_image_ = FindMainImage(*root);
}

int32_t TObjectMacroContext::SlideIndex() const {
    const TKvlSlide* slide = text_.GetSlide();
    if (!slide) return 0;
    const int32_t index = slide->Index();
    const int32_t count = SlidesCount();
    // Slides of later rounds of a repeating show count from the show's first slide again.
    if (index >= 0 && count > 0) return index % count + 1;
    return index + 1;
}

int32_t TObjectMacroContext::SlidesCount() const {
    const TKvlSlideHost* host = text_.GetHost();
    return host ? host->SlidesCount() : 0;
}

std::optional<std::string> TObjectMacroContext::MainImageName() const {
    if (!main_image_) return std::nullopt;
    // FindMainImage returns only Image or AniImage objects, which this cast takes to be TKvlImage.
    return static_cast<const TKvlImage*>(main_image_)->ImageName();
}

int32_t TObjectMacroContext::MainImageWidth() const {
    // Zero when there is no main image or its source bitmap is not there.
    const TImage* picture = main_image_ ? main_image_->GetSourceBitmap() : nullptr;
    return picture ? picture->Width() : 0;
}

int32_t TObjectMacroContext::MainImageHeight() const {
    const TImage* picture = main_image_ ? main_image_->GetSourceBitmap() : nullptr;
    return picture ? picture->Height() : 0;
}

TRef<TStream> TObjectMacroContext::OpenMainImage() {
    TKvlSlideHost* host = text_.GetHost();
    if (!main_image_ || !host) return nullptr;
    return host->OpenFile(static_cast<const TKvlImage*>(main_image_)->ImageName());
}

const TKvlObject* TObjectMacroContext::FindMainImage(const TKvlObject& root) {
    const TKvlObjectKind kind = root.Kind();
    // Depth first: the object itself is tested before its children, and the children are tested in
    // index order.
    if ((kind == TKvlObjectKind::Image || kind == TKvlObjectKind::AniImage) &&
        static_cast<const TKvlImage&>(root).HasImageIndex())
        return &root;
    for (int i = 0; i < root.ChildCount(); ++i)
        if (const TKvlObject* found = FindMainImage(*root.Child(i))) return found;
    return nullptr;
}

}  // namespace kv
