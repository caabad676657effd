// Our JPEG reader on arbitrary bytes, with the ICC profile it extracts: the header is read
// or refused cleanly, each reduced decode (1/1 to 1/8) and the levels above them either
// succeed or raise the reader's own error, and a profile is never larger than the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/exceptions.h"
#include "image/bitmap_store.h"
#include "image/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::TImageLoadParams params;
    params.name = "fuzz.jpg";
    params.limits = kv::TImageLimits{2048, int64_t(1) << 21};
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    try {
        kv::TRef<kv::TBitmapStore> store = kv::DecodeJpeg(bytes, params);
        if (!store) return 0;
        if (store->ColorProfile().size() > size) std::abort();
        for (int level : {3, 1, 0, 4}) {
            try {
                store->GetMipLevel(level, level % 2 ? &kv::PfB8G8R8() : &kv::PfA8b8g8r8());
            } catch (const kv::Exception&) {
            }
        }
    } catch (const kv::Exception&) {
    }
    return 0;
}
