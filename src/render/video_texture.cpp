#include "render/video_texture.h"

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
    TRect area{0, 0, Width(), Height()};
    view_ = level->Lock(&area, false, true);
    if (view_) locked_ = TRef<T3DSurface>::Share(level);
    return view_;
}

bool TVideoTexture::Unlock() {
    if (!view_) return false;
    TRef<T3DSurface> level = std::move(locked_);
    TPixelBuffer* view = view_;
    view_ = nullptr;
    return level->Unlock(view);
}

}  // namespace kv
