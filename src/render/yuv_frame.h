#pragma once
// T3DYUV: one frame buffer of a video object, made by the drawer. The video source locks a
// plane, writes it and unlocks it; the drawer draws whatever was written last.
//
// Kinds: YUV planar (Y of the frame's size, U and V of half its size rounded up, turned
// into colour by a pixel program), one colour texture (RGBA), or one luminance texture
// (grey; also what a YUV frame becomes where pixel programs or 8-bit textures are missing).
//
// Thread: the drawing thread. Ownership: counted; the drawer keeps a list of its live
// frames and the frames forget the drawer when it goes first.

#include <cstdint>

#include "foundation/ref_ptr.h"
#include "model/draw_interface.h"
#include "render/video_texture.h"

namespace kv {

class T3DDrawer;

class T3DYUV : public TVideoFrame {
public:
    // Plane numbers of LockPlane.
    static constexpr int kPlaneY = 0, kPlaneU = 1, kPlaneV = 2, kPlaneGray = 3, kPlaneRgba = 4;

    T3DYUV(T3DDrawer* drawer, T3DScreen* screen, int width, int height, Kind kind);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    Kind FrameKind() const override { return kind_; }
    uint8_t* LockPlane(int plane, int& pitch) override;
    void UnlockPlane(int plane) override;
    // Successful locks so far.
    int LockCount() const { return locks_; }

    // The plane's texture (Y, U, V for YUV; plane 0 is the only one of the others).
    TVideoTexture* Plane(int i) const { return i >= 0 && i < 3 ? planes_[i].get() : nullptr; }
    void DrawerGone() { drawer_ = nullptr; }

protected:
    void Dispose() override;

private:
    TVideoTexture* PlaneFor(int plane) const;

    T3DDrawer* drawer_;
    int width_, height_;
    Kind kind_;
    TRef<TVideoTexture> planes_[3];
    int locks_ = 0;
};

}  // namespace kv
