// The BMP reader on arbitrary bytes: it must take the file or refuse it cleanly, and a
// taken picture must give its levels in every format.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/bmp_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Smaller limits than a show's keep each run quick; the checks are the same.
    const kv::TImageLimits limits{2048, int64_t(1) << 21};
    try {
        kv::TRef<kv::TDirectBitmap> b = kv::ReadBmp(std::span<const uint8_t>(data, size), limits);
        if (!b) return 0;
        auto store = kv::MakeRef<kv::TSysBitmapStore>(kv::TRef<kv::TBitmap>(b));
        store->GetMipLevel(1, &kv::PfA8b8g8r8());
        store->GetMipLevel(0, &kv::PfB5G6R5());
    } catch (const kv::Exception&) {
    }
    return 0;
}
