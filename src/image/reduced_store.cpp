/*
 * Serves the mip levels of a picture whose decoder opened it at a reduced level. The bitmap the
 * decoder made is handed out once, for the opened level. Coarser levels go to the base store.
 * Finer levels, and the opened one once it has been taken, are read again from the kept bytes
 * through the reader, counting each read.
 */
#include "image/reduced_store.h"

namespace kv {

TReducedBitmapStore::TReducedBitmapStore(int width, int height, int level, TRef<TBitmap> decoded,
                                         TImageBytes bytes, TLevelReader reader, const TImageLimits& limits)
    : TBitmapStore(width, height),
      bytes_(std::move(bytes)),
      reader_(reader),
      limits_(limits),
      opened_level_(level),
      decoded_(std::move(decoded)) {}

TBitmapStore::TProduced TReducedBitmapStore::ProduceLevel(int level, const TCommonPixelFormat* format) {
    // The move empties decoded_, so a later request for this level reads the file again.
    if (level == opened_level_ && decoded_) return {std::move(decoded_), level, true};
    if (level > opened_level_) return TBitmapStore::ProduceLevel(level, format);
    if (!Reproducible())
        throw EImageTooLarge("Picture too large to keep: level " + std::to_string(level) + " of " +
                             std::to_string(Width()) + " x " + std::to_string(Height()) + " is not kept");
    TRef<TBitmap> bitmap = reader_(bytes_, level, limits_, Progress());
    if (!bitmap) throw EInvalidImage("The picture cannot be read again");
    ++decodes_;
    return {std::move(bitmap), level, true};
}

void TReducedBitmapStore::KeptBitmaps(std::vector<const TBitmap*>& out) {
    if (decoded_) out.push_back(decoded_.get());
}

void TReducedBitmapStore::DropKept() {
    // Without the file the opened level could not be rebuilt, so it is kept.
    if (Reproducible()) decoded_.reset();
}

void TReducedBitmapStore::Dispose() {
    bytes_.reset();
    decoded_.reset();
    TBitmapStore::Dispose();
}

}  // namespace kv
