/*
 * Gives each surface format its size in bytes per pixel and a printable name; the 32-bit names
 * list the channels of the packed value, so BGRA32 in memory is named A8R8G8B8.
 */
#include "render/types.h"

#include <algorithm>

namespace kv {

int BytesPerPixel(TSurfaceFormat format) {
    switch (format) {
        case TSurfaceFormat::R5G6B5:
            return 2;
        case TSurfaceFormat::L8:
            return 1;
        // The three 32-bit layouts land here, at 4 bytes each.
        default:
            return 4;
    }
}

const char* SurfaceFormatName(TSurfaceFormat format) {
    switch (format) {
        case TSurfaceFormat::BGRA32:
            return "A8R8G8B8";
        case TSurfaceFormat::BGRX32:
            return "X8R8G8B8";
        case TSurfaceFormat::R5G6B5:
            return "R5G6B5";
        case TSurfaceFormat::L8:
            return "L8";
        case TSurfaceFormat::RGBA32:
            return "A8B8G8R8";
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return "";
}

}  // namespace kv
