#pragma once
// TVideoTexture: a texture its owner writes directly, each frame (video planes, frames of
// colour or grey). It has no content of its own to rebuild from: after a device loss it
// comes back empty and the owner writes the next frame into it.
//
// Thread: the drawing thread (Lock, Unlock and drawing); the owner fills the locked buffer
// there too. Ownership: counted; registered with its screen.

#include <algorithm>

#include "render/texture.h"

namespace kv {

class TVideoTexture : public TCustomTexture {
public:
    // kind: kTexColor (colour with alpha) or kTexLuminance (one plane).
    TVideoTexture(T3DScreen* screen, uint8_t kind, int32_t width, int32_t height);

    // The content area (Width() x Height()) of level 0 to overwrite, in the device texture's
    // format; nothing when the device texture cannot be made now. One lock at a time.
    TPixelBuffer* Lock();
    // Writes what was locked into the device texture; false when that failed.
    bool Unlock();
    bool Upload() override { return true; }

protected:
    void Fill(TPixelBuffer&) override {}

private:
    TRef<T3DSurface> locked_;
    TPixelBuffer* view_ = nullptr;
    int32_t locked_width_ = 0, locked_height_ = 0;  // the locked area, content plus the repeated edge
};

}  // namespace kv
