#pragma once
// JPEG files written straight through libjpeg for tests: CMYK and embedded colour
// profiles are beyond EncodeJpeg.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

namespace kvtest {

// pixels: h rows of w x components samples; icc: a profile to embed (none when empty).
inline std::vector<uint8_t> WriteJpeg(int w, int h, int components, J_COLOR_SPACE space,
                                      const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& icc = {}) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    if (!icc.empty()) jpeg_write_icc_profile(&c, icc.data(), unsigned(icc.size()));
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(c.next_scanline) * size_t(w * components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> b(out, out + size);
    std::free(out);
    return b;
}

}  // namespace kvtest
