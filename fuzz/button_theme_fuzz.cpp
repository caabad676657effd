// Button theme descriptions on arbitrary text: reading never fails, and every picture
// composed from them stays within the limits of generated pictures, whatever cells,
// sizes and widths they claim.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/bitmap.h"
#include "image/pixel_format.h"
#include "model/button_theme.h"
#include "model/generated_images.h"

namespace {

// Reads the bytes after the first as a button theme and composes its picture for states 0, 1 and
// 2, checking each at least 1 by 1 and no side above kMaxImageSide; the first byte sets the width
// and, less 128, a signed value beside it, and the file names a, b and c find three small pictures
// of different sizes. Check aborts, so any failed size check ends the run as a crash.
void Check(bool ok) {
    if (!ok) std::abort();
}

kv::TRef<kv::TBitmapStore> Skin(int w, int h) {
    auto bitmap = kv::MakeRef<kv::TDirectBitmap>(w, h, kv::PfA8R8G8B8());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->SetPixel(x, y, kv::TBgra8{uint8_t(x * 9), uint8_t(y * 7), 200, 255});
    return kv::MakeRef<kv::TSysBitmapStore>(kv::TRef<kv::TBitmap>(bitmap));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    // Static, so made once and shared by every run; any other file name gets no picture.
    static const kv::TRef<kv::TBitmapStore> a = Skin(8, 8), b = Skin(7, 8), c = Skin(16, 4);
    // Runs from 1 to 766: byte 255 gives 1 + 765.
    const int width = 1 + data[0] * 3;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    kv::TButtonProducer producer(kv::ReadButtonTheme(text, "fuzz"), [](const std::string& file) -> kv::TRef<kv::TBitmapStore> {
        if (file == "a") return a;
        if (file == "b") return b;
        if (file == "c") return c;
        return nullptr;
    });
    for (int state = 0; state < 3; ++state) {
        kv::TRef<kv::TDirectBitmap> picture = producer.Make({"fuzz", state, width, data[0] - 128, 30, -20});
        if (!picture) continue;
        Check(picture->Width() >= 1 && picture->Height() >= 1);
        Check(picture->Width() <= kv::kMaxImageSide && picture->Height() <= kv::kMaxImageSide);
    }
    return 0;
}
