/*
 * Converts single colours through a profile's colour table, or the display profile's, and gives
 * them back unchanged when there is none.
 */
#include "color/convert_color.h"

#include "color/color_table.h"

namespace kv {

uint32_t ConvertColor(TColorProfile* profile, uint32_t color) {
    // held keeps the display profile referenced while its table is read.
    TRef<TColorProfile> held;
    if (!profile) {
        held = DisplayProfileSet();
        profile = held.get();
    }
    if (!profile) return color;
    const TDirectBitmap* table = profile->ColorTable();
    if (!table) return color;
    return InterpolateColorTable(*table, color);
}

uint32_t ManagedColor(uint32_t color) {
    if (ColorManagementOff()) return color;
    return ConvertColor(nullptr, color);
}

}  // namespace kv
