// The BMP reader on arbitrary bytes: it must take the file or refuse it cleanly, a taken
// picture must give its levels in every format, and a level read reduced (rows averaged as
// they are read) must come out at the size of that level.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/bmp_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Smaller limits than a show's keep each run quick; the checks are the same.
    const kv::TImageLimits limits{2048, int64_t(1) << 21};
    const std::span<const uint8_t> bytes(data, size);
    try {
        kv::TRef<kv::TDirectBitmap> b = kv::ReadBmp(bytes, limits);
        if (!b) return 0;
        auto store = kv::MakeRef<kv::TSysBitmapStore>(kv::TRef<kv::TBitmap>(b));
        store->GetMipLevel(1, &kv::PfA8b8g8r8());
        store->GetMipLevel(0, &kv::PfB5G6R5());
    } catch (const kv::Exception&) {
    }
    try {
        const int level = 1 + int(size % 3);
        kv::TBmpLevel read;
        kv::TRef<kv::TDirectBitmap> reduced = kv::ReadBmpLevel(bytes, level, limits, int64_t(1) << 20, &read);
        if (reduced && (reduced->Width() != kv::MipLevelSize(read.width, level) ||
                        reduced->Height() != kv::MipLevelSize(read.height, level)))
            std::abort();
    } catch (const kv::Exception&) {
    }
    return 0;
}
