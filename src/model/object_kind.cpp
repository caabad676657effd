/*
 * Maps slide object kinds to and from the names of their nested INI objects, and gives each kind
 * its keyframe group mask. kKindNames is indexed by the enum's value, so its order must follow
 * TKvlObjectKind.
 */
#include "model/object_kind.h"

#include "config/case_fold.h"
#include "config/ini.h"

namespace kv {

namespace {

constexpr std::string_view kKindNames[] = {"",      "Frame",    "Box",         "Splitter",
                                           "Image", "AniImage", "Text",        "Button",
                                           "Video", "Viewport", "MaskStencil", "MaskContent"};

}  // namespace

std::string_view KvlObjectKindName(TKvlObjectKind kind) {
    size_t i = size_t(kind);
    // Values past the table give an empty view, as None does through its "" entry.
    return i < std::size(kKindNames) ? kKindNames[i] : std::string_view();
}

TKvlObjectKind KvlObjectKindOf(const TIniObject& object) {
    std::string_view name = object.Name();
    // Starting at 1 skips None's empty entry. An object named "AniImage" matches by name, while
    // "Image" becomes AniImage only with AnimEnable set.
    for (size_t i = 1; i < std::size(kKindNames); ++i) {
        if (!SameName(kKindNames[i], name)) continue;
        auto kind = TKvlObjectKind(i);
        if (kind == TKvlObjectKind::Image && object.ReadFlag("AnimEnable", false))
            kind = TKvlObjectKind::AniImage;
        return kind;
    }
    return TKvlObjectKind::None;
}

uint8_t KvlGroupMaskOf(TKvlObjectKind kind) {
    switch (kind) {
        case TKvlObjectKind::Splitter:
        case TKvlObjectKind::MaskStencil:
        case TKvlObjectKind::MaskContent:
            return 0;
        case TKvlObjectKind::Image:
        case TKvlObjectKind::Video:
            // 0xFF allows all eight bits, 0x7F clears the top bit and 0x3F clears the top two.
            return 0xFF;
        case TKvlObjectKind::AniImage:
        case TKvlObjectKind::Text:
        case TKvlObjectKind::Button:
            return 0x7F;
        default:
            return 0x3F;
    }
}

}  // namespace kv
