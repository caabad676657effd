#pragma once
// Kinds of slide objects, by the name of their nested INI object, and which keyframe
// groups each kind may animate.

#include <cstdint>
#include <string_view>

namespace kv {

class TIniObject;

enum class TKvlObjectKind : uint8_t {
    None = 0,  // the slide itself, a dialog, anything that is not a nested object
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

// "Frame", "Box", ...; "" for None.
std::string_view KvlObjectKindName(TKvlObjectKind kind);

// The kind of a nested INI object ("Image" with AnimEnable=1 is an AniImage); None for
// "KeyPoint" and any other name.
TKvlObjectKind KvlObjectKindOf(const TIniObject& object);

// Groups a keyframe of that kind may hold: none for splitters and masks, all for images
// and videos, no Frame group for atlases, texts and buttons, neither Color nor Frame for
// the rest.
uint8_t KvlGroupMaskOf(TKvlObjectKind kind);

}  // namespace kv
