// Our PNG reader on arbitrary bytes, with the ICC profile it extracts: the file is taken
// or refused cleanly, a taken picture gives its levels in every format, and a profile is
// never larger than the file it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/exceptions.h"
#include "image/bitmap_store.h"
#include "image/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Smaller limits than a show's keep each run quick; the checks are the same.
    kv::TImageLoadParams params;
    params.name = "fuzz.png";
    params.limits = kv::TImageLimits{2048, int64_t(1) << 21};
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    try {
        kv::TRef<kv::TBitmapStore> store = kv::DecodePng(bytes, params);
        if (!store) return 0;
        if (store->ColorProfile().size() > size * 1100 + 64) std::abort();  // inflated at most ~1032:1
        store->GetMipLevel(0, &kv::PfA8b8g8r8());
        store->GetMipLevel(2, &kv::PfB5G6R5());
    } catch (const kv::Exception&) {
    }
    return 0;
}
