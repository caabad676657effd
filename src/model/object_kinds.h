#pragma once
// The kinds of slide objects: the nested INI object's name gives the kind, the kind gives
// the class that shows it.

#include <optional>
#include <string_view>

namespace kv {

class TIniObject;

enum class TKvlObjectKind : int {
    Frame = 1,
    Box = 2,
    Splitter = 3,
    Image = 4,
    AniImage = 5,
    Text = 6,
    Button = 7,
    Video = 8,
    Viewport = 9,
    MaskStencil = 10,
    MaskContent = 11,
};

// The kind written by an INI object name, without regard to letter case; nullopt for
// names that make no object ("KeyPoint", "Filter", anything unknown).
std::optional<TKvlObjectKind> KindFromName(std::string_view name);

// The kind of a nested INI object: its name, with "Image" turned into AniImage when its
// AnimEnable key is 1.
std::optional<TKvlObjectKind> KindOfObject(const TIniObject& object);

// "Image", "AniImage", ...
std::string_view KindName(TKvlObjectKind kind);
// "TKvlImage", "TKvlBox", ...
std::string_view KindClassName(TKvlObjectKind kind);

}  // namespace kv
