/*
 * Copies decoded pictures into frame buffers, converting between YUV 4:2:0, BGRA and grey as the
 * target's kind requires, and implements the pool's in-memory frame. CopyToFrame checks the view,
 * clips to the smaller size and dispatches on the source kind to YuvInto or RgbaInto. Those pick a
 * conversion by target kind and write each target plane through WithPlane's lock and unlock.
 * TMemoryVideoFrame stores up to three tightly packed planes and lends them out as a TPlanesView
 * or through LockPlane.
 */
#include "video/video_planes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/log.h"

namespace kv {

namespace {

// Plane numbers that LockPlane takes: 0 to 2 for YUV, 3 for grey, 4 for RGBA.
constexpr int kPlaneY = 0, kPlaneGray = 3, kPlaneRgba = 4;

uint8_t Clamp8(int v) {
    return uint8_t(std::clamp(v, 0, 255));
}

// Studio-range BT.601, as the drawer's video tables undo it.
uint8_t LumaOf(const uint8_t* bgra) {
    // Example: white (255, 255, 255) gives (220 * 255 + 128) / 256 + 16 = 235; black gives 16.
    return uint8_t((66 * bgra[2] + 129 * bgra[1] + 25 * bgra[0] + 128) / 256 + 16);
}

void CopyRows(const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride, int row_bytes, int rows) {
    // Offsets are computed in 64 bits so that a large stride times a row number cannot overflow
    // int.
    for (int y = 0; y < rows; ++y) std::memcpy(dst + int64_t(y) * dst_stride, src + int64_t(y) * src_stride, size_t(row_bytes));
}

// Locks a plane of the target, runs fill on it, unlocks; false when it cannot be locked.
template <class F>
bool WithPlane(TVideoFrame& target, int plane, F fill) {
    int pitch = 0;
    uint8_t* p = target.LockPlane(plane, pitch);
    if (!p) return false;
    fill(p, pitch);
    target.UnlockPlane(plane);
    return true;
}

bool YuvInto(const TPlanesView& v, TVideoFrame& t, int w, int h) {
    // Chroma is clipped to each side's own chroma size: a 5-wide view into a 4-wide target copies
    // min(3, 2) = 2 chroma columns.
    const int cw = std::min(ChromaSize(v.width), ChromaSize(t.Width()));
    const int ch = std::min(ChromaSize(v.height), ChromaSize(t.Height()));
    switch (t.FrameKind()) {
        case TVideoFrame::Kind::Yuv: {
            bool ok = WithPlane(t, kPlaneY, [&](uint8_t* p, int pitch) { CopyRows(v.data[0], v.stride[0], p, pitch, w, h); });
            for (int i = 1; i < 3 && ok; ++i)
                ok = WithPlane(t, i, [&](uint8_t* p, int pitch) { CopyRows(v.data[i], v.stride[i], p, pitch, cw, ch); });
            return ok;
        }
        case TVideoFrame::Kind::Gray:
            return WithPlane(t, kPlaneGray, [&](uint8_t* p, int pitch) {
                for (int y = 0; y < h; ++y) {
                    const uint8_t* s = v.data[0] + int64_t(y) * v.stride[0];
                    uint8_t* d = p + int64_t(y) * pitch;
                    for (int x = 0; x < w; ++x) d[x] = GreyLevel(s[x]);
                }
            });
        case TVideoFrame::Kind::Rgba:
            return WithPlane(t, kPlaneRgba, [&](uint8_t* p, int pitch) {
                for (int y = 0; y < h; ++y) {
                    const uint8_t* sy = v.data[0] + int64_t(y) * v.stride[0];
                    const uint8_t* su = v.data[1] + int64_t(y / 2) * v.stride[1];
                    const uint8_t* sv = v.data[2] + int64_t(y / 2) * v.stride[2];
                    uint8_t* d = p + int64_t(y) * pitch;
                    for (int x = 0; x < w; ++x) {
                        // Fixed-point studio-range conversion with 8 fraction bits, each chroma
                        // sample serving a 2 x 2 block. Y 16 with neutral chroma gives 0; Y 235
                        // gives (298 * 219 + 128) >> 8 = 255.
                        const int c = 298 * (sy[x] - 16), du = su[x / 2] - 128, dv = sv[x / 2] - 128;
                        // Bytes go B, G, R, A: blue takes U and red takes V.
                        d[4 * x + 0] = Clamp8((c + 516 * du + 128) >> 8);
                        d[4 * x + 1] = Clamp8((c - 100 * du - 208 * dv + 128) >> 8);
                        d[4 * x + 2] = Clamp8((c + 409 * dv + 128) >> 8);
                        // Alpha is always opaque.
                        d[4 * x + 3] = 255;
                    }
                }
            });
    }
    // A target kind not handled above copies nothing.
    return false;
}

bool RgbaInto(const TPlanesView& v, TVideoFrame& t, int w, int h) {
    switch (t.FrameKind()) {
        case TVideoFrame::Kind::Rgba:
            return WithPlane(t, kPlaneRgba, [&](uint8_t* p, int pitch) { CopyRows(v.data[0], v.stride[0], p, pitch, w * 4, h); });
        case TVideoFrame::Kind::Gray:
            return WithPlane(t, kPlaneGray, [&](uint8_t* p, int pitch) {
                for (int y = 0; y < h; ++y) {
                    const uint8_t* s = v.data[0] + int64_t(y) * v.stride[0];
                    uint8_t* d = p + int64_t(y) * pitch;
                    for (int x = 0; x < w; ++x) d[x] = GreyLevel(LumaOf(s + 4 * x));
                }
            });
        case TVideoFrame::Kind::Yuv: {
            bool ok = WithPlane(t, kPlaneY, [&](uint8_t* p, int pitch) {
                for (int y = 0; y < h; ++y) {
                    const uint8_t* s = v.data[0] + int64_t(y) * v.stride[0];
                    uint8_t* d = p + int64_t(y) * pitch;
                    for (int x = 0; x < w; ++x) d[x] = LumaOf(s + 4 * x);
                }
            });
            const int cw = ChromaSize(w), ch = ChromaSize(h);
            for (int i = 1; i < 3 && ok; ++i)
                ok = WithPlane(t, i, [&](uint8_t* p, int pitch) {
                    for (int y = 0; y < ch; ++y) {
                        // Each chroma sample comes from the top-left pixel of its 2 x 2 block: row
                        // 2y, and 8 bytes per two pixels.
                        const uint8_t* s = v.data[0] + int64_t(2 * y) * v.stride[0];
                        uint8_t* d = p + int64_t(y) * pitch;
                        for (int x = 0; x < cw; ++x) {
                            const uint8_t* px = s + 8 * x;
                            const int r = px[2], g = px[1], b = px[0];
                            // Grey input gives 128 for both, since the coefficients of each
                            // formula sum to 0.
                            d[x] = i == 1 ? Clamp8(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128)
                                          : Clamp8(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
                        }
                    }
                });
            return ok;
        }
    }
    return false;
}

}  // namespace

uint8_t GreyLevel(uint8_t value) {
    // 0 maps to 16 and 128 to 109.9 + 16, truncated to 125.
    return uint8_t(value * 0.8588235294117647 + 16);
}

bool CopyToFrame(const TPlanesView& v, TVideoFrame& target) {
    const bool rgba = v.kind == TVideoFrame::Kind::Rgba;
    // YUV needs all three planes, BGRA only the first.
    if (!v.data[0] || (!rgba && (!v.data[1] || !v.data[2]))) {
        LogMessage(rgba ? "RGBA data not found" : "YUV data not found");
        return false;
    }
    const int w = std::min(v.width, target.Width()), h = std::min(v.height, target.Height());
    // A picture with no area copies nothing and still counts as success.
    if (w <= 0 || h <= 0) return true;
    return rgba ? RgbaInto(v, target, w, h) : YuvInto(v, target, w, h);
}

// ---- memory frames

TMemoryVideoFrame::TMemoryVideoFrame(int width, int height, Kind kind)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), kind_(kind) {
    // Sizes below 0 were raised to 0, leaving empty planes that LockPlane refuses. Example: a 5 x
    // 3 YUV frame takes 15 luma bytes and 3 x 2 = 6 bytes per chroma plane.
    if (kind_ == Kind::Yuv) {
        stride_[0] = width_;
        stride_[1] = stride_[2] = ChromaSize(width_);
        planes_[0].resize(size_t(width_) * height_);
        planes_[1].resize(size_t(stride_[1]) * ChromaSize(height_));
        planes_[2].resize(planes_[1].size());
    } else {
        stride_[0] = kind_ == Kind::Rgba ? width_ * 4 : width_;
        planes_[0].resize(size_t(stride_[0]) * height_);
    }
}

uint8_t* TMemoryVideoFrame::LockPlane(int plane, int& pitch) {
    int i = -1;
    // Each kind accepts only its own plane numbers; any other number returns null.
    if (kind_ == Kind::Yuv && plane >= 0 && plane < 3) i = plane;
    if (kind_ == Kind::Gray && plane == kPlaneGray) i = 0;
    if (kind_ == Kind::Rgba && plane == kPlaneRgba) i = 0;
    if (i < 0 || planes_[i].empty()) return nullptr;
    pitch = stride_[i];
    return planes_[i].data();
}

TPlanesView TMemoryVideoFrame::View() const {
    TPlanesView v;
    // A grey frame is described as YUV with only its first plane set.
    v.kind = kind_ == Kind::Gray ? Kind::Yuv : kind_;
    v.width = width_;
    v.height = height_;
    for (int i = 0; i < 3; ++i) {
        v.data[i] = planes_[i].empty() ? nullptr : planes_[i].data();
        v.stride[i] = stride_[i];
    }
    return v;
}

size_t TMemoryVideoFrame::Bytes() const {
    return planes_[0].size() + planes_[1].size() + planes_[2].size();
}

}  // namespace kv
