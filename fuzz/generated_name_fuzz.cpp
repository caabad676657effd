// Generated picture names on arbitrary text: every name gives a picture (a file name gives
// none), never one over the size limits, whatever sizes the name claims: shadows of the
// pictures it opens and buttons of a theme included.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/button_theme.h"
#include "model/generated_images.h"
#include "image/bitmap.h"
#include "image/pixel_format.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string name(reinterpret_cast<const char*>(data), size);
    kv::TGeneratedContext context;
    context.open_picture = [](const std::string&) -> kv::TRef<kv::TBitmapStore> {
        auto bitmap = kv::MakeRef<kv::TDirectBitmap>(7, 5, kv::PfA8R8G8B8());
        return kv::MakeRef<kv::TSysBitmapStore>(bitmap);
    };
    context.slide_size = [] { return kv::TSizeD{64, 36}; };
    // Every theme name finds the player's own theme.
    context.button_theme = [](const std::string&) { return kv::TButtonProducer::BuiltinAqua(); };
    kv::TRef<kv::TBitmapStore> store = kv::MakeGeneratedPicture(name, context);
    if (kv::GeneratedKindOf(name) == kv::TGeneratedKind::kNone) {
        Check(!store);
        return 0;
    }
    Check(bool(store));
    Check(kv::GeneratedSizeAllowed(store->Width(), store->Height()));
    return 0;
}
