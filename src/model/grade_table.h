#pragma once
// Colour look-up tables in plain memory, as the colour filters fill them and the drawer
// uploads them. Texels are ARGB words (blue in the lowest byte: B, G, R, A in memory).
//
// A volume table is 32 x 32 x 32 entries stored as 32 columns by 1024 rows: column k,
// row 32 * i + j holds the entry for red v(k), green v(j), blue v(i). A strip is one row of
// 256 entries per channel: entry n maps the value n of each channel separately.

#include <cstdint>
#include <vector>

namespace kv {

inline constexpr int kVolumeTableSide = 32;
inline constexpr int kStripEntries = 256;

// Table entry n (0 ... 31) as a channel value (0 ... 255): 8n + n / 4.
constexpr int VolumeTableValue(int n) {
    return 8 * n + (n >> 2);
}

// The form of a table, as the draw record names it (TColorGradeMode).
enum class TGradeForm : int { Volume = 1, Strip = 2 };

struct TGradeTable {
    TGradeForm form = TGradeForm::Strip;
    int width = 0, rows = 0;
    std::vector<uint32_t> texels;  // width * rows

    bool IsVolume() const { return form == TGradeForm::Volume; }
    bool Empty() const { return texels.empty(); }
};

// The identity table of a form: a volume holds (v(k), v(j), v(i)), a strip (n, n, n);
// alpha 255.
TGradeTable IdentityGradeTable(TGradeForm form);
// The video volume table: entry (k, j, i) is the colour of V = v(k), U = v(j), Y = v(i)
// (video range), which the drawer uses to turn a frame's planes into colour.
TGradeTable VideoGradeTable();

}  // namespace kv
