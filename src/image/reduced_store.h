#pragma once
// The store of a picture its decoder opened at a reduced level (a very large PNG, GIF or
// BMP whose rows were averaged as they were read, see row_reducer.h).
//
// Its size is the picture's; the level it was opened at is kept from the opening, coarser
// levels are halved from it. When the store keeps the file, finer levels (and the opened
// one, after the image cache dropped it) are read from the file again at that level;
// without the file a finer level raises EImageTooLarge.

#include "image/image_loader.h"

namespace kv {

class TReducedBitmapStore : public TBitmapStore {
public:
    // Reads the picture at a mip level (each pixel the average of its 2^level square).
    using TLevelReader = TRef<TBitmap> (*)(const TImageBytes& bytes, int level, const TImageLimits& limits,
                                           const TProgressCallback& progress);

    // `decoded`: level `level` of a width x height picture. `bytes` and `reader` may be
    // null: the store then offers the opened level and the coarser ones only.
    TReducedBitmapStore(int width, int height, int level, TRef<TBitmap> decoded, TImageBytes bytes,
                        TLevelReader reader, const TImageLimits& limits);

    int OpenedLevel() const override { return opened_level_; }
    bool Reproducible() const override { return bytes_ && reader_; }
    // How many times a level was read from the file after the opening.
    int DecodeCount() const { return decodes_; }

protected:
    TProduced ProduceLevel(int level, const TCommonPixelFormat* format) override;
    void Dispose() override;
    void KeptBitmaps(std::vector<const TBitmap*>& out) override;
    void DropKept() override;

private:
    TImageBytes bytes_;
    TLevelReader reader_;
    TImageLimits limits_;
    int opened_level_;
    TRef<TBitmap> decoded_;  // the opened level until the store takes it
    int decodes_ = 0;
};

}  // namespace kv
