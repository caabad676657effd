// The compressed picture format on arbitrary bytes: header, inflating, the BMP inside and
// the green fallback.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/vxgfx_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kv::TImageLimits limits{2048, int64_t(1) << 21};
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    try {
        if (auto store = kv::TGfxBitmapStore::Open(bytes, limits)) store->GetMipLevel(2);
    } catch (const kv::Exception&) {
    }
    return 0;
}
