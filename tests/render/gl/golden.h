#pragma once
// Golden-image comparison for drawing tests. A picture read back from the device is
// compared with a reference PNG under tests/render/ref/ within a tolerance: no channel may
// differ by more than max_channel, and at most max_share of the pixels may differ by more
// than kSlack (rasterisers round edges and filtering a little differently).
//
// References are written, never silently: run the tests with KV_UPDATE_GOLDEN=1 and the
// pictures are saved as the new references (the test then passes); look at them before
// committing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "image/png_codec.h"
#include "render/pixel_buffer.h"

#ifndef KV_RENDER_REF_DIR
#error "KV_RENDER_REF_DIR must name the folder of the reference pictures"
#endif

namespace kvtest {

struct TGoldenTolerance {
    int max_channel = 16;     // largest difference of any channel of any pixel
    double max_share = 0.01;  // share of pixels that may differ by more than kSlack
};

inline constexpr int kSlack = 2;

inline std::string GoldenPath(const std::string& name) {
    return std::string(KV_RENDER_REF_DIR) + "/" + name + ".png";
}

inline kv::TRef<kv::TDirectBitmap> ToBitmap(const kv::TPixelBuffer& px) {
    auto bitmap = kv::MakeRef<kv::TDirectBitmap>(px.width, px.height, kv::PfA8R8G8B8());
    for (int32_t y = 0; y < px.height; ++y)
        for (int32_t x = 0; x < px.width; ++x) {
            uint32_t argb = px.Argb(x, y);
            std::memcpy(bitmap->Row(y) + size_t(x) * 4, &argb, 4);  // little-endian: B, G, R, A
        }
    return bitmap;
}

// Compares the picture with the reference of that name (or writes it with KV_UPDATE_GOLDEN=1).
inline ::testing::AssertionResult MatchesGolden(const kv::TPixelBuffer& px, const std::string& name,
                                                TGoldenTolerance tol = {}) {
    const std::string path = GoldenPath(name);
    const char* update = std::getenv("KV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        kv::SavePng(*ToBitmap(px), path);
        return ::testing::AssertionSuccess() << "reference written: " << path;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure() << "no reference " << path << " (KV_UPDATE_GOLDEN=1 writes it)";
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kv::TRef<kv::TDirectBitmap> ref = kv::ReadPng(bytes);
    if (!ref) return ::testing::AssertionFailure() << path << " is not a PNG";
    if (ref->Width() != px.width || ref->Height() != px.height)
        return ::testing::AssertionFailure() << "size " << px.width << "x" << px.height << ", reference "
                                             << ref->Width() << "x" << ref->Height();
    int worst = 0, worst_x = 0, worst_y = 0;
    int64_t off = 0;
    for (int32_t y = 0; y < px.height; ++y)
        for (int32_t x = 0; x < px.width; ++x) {
            kv::TBgra8 r = ref->PixelAt(x, y);
            uint32_t a = px.Argb(x, y);
            uint32_t b = uint32_t(r.a) << 24 | uint32_t(r.r) << 16 | uint32_t(r.g) << 8 | r.b;
            int d = 0;
            for (int s = 0; s < 32; s += 8)
                d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
            if (d > worst) worst = d, worst_x = x, worst_y = y;
            off += d > kSlack;
        }
    const double share = double(off) / (double(px.width) * px.height);
    if (worst > tol.max_channel || share > tol.max_share)
        return ::testing::AssertionFailure()
               << name << ": largest channel difference " << worst << " at " << worst_x << "," << worst_y
               << " (allowed " << tol.max_channel << "), " << share * 100
               << "% of pixels differ by more than " << kSlack << " (allowed " << tol.max_share * 100 << "%)";
    return ::testing::AssertionSuccess();
}

}  // namespace kvtest
