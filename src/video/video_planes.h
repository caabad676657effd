#pragma once
// Decoded pictures in memory and their copies into frame buffers (TVideoFrame: the
// drawer's T3DYUV, or TMemoryVideoFrame of an extractor's pool).
//
// A copy is by the target's kind: YUV planes, RGBA (B, G, R, A in memory), or grey (luma
// through the grey table). It is clipped to the smaller of the two sizes; chroma planes
// of a w x h picture are ceil(w / 2) x ceil(h / 2).

#include <cstdint>
#include <vector>

#include "foundation/ref_ptr.h"
#include "model/draw_interface.h"

namespace kv {

// A picture that someone else owns: YUV (planes 0..2) or RGBA (plane 0).
struct TPlanesView {
    TVideoFrame::Kind kind = TVideoFrame::Kind::Yuv;
    int width = 0, height = 0;
    const uint8_t* data[3] = {};
    int stride[3] = {};
};

inline int ChromaSize(int n) {
    return (n + 1) / 2;
}

// The grey table: 0..255 squeezed into 16..235, truncated.
uint8_t GreyLevel(uint8_t value);

// Copies view into target by the target's kind; false (with the log line) when a plane of
// the target could not be locked or the view holds no data.
bool CopyToFrame(const TPlanesView& view, TVideoFrame& target);

// A frame buffer in memory: what extractors decode into off the drawing thread.
class TMemoryVideoFrame : public TVideoFrame {
public:
    TMemoryVideoFrame(int width, int height, Kind kind);
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    Kind FrameKind() const override { return kind_; }
    uint8_t* LockPlane(int plane, int& pitch) override;
    void UnlockPlane(int) override {}
    TPlanesView View() const;
    size_t Bytes() const;

private:
    int width_, height_;
    Kind kind_;
    std::vector<uint8_t> planes_[3];
    int stride_[3] = {};
};

}  // namespace kv
