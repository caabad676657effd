// make_photo: writes a JPEG that decodes like a photograph (smooth light, edges and fine
// grain), for the player benchmarks, which make their large pictures when they run.
//   make_photo WIDTH HEIGHT VARIANT OUT.jpg
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

// Writes a WIDTH × HEIGHT RGB JPEG at quality 90 through libjpeg, building and compressing one row
// at a time so only one row buffer is held. Bad arguments exit with 2 (atoi gives 0 for text that
// is not a number, which the size check rejects), and a file that cannot be opened or closed exits
// with 1. Each pixel is sky with a sun glow above a wavy hill line and striped ground below it,
// plus grain from an xorshift generator seeded by VARIANT, so one variant always gives the same
// picture.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_photo WIDTH HEIGHT VARIANT OUT.jpg\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int variant = std::atoi(argv[3]);
    if (width <= 0 || height <= 0 || width > 20000 || height > 20000) {
        std::fprintf(stderr, "make_photo: size out of range\n");
        return 2;
    }
    FILE* out = std::fopen(argv[4], "wb");
    if (!out) {
        std::perror(argv[4]);
        return 1;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the size and colour space must be set before it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    std::vector<uint8_t> row(size_t(width) * 3);
    // The variant moves both the grain sequence and the phase of the hills, stripes and green
    // wave.
    uint32_t seed = 2463534242u + uint32_t(variant) * 7919u;
    const double phase = variant * 1.3;
    for (int y = 0; y < height; ++y) {
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            // seed & 31 is 0 to 31, so the grain runs from -15.5 to +15.5 around each channel.
            const double grain = double(seed & 31) - 15.5;
            // A sky, hills and a sun of sorts: broad gradients with a few sharp edges.
            const double hill = 0.55 + 0.12 * std::sin(u * 9.0 + phase) + 0.05 * std::sin(u * 31.0);
            // The glow is 1 at u = 0.7, v = 0.25 and exp(-0.04 × 60) ≈ 0.09 at a distance of 0.2
            // from there.
            const double sun = std::exp(-((u - 0.7) * (u - 0.7) + (v - 0.25) * (v - 0.25)) * 60.0);
            double r, g, b;
            if (v < hill) {
                r = 90 + 120 * v + 150 * sun;
                g = 130 + 80 * v + 120 * sun;
                b = 200 - 40 * v + 40 * sun;
            } else {
                const double stripes = 20 * std::sin(u * 400.0 + v * 90.0 + phase);
                r = 60 + 50 * u + stripes;
                g = 110 + 40 * std::sin(v * 20.0 + phase) + stripes;
                b = 50 + 30 * v;
            }
            uint8_t* p = &row[size_t(x) * 3];
            p[0] = uint8_t(std::clamp(r + grain, 0.0, 255.0));
            p[1] = uint8_t(std::clamp(g + grain, 0.0, 255.0));
            p[2] = uint8_t(std::clamp(b + grain, 0.0, 255.0));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0 ? 0 : 1;
}
