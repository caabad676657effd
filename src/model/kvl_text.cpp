#include "model/kvl_text.h"

#include "config/ini.h"

namespace kv {

void TKvlButton::LoadFromIni(const TIniList& ini) {
    TKvlImage::LoadFromIni(ini);
    TKvlButtonSettings b;
    b.theme = ini.ReadText("Theme");
    b.button_opacity = FiniteOr(ini.ReadReal("BtnOpacity", 100), 100);
    b.text_opacity = FiniteOr(ini.ReadReal("TxtOpacity", 100), 100);
    b.hue = ini.ReadInteger("Hue", 0);
    b.saturation = ini.ReadInteger("Saturation", 0);
    b.lightness = ini.ReadInteger("Lightness", 0);
    b.min_width = FiniteOr(ini.ReadReal("BtnMinWidth", -1), -1);
    b.offset_x = FiniteOr(ini.ReadReal("BtnOffsetX", 100), 100);
    button_ = b;
}

}  // namespace kv
