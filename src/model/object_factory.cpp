// Which class shows which kind of object.

#include "model/kvl_box.h"
#include "model/kvl_image.h"
#include "model/kvl_object.h"
#include "model/kvl_text.h"
#include "model/kvl_video.h"
#include "model/kvl_viewport.h"

namespace kv {

// Makes a new instance of the class that shows the given kind. Frames, boxes and splitters share
// TKvlBox, and plain and animated images share TKvlImage.
TRef<TKvlObject> TKvlObject::Create(TKvlObjectKind kind) {
    switch (kind) {
        case TKvlObjectKind::Frame:
        case TKvlObjectKind::Box:
        case TKvlObjectKind::Splitter:
            return MakeRef<TKvlBox>();
        case TKvlObjectKind::Image:
        case TKvlObjectKind::AniImage:
            return MakeRef<TKvlImage>();
        case TKvlObjectKind::Text:
            return MakeRef<TKvlText>();
        case TKvlObjectKind::Button:
            return MakeRef<TKvlButton>();
        case TKvlObjectKind::Video:
            return MakeRef<TKvlVideo>();
        case TKvlObjectKind::Viewport:
            return MakeRef<TKvlViewPort>();
        case TKvlObjectKind::MaskStencil:
            return MakeRef<TKvlMaskStencil>();
        case TKvlObjectKind::MaskContent:
            return MakeRef<TKvlMaskContent>();
        // None breaks out of the switch and falls to the plain TKvlObject below. Any value outside
        // the enumerators does the same.
        case TKvlObjectKind::None:
            break;
    }
    return MakeRef<TKvlObject>();
}

// Each case returns the name of the class that Create makes for that kind, so the two switches
// must be changed together.
std::string_view TKvlObject::ClassOfKind(TKvlObjectKind kind) {
    switch (kind) {
        case TKvlObjectKind::Frame:
        case TKvlObjectKind::Box:
        case TKvlObjectKind::Splitter:
            return "TKvlBox";
        case TKvlObjectKind::Image:
        case TKvlObjectKind::AniImage:
            return "TKvlImage";
        case TKvlObjectKind::Text:
            return "TKvlText";
        case TKvlObjectKind::Button:
            return "TKvlButton";
        case TKvlObjectKind::Video:
            return "TKvlVideo";
        case TKvlObjectKind::Viewport:
            return "TKvlViewPort";
        case TKvlObjectKind::MaskStencil:
            return "TKvlMaskStencil";
        case TKvlObjectKind::MaskContent:
            return "TKvlMaskContent";
        case TKvlObjectKind::None:
            break;
    }
    // None and any value outside the enumerators are named "TKvlSlide".
    return "TKvlSlide";
}

}  // namespace kv
