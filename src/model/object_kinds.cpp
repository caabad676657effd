/*
 * Looks up object kinds by INI object name, and maps a kind back to its name and its showing
 * class, all through the one table kKinds. Entry indexes the table by kind minus one, so the
 * entries must stay in enum order starting at Frame.
 */
#include "model/object_kinds.h"

#include <array>

#include "config/case_fold.h"
#include "config/ini.h"

namespace kv {

namespace {

struct TKindEntry {
    std::string_view name;
    TKvlObjectKind kind;
    std::string_view class_name;
};

constexpr std::array<TKindEntry, 11> kKinds = {{
    {"Frame", TKvlObjectKind::Frame, "TKvlBox"},
    {"Box", TKvlObjectKind::Box, "TKvlBox"},
    {"Splitter", TKvlObjectKind::Splitter, "TKvlBox"},
    {"Image", TKvlObjectKind::Image, "TKvlImage"},
    {"AniImage", TKvlObjectKind::AniImage, "TKvlImage"},
    {"Text", TKvlObjectKind::Text, "TKvlText"},
    {"Button", TKvlObjectKind::Button, "TKvlButton"},
    {"Video", TKvlObjectKind::Video, "TKvlVideo"},
    {"Viewport", TKvlObjectKind::Viewport, "TKvlViewPort"},
    {"MaskStencil", TKvlObjectKind::MaskStencil, "TKvlMaskStencil"},
    {"MaskContent", TKvlObjectKind::MaskContent, "TKvlMaskContent"},
}};

const TKindEntry& Entry(TKvlObjectKind kind) {
    // Requires a kind from 1 to 11: Frame (1) reads index 0 and MaskContent (11) reads index 10.
    return kKinds[size_t(int(kind) - 1)];
}

}  // namespace

std::optional<TKvlObjectKind> KindFromName(std::string_view name) {
    // A linear scan with SameName, so the first entry that matches in any letter case wins.
    for (const TKindEntry& e : kKinds)
        if (SameName(name, e.name)) return e.kind;
    return std::nullopt;
}

std::optional<TKvlObjectKind> KindOfObject(const TIniObject& object) {
    auto kind = KindFromName(object.Name());
    // Comparing the optional with a kind is false for nullopt, so unknown names stay nullopt
    // without reading AnimEnable.
    if (kind == TKvlObjectKind::Image && object.ReadFlag("AnimEnable", false)) kind = TKvlObjectKind::AniImage;
    return kind;
}

std::string_view KindName(TKvlObjectKind kind) {
    return Entry(kind).name;
}

std::string_view KindClassName(TKvlObjectKind kind) {
    return Entry(kind).class_name;
}

}  // namespace kv
