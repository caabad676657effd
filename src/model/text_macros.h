#pragma once
// The macros of a text ("<%SlideIndex%>", "<%MainImg.IPTC.City%>", ...): replaced by facts
// of the text's slide and of the slide's main image before the text is laid out.
//
// Every macro is found without regard to letter case and replaced in place; the search for
// the next occurrence of the same macro goes on after the inserted value. The macros are
// replaced one after the other in a fixed order (the plain ones, then those derived from the
// main image's name and from the EXIF date-time), so a value can hold a macro of a later
// turn. A line never grows past kMaxExpandedLine bytes: expansion stops before that.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ref_ptr.h"
#include "foundation/stream.h"

namespace kv {

class TKvlObject;

// The facts the macros stand for. The text object supplies them; tests supply fixed ones.
// Called on the thread that builds the text, only while an expansion runs.
class TTextMacroContext {
public:
    virtual ~TTextMacroContext() = default;

    // The 1-based number of the text's slide in the show.
    virtual int32_t SlideIndex() const = 0;
    // The number of slides of the show.
    virtual int32_t SlidesCount() const = 0;
    // The main image's name as the show writes it (folders separated by backslashes);
    // nullopt when the slide has no main image, which empties every "MainImg" macro.
    virtual std::optional<std::string> MainImageName() const = 0;
    // The main image's picture size in pixels; 0 while the picture is not loaded.
    virtual int32_t MainImageWidth() const = 0;
    virtual int32_t MainImageHeight() const = 0;
    // The main image's file, opened afresh from its start; nullptr when it cannot be opened.
    // Called at most once per expansion, and only when a metadata macro occurs.
    virtual TRef<TStream> OpenMainImage() = 0;
};

constexpr size_t kMaxExpandedLine = 65536;

// Expands the macros of one line. An empty result stays empty here.
std::string ExpandTextMacros(std::string_view line, TTextMacroContext& context);

// Expands every line of a text; a line that comes out empty becomes one space. The main
// image's metadata is read at most once for all lines, and only when a line needs it.
std::vector<std::string> ExpandTextLines(const std::vector<std::string>& lines, TTextMacroContext& context);

// The context of a text object: its slide's number, the show's slide count from the slide
// host, and the slide's main image (the first object, parent before children, that is a
// plain picture object with an "ImageIndex"). The object must stay alive while this is used.
class TObjectMacroContext : public TTextMacroContext {
public:
    explicit TObjectMacroContext(const TKvlObject& text);

    int32_t SlideIndex() const override;
    int32_t SlidesCount() const override;
    std::optional<std::string> MainImageName() const override;
    int32_t MainImageWidth() const override;
    int32_t MainImageHeight() const override;
    TRef<TStream> OpenMainImage() override;

    // The main image rule on its own: nullptr when the tree has none.
    static const TKvlObject* FindMainImage(const TKvlObject& root);

private:
    const TKvlObject& text_;
    const TKvlObject* main_image_ = nullptr;
};

}  // namespace kv
