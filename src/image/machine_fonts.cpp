/*
 * Lays out lines of text as vector glyphs taken from the fonts installed on the machine.
 * ChooseLocked asks fontconfig for a font file and works out which bold or italic the face lacks
 * and must fake. BuildMachineVectorText holds the font library's lock for the whole layout. It
 * reads line metrics from the primary face, splits each line into runs of code points that share a
 * face (the primary one or a per-character fallback), and shapes each run with HarfBuzz. Glyphs
 * not yet in the font cache get their outlines from LoadGlyph, whose FreeType decompose callbacks
 * write into a TOutlineSink. The fontconfig configuration and the HarfBuzz fonts are
 * function-local statics, made on first use and freed at exit.
 */
#include "image/machine_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <map>
#include <optional>

#include "config/case_fold.h"
#include "config/encoding.h"
#include "image/font_library.h"
#include "image/text_layout.h"

namespace kv {

namespace {

// Fontconfig's configuration, loaded once and freed at exit. Used under the font
// library's lock.
FcConfig* FontConfig() {
    // The holder's destructor frees the configuration at static destruction, and the local static
    // is initialised only once.
    struct THolder {
        FcConfig* config = FcInitLoadConfigAndFonts();
        ~THolder() {
            if (config) FcConfigDestroy(config);
        }
    };
    static THolder holder;
    return holder.config;
}

// An empty file means that no match was accepted.
struct TFcMatch {
    std::string file, family;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
};

// The best font for the pattern's family and style; with cp, one that holds that
// character (an empty file when none does).
TFcMatch FcMatch(const std::string& family, bool bold, bool italic, char32_t cp = 0) {
    TFcMatch m;
    FcConfig* config = FontConfig();
    if (!config) return m;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return m;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Only scalable fonts are wanted, because glyphs are taken as outlines.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcCharSet* chars = nullptr;
    // A cp of zero means no character is required; otherwise the charset steers fontconfig towards
    // fonts that cover cp.
    if (cp) {
        chars = FcCharSetCreate();
        FcCharSetAddChar(chars, FcChar32(cp));
        FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    }
    // Configuration substitution, then default substitution, must both run before FcFontMatch.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* s = nullptr;
        FcCharSet* has = nullptr;
        // FcFontMatch returns its closest font even when that font lacks the character, so
        // coverage is checked again here; without it, the file stays empty.
        const bool holds = !cp || (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && has &&
                                   FcCharSetHasChar(has, FcChar32(cp)));
        if (holds && FcPatternGetString(match, FC_FILE, 0, &s) == FcResultMatch && s) {
            m.file = reinterpret_cast<const char*>(s);
            if (FcPatternGetString(match, FC_FAMILY, 0, &s) == FcResultMatch && s)
                m.family = reinterpret_cast<const char*>(s);
            FcPatternGetInteger(match, FC_INDEX, 0, &m.index);
            FcPatternGetInteger(match, FC_WEIGHT, 0, &m.weight);
            FcPatternGetInteger(match, FC_SLANT, 0, &m.slant);
        }
        FcPatternDestroy(match);
    }
    if (chars) FcCharSetDestroy(chars);
    FcPatternDestroy(pattern);
    return m;
}

TMachineFontChoice ChooseLocked(const std::string& family, uint8_t style) {
    const bool bold = style & kTextBold, italic = style & kTextItalic;
    TMachineFontChoice c;
    TFcMatch m;
    if (!family.empty()) {
        m = FcMatch(family, bold, italic);
        // Fontconfig always answers with something: only the family asked for counts.
        c.family_found = !m.file.empty() && SameName(m.family, family);
    }
    // This runs when no family was given, or when fontconfig answered with another family.
    if (!c.family_found) m = FcMatch("sans", bold, italic);
    c.file = m.file;
    c.index = m.index;
    // Bold is faked only when the matched face is lighter than demibold; for example, a regular
    // face (weight 80) asked for bold gives true, and a bold face (200) gives false.
    c.bold = bold && m.weight < FC_WEIGHT_DEMIBOLD;
    // Any slant other than roman, oblique included, counts as a real slant.
    c.italic = italic && m.slant == FC_SLANT_ROMAN;
    return c;
}

struct TFaceRef {
    FT_Face face = nullptr;
    std::string key;  // font key of the glyphs taken from this face
};

std::string StyleNames(bool bold, bool italic) {
    std::string s;
    if (bold) s = "Bold";
    // With both flags set the result is "Bold,Italic".
    if (italic) s += s.empty() ? "Italic" : ",Italic";
    return s;
}

// Machine glyphs are keyed by font file (and the styles faked on it).
std::string LocalKey(const std::string& file, int index, bool bold, bool italic) {
    // For example, file /a.ttf at index 0 with faked bold gives FontKey("file /a.ttf#0", "Bold"),
    // so faked outlines never share cache entries with the plain ones.
    return FontKey("file " + file + "#" + std::to_string(index), StyleNames(bold, italic));
}

// Shaping fonts per face, kept with the faces for the life of the process (made after the
// font library, so freed before it closes the faces).
hb_font_t* ShapingFont(FT_Face face) {
    struct TFonts : std::map<FT_Face, hb_font_t*> {
        ~TFonts() {
            for (auto& [f, font] : *this) hb_font_destroy(font);
        }
    };
    static TFonts fonts;
    auto it = fonts.find(face);
    if (it != fonts.end()) return it->second;
    // The HarfBuzz font keeps its own reference to the face, so the local face handle is released
    // right away.
    hb_face_t* hb_face = hb_ft_face_create_referenced(face);
    hb_font_t* font = hb_font_create(hb_face);
    hb_face_destroy(hb_face);
    // Scaling to units per em makes shaped positions come out in font units, the same units as
    // LoadGlyph's unscaled outlines; the caller then multiplies them by rk.
    hb_font_set_scale(font, int(face->units_per_EM), int(face->units_per_EM));
    fonts[face] = font;
    return font;
}

struct TOutlineSink {
    std::vector<TOutlinePoint>* out;
    bool open = false;
    FT_Vector start{};
};

void Push(TOutlineSink& s, const FT_Vector* v, int32_t command) {
    // The y axis is negated because FreeType's y points up and the path's y points down.
    s.out->push_back({float(v->x), float(-v->y), command});
}

int MoveTo(const FT_Vector* to, void* user) {
    auto& s = *static_cast<TOutlineSink*>(user);
    // A new contour closes the previous one with a kPathEnd point at that contour's start.
    if (s.open) s.out->push_back({float(s.start.x), float(-s.start.y), kPathEnd});
    Push(s, to, kPathMove);
    s.start = *to;
    s.open = true;
    return 0;
}
int LineTo(const FT_Vector* to, void* user) {
    Push(*static_cast<TOutlineSink*>(user), to, kPathLine);
    return 0;
}
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto& s = *static_cast<TOutlineSink*>(user);
    // Control points come first with the curve's command, and the end point follows as a
    // kPathLine.
    Push(s, c, kPathQuad);
    Push(s, to, kPathLine);
    return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto& s = *static_cast<TOutlineSink*>(user);
    Push(s, c1, kPathCubic);
    Push(s, c2, kPathCubic);
    Push(s, to, kPathLine);
    return 0;
}

// The glyph's outline and metrics in the face's units; nullopt when FreeType cannot load it.
std::optional<TGlyph> LoadGlyph(FT_Face face, uint16_t index, bool bold, bool italic) {
    // NO_SCALE keeps the outline in font units; no hinting and no bitmaps keep it a pure outline.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return std::nullopt;
    FT_GlyphSlot slot = face->glyph;
    TGlyph g;
    g.index = index;
    g.design_size = float(face->units_per_EM);
    const long advance = slot->metrics.horiAdvance;
    // A glyph that is not an outline comes back with only its index and design size set.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return g;
    FT_Outline& outline = slot->outline;
    // The embolden strength is one 24th of an em; for example, 2048 units per em give 85 units.
    if (bold) FT_Outline_Embolden(&outline, face->units_per_EM / 24);
    if (italic) {
        // The matrix is FreeType 16.16 fixed point, so x gains 0x3000/0x10000 = 0.1875 of y,
        // leaning the tops to the right.
        FT_Matrix shear{0x10000, 0x3000, 0, 0x10000};
        FT_Outline_Transform(&outline, &shear);
    }
    FT_BBox box{};
    // The box is taken after faking, so the metrics include the faked width and lean.
    FT_Outline_Get_CBox(&outline, &box);
    if (outline.n_points > 0) {
        g.before = int32_t(box.xMin);
        g.width = int32_t(box.xMax - box.xMin);
        // For example, advance 1200 with a box from 100 to 1000 gives before 100, width 900 and
        // after 200.
        g.after = int32_t(advance - box.xMax);
        g.ascent = int32_t(box.yMax);
        g.descent = int32_t(-box.yMin);
    } else {
        // A glyph without points, such as a space, keeps its whole advance in after.
        g.after = int32_t(advance);
    }
    TOutlineSink sink{&g.path};
    FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    if (FT_Outline_Decompose(&outline, &funcs, &sink) != 0) g.path.clear();
    // Decomposition leaves the last contour open, so it is closed here.
    if (sink.open) g.path.push_back({float(sink.start.x), float(-sink.start.y), kPathEnd});
    g.path = CleanOutline(g.path);
    return g;
}

bool IsFaceUsable(FT_Face face) {
    // units_per_EM must be positive, because both the metrics scale and rk divide by it.
    return face && FT_IS_SCALABLE(face) && face->units_per_EM > 0;
}

}  // namespace

TMachineFontChoice ChooseMachineFont(const std::string& family, uint8_t style) {
    auto lock = TFontLibrary::Get().Lock();
    return ChooseLocked(family, style);
}

TVectorText BuildMachineVectorText(const std::string& family, uint8_t style, const std::vector<std::string>& lines,
                                   TFontCache& fonts) {
    TVectorText text;
    text.lines.resize(lines.size());
    TFontLibrary& library = TFontLibrary::Get();
    auto lock = library.Lock();
    const TMachineFontChoice choice = ChooseLocked(family, style);
    // The primary face's key carries the faked styles, which only this face gets.
    TFaceRef primary{library.Face(choice.file, choice.index), LocalKey(choice.file, choice.index, choice.bold, choice.italic)};
    if (!IsFaceUsable(primary.face)) {
        primary.face = library.DefaultSans();
        // The default face has a fixed key, because no file is known for it.
        primary.key = "file default sans:";
    }
    if (!IsFaceUsable(primary.face)) {
        // No font at all: empty lines of a plausible height.
        text.ascent = kMachineEm * 8 / 10;
        text.descent = kMachineEm * 2 / 10;
        return text;
    }
    FT_Face face = primary.face;
    // k turns font units into kMachineEm units; for example, 1000 units per em give k = 2.048.
    const double k = double(kMachineEm) / face->units_per_EM;
    text.ascent = int32_t(std::lround(face->ascender * k));
    text.descent = int32_t(std::lround(-face->descender * k));
    if (face->underline_thickness > 0) {
        text.underline_thickness = float(face->underline_thickness * k);
        // FreeType gives the centre of the bar.
        text.underline_position = float((face->underline_position + face->underline_thickness / 2.0) * k);
    } else {
        // This applies when the face gives no underline data.
        text.underline_position = -text.descent / 2.0f;
        text.underline_thickness = text.descent / 4.0f;
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks an OS/2 table that is not there with version 0xFFFF.
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        text.strikeout_position = float(os2->yStrikeoutPosition * k);
        text.strikeout_thickness = float(os2->yStrikeoutSize * k);
    } else {
        // For example, ascent 1638 and descent 409 give 614.5.
        text.strikeout_position = (text.ascent - text.descent) / 2.0f;
        text.strikeout_thickness = text.descent / 4.0f;
    }

    // Fallback faces by character, for the characters the primary face lacks.
    std::map<char32_t, TFaceRef> fallback;
    auto face_for = [&](char32_t cp) -> const TFaceRef& {
        // Control characters, and characters the primary face maps (index not 0), stay with the
        // primary face.
        if (cp < 0x20 || FT_Get_Char_Index(face, cp) != 0) return primary;
        auto it = fallback.find(cp);
        if (it != fallback.end()) return it->second;
        TFaceRef ref = primary;
        // The fallback search keeps the requested weight and slant, but its key fakes nothing. If
        // no usable face holds the character, the primary face stays in use.
        const TFcMatch m = FcMatch(family.empty() ? "sans" : family, style & kTextBold, style & kTextItalic, cp);
        FT_Face f = library.Face(m.file, m.index);
        if (IsFaceUsable(f) && FT_Get_Char_Index(f, cp) != 0) ref = {f, LocalKey(m.file, m.index, false, false)};
        // Misses are cached too, so fontconfig is asked at most once per character per call.
        return fallback.emplace(cp, ref).first->second;
    };

    hb_buffer_t* buffer = hb_buffer_create();
    for (size_t li = 0; li < lines.size(); ++li) {
        std::vector<char32_t> cps;
        const std::string& line = lines[li];
        for (size_t pos = 0; pos < line.size();) {
            const char32_t cp = DecodeUtf8(line, pos);
            // Control characters are dropped here, so face_for's rule for them never applies
            // during layout.
            if (cp >= 0x20) cps.push_back(cp);
        }
        double pen = 0;
        size_t run = 0;
        while (run < cps.size()) {
            const TFaceRef& ref = face_for(cps[run]);
            size_t end = run + 1;
            while (end < cps.size() && face_for(cps[end]).face == ref.face) ++end;
            hb_buffer_clear_contents(buffer);
            // The whole line goes in as context, with only run..end as the item, so that shaping
            // sees the neighbouring characters.
            hb_buffer_add_codepoints(buffer, reinterpret_cast<const hb_codepoint_t*>(cps.data()), int(cps.size()),
                                     unsigned(run), int(end - run));
            // Direction, script and language are guessed from the buffer's contents.
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(ShapingFont(ref.face), buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
            const double rk = double(kMachineEm) / ref.face->units_per_EM;
            // Only glyphs from the primary face get faked styles, matching the keys made above.
            const bool fake_bold = ref.face == face && choice.bold, fake_italic = ref.face == face && choice.italic;
            std::vector<TGlyph> added;
            for (unsigned i = 0; i < count; ++i) {
                TVectorGlyph g;
                g.index = uint16_t(info[i].codepoint);
                // The x offset is applied; y offsets are not used.
                g.x = int32_t(std::lround(pen + pos[i].x_offset * rk));
                g.size = float(kMachineEm);
                g.font_key = ref.key;
                pen += pos[i].x_advance * rk;
                // Only glyphs missing from the cache are loaded. A glyph that fails to load is
                // still placed in the line.
                if (!fonts.Find(g.font_key, g.index)) {
                    if (auto glyph = LoadGlyph(ref.face, g.index, fake_bold, fake_italic)) added.push_back(std::move(*glyph));
                }
                text.lines[li].push_back(std::move(g));
            }
            // New glyphs go into the cache in one batch per run, under the run's face key.
            if (!added.empty()) fonts.AddGlyphs(ref.key, std::move(added));
            run = end;
        }
    }
    hb_buffer_destroy(buffer);
    return text;
}

}  // namespace kv
