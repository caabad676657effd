#pragma once
// Text objects and buttons. Both are pictures: a text is rasterised from its glyph
// outlines, a button is composed from its theme's skin with a text caption. Here they carry
// their keys and take part in layout and the hit test; their pictures come with the text
// and button-theme parts.

#include "model/kvl_image.h"

namespace kv {

class TKvlText : public TKvlImage {};

struct TKvlButtonSettings {
    std::string theme;
    double button_opacity = 100;
    double text_opacity = 100;
    int hue = 0, saturation = 0, lightness = 0;
    double min_width = -1;  // below 0: the theme's minimum width
    double offset_x = 100;
};

class TKvlButton : public TKvlImage {
public:
    const TKvlButtonSettings& Button() const { return button_; }
    void LoadFromIni(const TIniList& ini) override;

private:
    TKvlButtonSettings button_;
};

}  // namespace kv
