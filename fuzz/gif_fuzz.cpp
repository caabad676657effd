// The GIF reader on arbitrary bytes, as still picture (whole and read reduced, one row of
// the screen at a time) and as frame atlas.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/gif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kv::TImageLimits limits{2048, int64_t(1) << 21};
    std::span<const uint8_t> bytes(data, size);
    try {
        if (auto still = kv::ReadGifFirstFrame(bytes, limits)) still->GetMipLevel(1);
    } catch (const kv::Exception&) {
    }
    try {
        const int level = 1 + int(size % 3);
        kv::TGifLevel read;
        kv::TRef<kv::TDirectBitmap> reduced = kv::ReadGifFirstFrameLevel(bytes, level, limits, int64_t(1) << 20, &read);
        if (reduced && (reduced->Width() != kv::MipLevelSize(read.width, read.level) ||
                        reduced->Height() != kv::MipLevelSize(read.height, read.level)))
            std::abort();
    } catch (const kv::Exception&) {
    }
    try {
        if (auto atlas = kv::ReadGifAtlas(bytes, limits)) atlas->GetMipLevel(0, &kv::PfA8r8g8b8());
    } catch (const kv::Exception&) {
    }
    return 0;
}
