#pragma once
// TImage: a counted reference to one bitmap store plus the picture's name. Slides,
// buttons and textures hold pictures through it; several images may share one store.

#include <string>

#include "image/bitmap_store.h"

namespace kv {

class TImage : public TRefObject {
public:
    TImage(TRef<TBitmapStore> store, std::string name) : store_(std::move(store)), name_(std::move(name)) {}

    TBitmapStore* Store() const { return store_.get(); }
    const std::string& Name() const { return name_; }
    int Width() const { return store_ ? store_->Width() : 0; }
    int Height() const { return store_ ? store_->Height() : 0; }
    TRef<TBitmap> GetMipLevel(int level, const TCommonPixelFormat* format = nullptr) const {
        return store_->GetMipLevel(level, format);
    }

protected:
    void Dispose() override {
        store_.reset();
        TRefObject::Dispose();
    }

private:
    TRef<TBitmapStore> store_;
    std::string name_;
};

}  // namespace kv
