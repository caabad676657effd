#include "model/text_macros.h"

#include "foundation/stream.h"

namespace kv {

std::string ExpandTextMacros(std::string_view line, TTextMacroContext& /*context*/) {
    return std::string(line);
}

std::vector<std::string> ExpandTextLines(const std::vector<std::string>& lines, TTextMacroContext& context) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) {
        std::string e = ExpandTextMacros(line, context);
        out.push_back(e.empty() ? std::string(" ") : std::move(e));
    }
    return out;
}

TObjectMacroContext::TObjectMacroContext(const TKvlObject& text) : text_(text) {}

int32_t TObjectMacroContext::SlideIndex() const { return 0; }
int32_t TObjectMacroContext::SlidesCount() const { return 0; }
std::optional<std::string> TObjectMacroContext::MainImageName() const { return std::nullopt; }
int32_t TObjectMacroContext::MainImageWidth() const { return 0; }
int32_t TObjectMacroContext::MainImageHeight() const { return 0; }
TRef<TStream> TObjectMacroContext::OpenMainImage() { return nullptr; }
const TKvlObject* TObjectMacroContext::FindMainImage(const TKvlObject&) { return nullptr; }

}  // namespace kv
