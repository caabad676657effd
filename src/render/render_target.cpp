/*
 * Lends out pooled render-target textures and takes them back. Acquire reuses a free target made
 * for the same screen, or makes a new one, and marks it lent through pool_ and lent_. Release,
 * usually reached when a lease ends, undoes both and keeps the target only if it still matches the
 * pool's size and kind.
 */
#include "render/render_target.h"

#include <algorithm>

namespace kv {

TRenderTargetTexture::TRenderTargetTexture(T3DScreen* screen, bool with_alpha)
    : TCustomTexture(screen, with_alpha ? kTexTargetAlpha : kTexTarget) {
    SetPremultiplied(with_alpha);
}

void TRenderTargetLease::Release() {
    // Moving the reference out first leaves the lease empty, so a second Release or the destructor
    // does nothing.
    TRef<TRenderTargetTexture> t = std::move(texture_);
    if (t && t->Pool()) t->Pool()->Release(t.get());
}

void TRenderTargetManager::SetSize(int32_t width, int32_t height) {
    int32_t w = DeviceTextureSide(width), h = DeviceTextureSide(height);
    if (w == width_ && h == height_) return;
    free_.clear();
    width_ = w;
    height_ = h;
}

TRenderTargetLease TRenderTargetManager::Acquire(T3DScreen* screen) {
    if (width_ <= 0 || height_ <= 0) return {};
    TRef<TRenderTargetTexture> t;
    while (!free_.empty() && !t) {
        t = std::move(free_.back());
        free_.pop_back();
        // Targets of other screens found along the way are dropped, not put back.
        if (t->Screen() != screen) t.reset();  // made for another drawing context
    }
    if (!t) {
        t = MakeRef<TRenderTargetTexture>(screen, with_alpha_);
        t->SetSize(width_, height_);
    }
    t->pool_ = this;
    lent_.push_back(t.get());
    t->GetDeviceTexture();
    return TRenderTargetLease(std::move(t));
}

void TRenderTargetManager::Release(TRenderTargetTexture* texture) {
    if (!texture || texture->pool_ != this) return;
    texture->pool_ = nullptr;
    std::erase(lent_, texture);
    if (texture->Width() == width_ && texture->Height() == height_ && texture->WithAlpha() == with_alpha_)
        free_.push_back(TRef<TRenderTargetTexture>::Share(texture));
}

void TRenderTargetManager::Clear() {
    free_.clear();
}

void TRenderTargetManager::Dispose() {
    free_.clear();
    // Lent targets forget the pool, so their later Release finds none and they are simply freed.
    for (TRenderTargetTexture* t : lent_) t->pool_ = nullptr;
    lent_.clear();
    TRefObject::Dispose();
}

}  // namespace kv
