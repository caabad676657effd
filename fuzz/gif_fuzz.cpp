// The GIF reader on arbitrary bytes, as still picture and as frame atlas.
#include <cstddef>
#include <cstdint>

#include "image/gif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kv::TImageLimits limits{2048, int64_t(1) << 21};
    std::span<const uint8_t> bytes(data, size);
    try {
        if (auto still = kv::ReadGifFirstFrame(bytes, limits)) still->GetMipLevel(1);
    } catch (const kv::Exception&) {
    }
    try {
        if (auto atlas = kv::ReadGifAtlas(bytes, limits)) atlas->GetMipLevel(0, &kv::PfA8r8g8b8());
    } catch (const kv::Exception&) {
    }
    return 0;
}
