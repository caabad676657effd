#include "render/video_texture.h"

#include <cstring>

namespace kv {

TVideoTexture::TVideoTexture(T3DScreen* screen, uint8_t kind, int32_t width, int32_t height)
    : TCustomTexture(screen, kind) {
    SetSize(width, height);
}

TPixelBuffer* TVideoTexture::Lock() {
    if (view_) return nullptr;
    T3DTexture* t = GetDeviceTexture();
    T3DSurface* level = t ? t->GetSurface(0) : nullptr;
    if (!level) return nullptr;
    // One texel more than the content where the texture has room: Unlock repeats the last
    // column and row there, so that linear filtering at the content's edge (chroma planes
    // stretched over the frame) does not pick up the padding.
    TRect area{0, 0, std::min(Width() + 1, level->Width()), std::min(Height() + 1, level->Height())};
    view_ = level->Lock(&area, false, true);
    if (!view_) return nullptr;
    locked_ = TRef<T3DSurface>::Share(level);
    locked_width_ = view_->width;
    locked_height_ = view_->height;
    view_->width = Width();
    view_->height = Height();
    return view_;
}

bool TVideoTexture::Unlock() {
    if (!view_) return false;
    TRef<T3DSurface> level = std::move(locked_);
    TPixelBuffer* view = view_;
    view_ = nullptr;
    const int32_t w = view->width, h = view->height;
    view->width = locked_width_;
    view->height = locked_height_;
    const int bpp = BytesPerPixel(view->format);
    if (w > 0 && h > 0) {
        if (w < view->width)
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(view->Row(y) + size_t(w) * bpp, view->Row(y) + size_t(w - 1) * bpp, size_t(bpp));
        if (h < view->height) std::memcpy(view->Row(h), view->Row(h - 1), size_t(view->width) * bpp);
    }
    return level->Unlock(view);
}

}  // namespace kv
