#include "viewer/dialog_text.h"

#include <algorithm>
#include <mutex>

#include "image/placeholder.h"
#include "platform/dialog.h"

namespace kv {

void InstallDialogText() {
    static std::once_flag once;
    std::call_once(once, [] {
        SetDialogTextPainter([](const std::string& text, int pixel_size) {
            TDialogTextMask mask;
            // White on black: any channel is the coverage.
            TRef<TDirectBitmap> lines =
                RenderTextLines({text}, std::clamp(pixel_size, 1, 256), TBgra8{255, 255, 255, 255},
                                TBgra8{0, 0, 0, 255});
            if (!lines) return mask;
            mask.width = lines->Width();
            mask.height = lines->Height();
            mask.baseline = mask.height;
            mask.coverage.resize(size_t(mask.width) * size_t(mask.height));
            for (int y = 0; y < mask.height; ++y) {
                const uint8_t* row = lines->Row(y);
                for (int x = 0; x < mask.width; ++x) mask.coverage[size_t(y) * size_t(mask.width) + size_t(x)] = row[x * 4 + 1];
            }
            return mask;
        });
    });
}

}  // namespace kv
