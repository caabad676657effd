/*
 * Fills the fixed colour tables in the layout the header describes: an identity table of either
 * form, and a volume table turning video Y, U, V into colour. The loops write texels in order with
 * k innermost, so k runs along each row of 32 columns and i, j pick the row 32 * i + j.
 */
#include "model/grade_table.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Packs a colour with opaque alpha, clamping each channel to 0 ... 255 first so the overshoot of
// the conversion below cannot spill into the next byte.
uint32_t Argb(int r, int g, int b) {
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

}  // namespace

TGradeTable VideoGradeTable() {
    const int n = kVolumeTableSide;
    TGradeTable t;
    t.form = TGradeForm::Volume;
    t.width = n;
    t.rows = n * n;
    t.texels.resize(size_t(n) * n * n);
    uint32_t* p = t.texels.data();
    auto round = [](double x) { return int(std::lround(x)); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const int v = VolumeTableValue(k), u = VolumeTableValue(j), y = VolumeTableValue(i);
                // The factor is 255 / 219, scaling luma so that Y = 16 gives l = 0.
                const double l = 1.1643835616438356 * (y - 16);
                *p++ = Argb(round(l + 1.596 * (v - 128)), round(l - 0.813 * (v - 128) - 0.391 * (u - 128)),
                            round(l + 2.018 * (u - 128)));
            }
    return t;
}

TGradeTable IdentityGradeTable(TGradeForm form) {
    TGradeTable t;
    t.form = form;
    if (form == TGradeForm::Volume) {
        const int n = kVolumeTableSide;
        t.width = n;
        t.rows = n * n;
        t.texels.resize(size_t(n) * n * n);
        uint32_t* p = t.texels.data();
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k)
                    *p++ = 0xFF000000u | uint32_t(VolumeTableValue(k)) << 16 | uint32_t(VolumeTableValue(j)) << 8 |
                           uint32_t(VolumeTableValue(i));
        return t;
    }
    t.width = kStripEntries;
    t.rows = 1;
    t.texels.resize(kStripEntries);
    // Entry 128, for example, is 0xFF808080.
    for (uint32_t v = 0; v < kStripEntries; ++v) t.texels[v] = 0xFF000000u | v << 16 | v << 8 | v;
    return t;
}

}  // namespace kv
