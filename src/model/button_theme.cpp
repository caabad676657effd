/*
 * Reads button theme descriptions and composes button pictures from them. ReadButtonTheme parses
 * the INI text into nine cells per state, text parameters and the skin size taken from the normal
 * cells. TButtonProducer::Make copies one state's cells, opens each cell picture once and checks
 * it against the skin size. It then stretches the inner rectangle and the edges by repeating
 * single columns, places the corners last and shifts the colours. ButtonPictureName and
 * ParseButtonPictureName turn a request into a picture name and back. BuiltinAqua builds, once per
 * process, a producer whose skins are drawn in code.
 */
#include "color/convert_color.h"
#include "model/button_theme.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "config/case_fold.h"
#include "config/ini.h"
#include "image/hsl_model.h"
#include "image/pixel_format.h"
#include "image/placeholder.h"
#include "model/color_value.h"
#include "model/generated_images.h"

namespace kv {

namespace {

constexpr std::string_view kPrefix = "Button: ";
constexpr const char* kStateSections[3] = {"NormalState", "HoverState", "ClickState"};
constexpr const char* kCellKeys[kThemeCellCount] = {"LeftTop",     "Top",    "RightTop",   "Right", "RightBottom",
                                                    "Bottom",      "LeftBottom", "Left",   "Center"};

int WholeOrZero(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Anything longer than 11 characters cannot fit a 32-bit integer, since "-2147483648" is 11
    // characters, so it becomes 0 without being parsed.
    if (text.empty() || text.size() > 11) return 0;
    const std::string s(text);
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The whole text must be consumed: "12" gives 12, but "1.5" or "12px" give 0.
    if (*end != 0 || v < INT32_MIN || v > INT32_MAX) return 0;
    return int(v);
}

TThemeCell ReadCell(std::string_view value) {
    TThemeCell cell;
    std::array<std::string_view, 5> parts;
    // Missing fields become empty and read as 0; text after the fifth comma ends up in parts[4]
    // and makes that number fail. Example: "normal,0,8,32,56" gives file "normal", left 0, top 8,
    // right 32, bottom 56.
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t comma = value.find(',');
        parts[i] = value.substr(0, comma);
        value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    }
    std::string_view file = parts[0];
    while (!file.empty() && file.front() == ' ') file.remove_prefix(1);
    while (!file.empty() && file.back() == ' ') file.remove_suffix(1);
    cell.file = std::string(file);
    cell.left = WholeOrZero(parts[1]);
    cell.top = WholeOrZero(parts[2]);
    cell.right = WholeOrZero(parts[3]);
    cell.bottom = WholeOrZero(parts[4]);
    return cell;
}

double FiniteOrZero(double v) {
    return std::isfinite(v) ? v : 0;
}

}  // namespace

TButtonTheme ReadButtonTheme(std::string_view text, std::string name) {
    TButtonTheme theme;
    theme.name = std::move(name);
    auto doc = MakeRef<TIniFile>();
    // Text that does not load leaves every cell empty, so the skin size is 0 and Make returns
    // null.
    if (!doc->LoadFromBytes(text)) return theme;
    for (int s = 0; s < 3; ++s) {
        const TIniSection* section = doc->Section(kStateSections[s]);
        // A missing state section keeps empty cells, which later fail in Make as a missing picture
        // with an empty file name.
        if (!section) continue;
        for (int c = 0; c < kThemeCellCount; ++c) theme.cells[size_t(s)][size_t(c)] = ReadCell(section->ReadText(kCellKeys[c]));
    }
    if (const TIniSection* params = doc->Section("TextParams")) {
        // Alpha is forced to opaque whatever the colour text says.
        theme.text_color = ManagedColor(ParseColorValue(params->ReadText("Color"), 0xFF000000) | 0xFF000000);
        theme.btn_offset = FiniteOrZero(params->ReadReal("BtnOffset", 0));
        theme.btn_min_width = FiniteOrZero(params->ReadReal("BtnMinWidth", 0));
        const std::string filtering = params->ReadText("Filtering", "Default");
        // Any other value, including the "Default" fallback, gives 0.
        theme.filtering = SameName(filtering, "Nearest") ? 1 : SameName(filtering, "Bilinear") ? 2 : 0;
    }
    // Only the normal state sets the skin size; the hover and pressed cells are clamped against it
    // in Make.
    theme.skin_width = theme.cells[0][kCellRight].right;
    theme.skin_height = theme.cells[0][kCellBottom].bottom;
    return theme;
}

std::string ButtonPictureName(const TButtonRequest& r) {
    // Example: theme "aqua", state 1, width 96 and no shifts give "Button: aqua:1:96:0:0:0".
    return std::string(kPrefix) + r.theme + ':' + std::to_string(r.state) + ':' + std::to_string(r.width) + ':' +
           std::to_string(r.hue) + ':' + std::to_string(r.saturation) + ':' + std::to_string(r.lightness);
}

std::optional<TButtonRequest> ParseButtonPictureName(std::string_view name) {
    if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    std::string_view rest = name.substr(kPrefix.size());
    auto next = [&rest]() {
        const size_t colon = rest.find(':');
        std::string_view field = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        return field;
    };
    TButtonRequest r;
    // The theme name is the text up to the first colon; any field that is absent reads as 0.
    r.theme = std::string(next());
    r.state = WholeOrZero(next());
    r.width = WholeOrZero(next());
    r.hue = WholeOrZero(next());
    r.saturation = WholeOrZero(next());
    r.lightness = WholeOrZero(next());
    return r;
}

int ButtonWidth(int h, double min_width, double o, double a, double offset_x) {
    const double height = h;
    // Rounds to the nearest whole number, clamped to plus or minus 1e9, with non-finite values
    // taken as 0.
    auto whole = [](double v) { return std::isfinite(v) ? std::clamp(std::nearbyint(v), -1e9, 1e9) : 0.0; };
    const double caption = height - whole(o * height / 100);
    // Example: h 64, min_width 0, o 30, a 2, offset_x 10: whole(19.2) is 19, so the caption is 45;
    // whole(45 * 2 + 6.4) is 96, and the maximum of 64, 0 and 96 is 96.
    const double w = std::max({height, whole(height * min_width / 100), whole(caption * a + height * offset_x / 100)});
    return int(std::clamp(w, 0.0, 1e9));
}

TRef<TDirectBitmap> IncorrectImagePicture(const std::string& file, int width, int height) {
    const TBgra8 yellow{0, 255, 255, 255}, blue{255, 0, 0, 255};
    // The text height is a third of the picture height, kept between 8 and 48; a non-positive
    // height gives 12.
    const int pixel = std::clamp(height > 0 ? height / 3 : 12, 8, 48);
    TRef<TDirectBitmap> text = RenderTextLines({"Incorrect Image: " + file}, pixel, yellow, blue);
    // When the size is not allowed, the bare text picture is returned at its own size.
    if (!GeneratedSizeAllowed(width, height)) return text;
    auto out = MakeRef<TDirectBitmap>(width, height, PfA8R8G8B8());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) std::memcpy(out->Row(y) + size_t(x) * 4, &blue, 4);
    // The text is centred; when it is larger than the picture, the loops clip it to the picture's
    // bounds.
    const int ox = (width - text->Width()) / 2, oy = (height - text->Height()) / 2;
    for (int y = std::max(0, oy); y < std::min(height, oy + text->Height()); ++y)
        for (int x = std::max(0, ox); x < std::min(width, ox + text->Width()); ++x)
            out->SetPixel(x, y, text->PixelAt(x - ox, y - oy));
    return out;
}

void ShiftButtonColours(TDirectBitmap& bitmap, int hue, int saturation, int lightness) {
    if (hue == 0 && saturation == 0 && lightness == 0) return;
    // Integer divisions, as the keys have always been read.
    const int dh = int(int64_t(hue) * 256 / 360), ds = int(int64_t(saturation) * 256 / 100),
              dl = int(int64_t(lightness) * 256 / 100);
    const TCommonPixelFormat& f = bitmap.Format();
    const int ob = f.OffsetB(), og = f.OffsetG(), orr = f.OffsetR();
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* p = bitmap.Row(y);
        // Each pixel takes 4 bytes; only the R, G and B bytes at the format's offsets change, and
        // alpha is left as it is.
        for (int x = 0; x < bitmap.Width(); ++x, p += 4) {
            const TRgbColor c = HslToRgb(ShiftHsl(RgbToHsl(p[orr], p[og], p[ob]), dh, ds, dl));
            p[orr] = c.r;
            p[og] = c.g;
            p[ob] = c.b;
        }
    }
}

TButtonProducer::TButtonProducer(TButtonTheme theme, TCellOpener open_cell)
    : theme_(std::move(theme)), open_cell_(std::move(open_cell)) {}

TRef<TDirectBitmap> TButtonProducer::Make(const TButtonRequest& request) const {
    const int w = request.width, h = theme_.skin_height, sw = theme_.skin_width;
    if (!GeneratedSizeAllowed(w, h) || !(sw > 0)) return nullptr;
    // A state outside 0 to 2 falls back to the normal cells.
    const int state = request.state >= 0 && request.state <= 2 ? request.state : 0;
    // Copied, because the clamping below must not change the stored theme.
    std::array<TThemeCell, kThemeCellCount> cells = theme_.cells[size_t(state)];
    // Every cell picture at the skin size, each file opened once.
    std::map<std::string, TRef<TBitmap>> pictures;
    std::array<TBitmap*, kThemeCellCount> picture{};
    for (int c = 0; c < kThemeCellCount; ++c) {
        TThemeCell& cell = cells[size_t(c)];
        auto it = pictures.find(cell.file);
        if (it == pictures.end()) {
            TRef<TBitmapStore> store = open_cell_ && !cell.file.empty() ? open_cell_(cell.file) : nullptr;
            TRef<TBitmap> bitmap;
            if (store && store->Width() == sw && store->Height() == h) bitmap = store->GetMipLevel(0, &PfA8R8G8B8());
            // Failed opens are cached as null too, so a missing file is tried once and every cell
            // using it fails the same way.
            it = pictures.emplace(cell.file, bitmap).first;
        }
        // The first cell whose picture is missing or not exactly sw by h decides the error picture
        // and its file name.
        if (!it->second) return IncorrectImagePicture(cell.file, w, h);
        picture[size_t(c)] = it->second.get();
        // Cells lie inside the skin.
        cell.left = std::clamp(cell.left, 0, sw);
        // Right and bottom are clamped to at least left and top, so cell widths and heights are
        // never negative.
        cell.right = std::clamp(cell.right, cell.left, sw);
        cell.top = std::clamp(cell.top, 0, h);
        cell.bottom = std::clamp(cell.bottom, cell.top, h);
    }
    const int il = cells[kCellLeft].right, it = cells[kCellTop].bottom;
    // Aqua example at width 96: Left right 32 gives il 32, Top bottom 8 gives it 8, the Right
    // width 32 gives ir 64, the Bottom height 8 gives ib 56.
    const int ir = w - cells[kCellRight].Width(), ib = h - cells[kCellBottom].Height();
    // The edges and corners need more room than the width gives, e.g. aqua below width 64.
    if (ir < il || ib < it) return IncorrectImagePicture(theme_.name, w, h);

    auto out = MakeRef<TDirectBitmap>(w, h, PfA8R8G8B8());
    // Every write is clipped to the output, so cells whose placement falls outside it are cut off.
    auto put = [&out, w, h](int x, int y, const uint8_t* pixel) {
        if (x >= 0 && y >= 0 && x < w && y < h) std::memcpy(out->Row(y) + size_t(x) * 4, pixel, 4);
    };
    auto at = [](const TBitmap* b, int x, int y) { return b->Row(y) + size_t(x) * 4; };
    // Columns of the inner rectangle repeating the first column of a cell, rows from..to of
    // the cell placed from row `dest`.
    auto repeat = [&](int c, int from, int to, int dest) {
        const TThemeCell& cell = cells[size_t(c)];
        if (cell.Width() <= 0) return;
        for (int y = from; y < to; ++y)
            for (int x = il; x < ir; ++x) put(x, dest + y - from, at(picture[size_t(c)], cell.left, y));
    };
    // A block of a cell's own pixels placed with its top-left at (dx, dy).
    auto block = [&](int c, int from_y, int to_y, int dx, int dy) {
        const TThemeCell& cell = cells[size_t(c)];
        for (int y = from_y; y < to_y; ++y)
            for (int x = cell.left; x < cell.right; ++x) put(dx + x - cell.left, dy + y - from_y, at(picture[size_t(c)], x, y));
    };
    // The centre is drawn first, then the edges, then the corners; later writes overwrite earlier
    // ones where they overlap. The centre rows are taken from skin rows it to ib, not from the
    // centre cell's own top.
    repeat(kCellCenter, std::min(it, h), std::min(ib, h), it);
    repeat(kCellTop, cells[kCellTop].top, cells[kCellTop].bottom, cells[kCellTop].top);
    repeat(kCellBottom, cells[kCellBottom].top, cells[kCellBottom].bottom, ib);
    // The side edges keep their own columns and are placed on the inner rows; the right one is
    // shifted to start at ir.
    block(kCellLeft, std::min(it, h), std::min(ib, h), cells[kCellLeft].left, it);
    block(kCellRight, std::min(it, h), std::min(ib, h), ir, it);
    const TThemeCell& lt = cells[kCellLeftTop];
    block(kCellLeftTop, lt.top, lt.bottom, lt.left, lt.top);
    const TThemeCell& rt = cells[kCellRightTop];
    block(kCellRightTop, rt.top, rt.bottom, ir, rt.top);
    const TThemeCell& rb = cells[kCellRightBottom];
    block(kCellRightBottom, rb.top, rb.bottom, ir, ib);
    const TThemeCell& lb = cells[kCellLeftBottom];
    block(kCellLeftBottom, lb.top, lb.bottom, lb.left, ib);
    // Shifted last, after all cells are in place, so corners and edges get the same shift.
    ShiftButtonColours(*out, request.hue, request.saturation, request.lightness);
    return out;
}

namespace {

// The built-in skin: a capsule of height 2r with a vertical gradient and a gloss on its
// upper half; hover lighter, pressed darker.
TRef<TBitmapStore> DrawAquaSkin(int state) {
    // Drawn as a 64 by 64 square holding a circle of radius 32; the theme below splits it into
    // halves and a one-pixel middle column.
    constexpr int kR = 32, kSize = 2 * kR;
    auto bitmap = MakeRef<TDirectBitmap>(kSize, kSize, PfA8R8G8B8());
    const double lift = state == 1 ? 1.15 : state == 2 ? 0.8 : 1.0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Coverage of the circle by 4 x 4 samples.
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double dx = x + (sx + 0.5) / 4 - kR, dy = y + (sy + 0.5) / 4 - kR;
                    // Example: all 16 samples inside give alpha 255, 8 inside give 8 * 255 / 16 =
                    // 127.
                    inside += dx * dx + dy * dy <= double(kR) * kR;
                }
            // t runs from near 0 at the top row to near 1 at the bottom row.
            const double t = (y + 0.5) / kSize;
            double r = 40 + 60 * t, g = 150 - 40 * t, b = 235 - 25 * t;
            if (t < 0.5) {
                // The gloss: towards white near the top.
                const double k = 0.55 * (1 - t / 0.5);
                r += (255 - r) * k, g += (255 - g) * k, b += (255 - b) * k;
            }
            // lift scales all three channels, 1.15 for hover and 0.8 for pressed, and the result
            // is clamped to 0 to 255.
            auto c = [lift](double v) { return uint8_t(std::clamp(std::nearbyint(v * lift), 0.0, 255.0)); };
            bitmap->SetPixel(x, y, TBgra8{c(b), c(g), c(r), uint8_t(inside * 255 / 16)});
        }
    return MakeRef<TSysBitmapStore>(TRef<TBitmap>(bitmap));
}

}  // namespace

std::shared_ptr<TButtonProducer> TButtonProducer::BuiltinAqua() {
    static std::once_flag once;
    static std::shared_ptr<TButtonProducer> producer;
    // call_once builds the producer on the first call only; every caller shares it.
    std::call_once(once, [] {
        // The capsule's halves are the left and right cells, its middle column the centre.
        constexpr const char* kDescription =
            "[NormalState]\n"
            "LeftTop=normal,0,0,32,8\nTop=normal,32,0,33,8\nRightTop=normal,32,0,64,8\nRight=normal,32,8,64,56\n"
            "RightBottom=normal,32,56,64,64\nBottom=normal,32,56,33,64\nLeftBottom=normal,0,56,32,64\n"
            "Left=normal,0,8,32,56\nCenter=normal,32,8,33,56\n"
            "[HoverState]\n"
            "LeftTop=hover,0,0,32,8\nTop=hover,32,0,33,8\nRightTop=hover,32,0,64,8\nRight=hover,32,8,64,56\n"
            "RightBottom=hover,32,56,64,64\nBottom=hover,32,56,33,64\nLeftBottom=hover,0,56,32,64\n"
            "Left=hover,0,8,32,56\nCenter=hover,32,8,33,56\n"
            "[ClickState]\n"
            "LeftTop=pressed,0,0,32,8\nTop=pressed,32,0,33,8\nRightTop=pressed,32,0,64,8\nRight=pressed,32,8,64,56\n"
            "RightBottom=pressed,32,56,64,64\nBottom=pressed,32,56,33,64\nLeftBottom=pressed,0,56,32,64\n"
            "Left=pressed,0,8,32,56\nCenter=pressed,32,8,33,56\n"
            "[TextParams]\nColor=#FFFFFF\nBtnOffset=30\nBtnMinWidth=0\n";
        // The map is held by shared pointer inside the opener, so the skins live as long as the
        // producer; unknown file names open as null.
        auto skins = std::make_shared<std::map<std::string, TRef<TBitmapStore>>>();
        (*skins)["normal"] = DrawAquaSkin(0);
        (*skins)["hover"] = DrawAquaSkin(1);
        (*skins)["pressed"] = DrawAquaSkin(2);
        producer = std::make_shared<TButtonProducer>(ReadButtonTheme(kDescription, "aqua"),
                                                     [skins](const std::string& file) -> TRef<TBitmapStore> {
                                                         auto it = skins->find(file);
                                                         return it == skins->end() ? nullptr : it->second;
                                                     });
    });
    return producer;
}

}  // namespace kv
