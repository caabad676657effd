#pragma once
// The raster parameters of a text picture and the "Text: " name that carries them, so that
// texts with the same look share one picture in the image store:
//   "Text: " FontName ":" RasterScale ":" OffsetX ":" OffsetY ":" Style ":" Align ":"
//   SizeRatio ":" LineSpacing ":" "\"" escaped lines joined with CR LF "\""
// Escaping keeps the name intact through case-insensitive lookup: "<" and ">" are doubled
// and every run of characters that lower-casing would change is wrapped in "<" ... ">".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct TTextParams {
    std::string font_name;
    uint8_t style = 0;      // kTextBold, kTextItalic, kTextUnderline, kTextStrikeOut
    uint8_t align = 1;      // 0 left, 1 centre, 2 right
    int32_t line_spacing = 0;
    uint32_t colour = 0xFFFFFFFF;  // ARGB
    double raster_scale = 1;
    double size_ratio = 1;
    float offset_x = 0, offset_y = 0;
};

// "Bold,Italic,Underline,StrikeOut" for the flags set, in that order.
std::string TextStyleNames(uint8_t style);
// Comma-separated style names, compared exactly (letter case included); others ignored.
uint8_t ParseTextStyle(std::string_view names);

// Fixed point with `decimals` places, trailing zeros and then a trailing point removed.
std::string FormatTrimmed(double value, int decimals);

std::string EscapeTextLines(const std::vector<std::string>& lines);
std::string UnescapeText(std::string_view escaped);

// The "Text: " name of a picture.
std::string TextPictureName(const TTextParams& params, const std::vector<std::string>& lines);

struct TTextPictureFields {
    TTextParams params;
    std::vector<std::string> lines;
    std::string font_field, style_field, lines_field;  // as written in the name
};
// Reads a "Text: " name back; numbers that do not parse keep their defaults. nullopt when
// the name lacks the prefix or a field.
std::optional<TTextPictureFields> ParseTextPictureName(std::string_view name);

// "VectTxt2: " FontName ":" Style ":" quoted lines: the show's stream of the laid-out text.
std::string VectorTextName(const TTextPictureFields& fields);
// "VectTextCache: " font key: the show's stream of a font's glyph outlines.
std::string GlyphCacheName(const std::string& font_key);

}  // namespace kv
