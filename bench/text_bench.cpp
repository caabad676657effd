// Text pictures, each figure beside its reference in the same run:
//  - TextPicture: a three-line, 60-glyph text filled into a picture of about 1600 x 400
//    (target: under 10 ms), against FreeTypeFill: FreeType's own anti-aliasing renderer
//    filling the same glyphs at the same size into a picture of that size (target: within
//    twice its time).
//  - MachineText/cold and /warm: 200 characters laid out from the machine's fonts with an
//    empty font cache and with the glyphs cached (target: warm under 1 ms).

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>
#include <string>
#include <vector>

#include "image/font_library.h"
#include "image/machine_fonts.h"
#include "image/text_layout.h"

namespace kv {
namespace {

// Three lines of 20 characters: 60 glyphs.
const std::vector<std::string> kLines = {"Sunrise over the bay", "kvplayer slide show.", "Texts from outlines!"};

struct TTextCase {
    TFontCache fonts;
    TVectorText text;
    TTextLayoutOptions options;
    TTextLayout layout;
    TTextCase() {
        text = BuildMachineVectorText("DejaVu Sans", 0, kLines, fonts);
        // A scale that makes the picture about 400 pixels high.
        options.scale = 1;
        const TTextLayout one = LayoutVectorText(text, options, fonts);
        options.scale = 400.0 / one.height;
        layout = LayoutVectorText(text, options, fonts);
    }
};

TTextCase& Case() {
    static TTextCase c;
    return c;
}

void TextPicture(benchmark::State& state) {
    TTextCase& c = Case();
    for (auto _ : state) {
        TRef<TDirectBitmap> b = RenderVectorText(c.text, c.layout, c.options);
        benchmark::DoNotOptimize(b->Row(0));
    }
    state.counters["width"] = c.layout.width;
    state.counters["height"] = c.layout.height;
}
BENCHMARK(TextPicture)->Unit(benchmark::kMillisecond);

void FreeTypeFill(benchmark::State& state) {
    TTextCase& c = Case();
    // The same glyphs as FreeType outlines at the same pixel size, placed as the layout
    // places them.
    const std::string file = ChooseMachineFont("DejaVu Sans", 0).file;
    TFontLibrary& lib = TFontLibrary::Get();
    auto lock = lib.Lock();
    FT_Face face = lib.Face(file);
    if (!face) {
        state.SkipWithError("no font");
        return;
    }
    const double px_per_em = c.options.scale * kMachineEm;
    FT_Set_Char_Size(face, 0, FT_F26Dot6(px_per_em * 64), 72, 72);
    std::vector<FT_Outline> outlines;
    for (size_t i = 0; i < c.text.lines.size(); ++i)
        for (const TVectorGlyph& g : c.text.lines[i]) {
            if (FT_Load_Glyph(face, g.index, FT_LOAD_NO_HINTING) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
                continue;
            FT_Outline o{};
            const FT_Outline& src = face->glyph->outline;
            FT_Outline_New(lib.Library(), FT_UInt(src.n_points), src.n_contours, &o);
            FT_Outline_Copy(&src, &o);
            const double x = c.layout.line_x[i] + c.layout.left_over + c.options.scale * g.x;
            const double y = c.layout.height - (c.layout.line_y[i] + c.layout.top);
            FT_Outline_Translate(&o, FT_Pos(x * 64), FT_Pos(y * 64));
            outlines.push_back(o);
        }
    std::vector<uint8_t> pixels(size_t(c.layout.width) * size_t(c.layout.height));
    FT_Bitmap target{};
    target.rows = unsigned(c.layout.height);
    target.width = unsigned(c.layout.width);
    target.pitch = c.layout.width;
    target.buffer = pixels.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    for (auto _ : state) {
        std::memset(pixels.data(), 0, pixels.size());
        for (FT_Outline& o : outlines) FT_Outline_Get_Bitmap(lib.Library(), &o, &target);
        benchmark::DoNotOptimize(pixels.data());
    }
    for (FT_Outline& o : outlines) FT_Outline_Done(lib.Library(), &o);
    state.counters["glyphs"] = double(outlines.size());
}
BENCHMARK(FreeTypeFill)->Unit(benchmark::kMillisecond);

std::vector<std::string> TwoHundredCharacters() {
    std::string line;
    while (line.size() < 200) line += "The quick brown fox jumps over the lazy dog. ";
    line.resize(200);
    return {line};
}

void MachineText(benchmark::State& state) {
    const bool warm = state.range(0) != 0;
    const auto lines = TwoHundredCharacters();
    TFontCache fonts;
    BuildMachineVectorText("DejaVu Sans", 0, lines, fonts);
    for (auto _ : state) {
        if (!warm) fonts.Clear();
        TVectorText t = BuildMachineVectorText("DejaVu Sans", 0, lines, fonts);
        benchmark::DoNotOptimize(t.lines.data());
    }
}
BENCHMARK(MachineText)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv
