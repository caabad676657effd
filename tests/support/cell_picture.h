#pragma once
// A large test picture made of 64 x 64 cells of one colour each, written as PNG row by row
// so that a test never holds it whole; and the resident memory of the test process, to
// measure what opening such pictures costs.

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kvtest {

// Colour (0xFFRRGGBB) of the 64 x 64 cell a pixel lies in: every level up to 6 shows it
// unchanged.
inline uint32_t CellColour(int x, int y) {
    const uint32_t cx = uint32_t(x) >> 6, cy = uint32_t(y) >> 6;
    return 0xFF000000 | ((cx * 7 + cy * 13) & 255) << 16 | ((cx * 3) & 255) << 8 | ((cy * 5) & 255);
}

// An RGB PNG of width x height cells, compressed quickly.
inline std::vector<uint8_t> CellPng(int width, int height) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        // Rows change only from one band of cells to the next.
        if (y % 64 == 0)
            for (int x = 0; x < width; ++x) {
                const uint32_t c = CellColour(x, y);
                row[size_t(x) * 3] = uint8_t(c >> 16);
                row[size_t(x) * 3 + 1] = uint8_t(c >> 8);
                row[size_t(x) * 3 + 2] = uint8_t(c);
            }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The peak of the resident memory since the last ResetPeakResident (since the start when
// the system does not let it be reset), in bytes; 0 when unknown.
inline int64_t PeakResidentBytes() {
    int64_t kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
        std::fclose(f);
    }
    return kib * 1024;
}

// Starts a new peak of the resident memory; false when the system does not allow it.
inline bool ResetPeakResident() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// Resident memory of the process now, in bytes.
inline int64_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return int64_t(resident) * sysconf(_SC_PAGE_SIZE);
}

}  // namespace kvtest
