#pragma once
// Render targets for off-screen passes and the pools they come from.
//
// TRenderTargetManager keeps same-sized targets (sides rounded up to powers of two) with or
// without alpha and lends them out; a lent target comes back when its lease ends (or by
// Release). Targets with alpha are premultiplied: what is drawn into them is blended as
// colour x alpha, and drawing them back uses source factor one.
//
// Thread: the drawing thread. Ownership: the pool owns the free targets; a lease holds a
// lent one. A pool may go before its leases: their targets are then simply freed.

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "render/texture.h"

namespace kv {

class TRenderTargetManager;

// A texture that is drawn into (kind 1 without alpha, 2 with). Push its device texture with
// T3DScreen::PushRenderTarget; draw it with T3DScreen::DrawQuad like any other texture.
class TRenderTargetTexture : public TCustomTexture {
public:
    TRenderTargetTexture(T3DScreen* screen, bool with_alpha);
    bool WithAlpha() const { return Kind() == kTexTargetAlpha; }
    // The pool that lent it out; nothing while it is in a pool or on its own.
    TRenderTargetManager* Pool() const { return pool_; }
    bool Upload() override { return true; }

protected:
    void Fill(TPixelBuffer&) override {}

private:
    friend class TRenderTargetManager;
    TRenderTargetManager* pool_ = nullptr;
};

// A lent target; gives it back to its pool when it ends. Move-only.
class TRenderTargetLease {
public:
    TRenderTargetLease() = default;
    explicit TRenderTargetLease(TRef<TRenderTargetTexture> texture) : texture_(std::move(texture)) {}
    TRenderTargetLease(TRenderTargetLease&& o) noexcept = default;
    TRenderTargetLease& operator=(TRenderTargetLease&& o) noexcept {
        if (this != &o) {
            Release();
            texture_ = std::move(o.texture_);
        }
        return *this;
    }
    ~TRenderTargetLease() { Release(); }

    TRenderTargetTexture* get() const { return texture_.get(); }
    TRenderTargetTexture* operator->() const { return texture_.get(); }
    explicit operator bool() const { return bool(texture_); }
    // Gives the target back now.
    void Release();

private:
    TRef<TRenderTargetTexture> texture_;
};

class TRenderTargetManager : public TRefObject {
public:
    explicit TRenderTargetManager(bool with_alpha) : with_alpha_(with_alpha) {}

    // Both sides rounded up to powers of two (at least 32); a different size frees the pool.
    // Called when the drawing size changes (once per frame by the drawer).
    void SetSize(int32_t width, int32_t height);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool WithAlpha() const { return with_alpha_; }

    // Lends a target of the pool's size on the screen (from the pool, else a new one) whose
    // device texture exists when the screen is ready; empty before SetSize.
    TRenderTargetLease Acquire(T3DScreen* screen);
    // Takes a lent target back. One of another size or kind (lent before a SetSize) is freed.
    void Release(TRenderTargetTexture* texture);
    using TRefObject::Release;  // the reference count's, beside the pool's
    // Frees the pooled targets (lent ones come back later and are then kept).
    void Clear();

    size_t FreeCount() const { return free_.size(); }
    size_t LentCount() const { return lent_.size(); }

protected:
    void Dispose() override;

private:
    bool with_alpha_;
    int32_t width_ = 0, height_ = 0;
    std::vector<TRef<TRenderTargetTexture>> free_;
    std::vector<TRenderTargetTexture*> lent_;
};

}  // namespace kv
