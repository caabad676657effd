/*
 * Holds a video frame's plane textures and draws them. T3DYUV makes one to three TVideoTexture
 * planes by kind and maps the plane numbers of LockPlane onto them, so a video source can lock,
 * write and unlock each plane. The drawer creates frames and records each live one in
 * video_frames_; Dispose removes it from that list. To draw, grey and RGBA frames go through
 * DrawImage as a single texture. YUV frames bind a colour-grading pixel program, its constants,
 * the grading tables at stages 3 and 4 and the three planes, then draw one quad and flush it
 * before unbinding.
 */
#include "render/yuv_frame.h"

#include <algorithm>
#include <cmath>

#include "render/drawer.h"
#include "render/renderer.h"

namespace kv {

// Negative sizes become 0, and such a frame is never drawn.
T3DYUV::T3DYUV(T3DDrawer* drawer, T3DScreen* screen, int width, int height, Kind kind)
    : drawer_(drawer), width_(std::max(width, 0)), height_(std::max(height, 0)), kind_(kind) {
    switch (kind_) {
        case Kind::Yuv:
            planes_[0] = MakeRef<TVideoTexture>(screen, kTexLuminance, width_, height_);
            // Chroma of odd sizes covers the last column and row too.
            planes_[1] = MakeRef<TVideoTexture>(screen, kTexLuminance, (width_ + 1) / 2, (height_ + 1) / 2);
            // Example: a 5 x 3 frame has U and V planes of 3 x 2.
            planes_[2] = MakeRef<TVideoTexture>(screen, kTexLuminance, (width_ + 1) / 2, (height_ + 1) / 2);
            break;
        case Kind::Rgba:
            planes_[0] = MakeRef<TVideoTexture>(screen, kTexColor, width_, height_);
            break;
        case Kind::Gray:
            planes_[0] = MakeRef<TVideoTexture>(screen, kTexLuminance, width_, height_);
            break;
    }
}

void T3DYUV::Dispose() {
    // Unregistering comes first so the drawer's list no longer points at this frame; nulling
    // drawer_ stops a second Dispose from unregistering again.
    if (drawer_) drawer_->ForgetVideoFrame(this);
    drawer_ = nullptr;
    for (auto& p : planes_) p.reset();
    TVideoFrame::Dispose();
}

// Plane numbers depend on the kind. For YUV, Y, U and V are 0 to 2, while grey and RGBA use their
// own numbers, 3 and 4, both mapping to slot 0. Any other pairing gives null.
TVideoTexture* T3DYUV::PlaneFor(int plane) const {
    switch (kind_) {
        case Kind::Yuv:
            return plane >= kPlaneY && plane <= kPlaneV ? planes_[plane].get() : nullptr;
        case Kind::Gray:
            return plane == kPlaneGray ? planes_[0].get() : nullptr;
        case Kind::Rgba:
            return plane == kPlaneRgba ? planes_[0].get() : nullptr;
    }
    return nullptr;
}

uint8_t* T3DYUV::LockPlane(int plane, int& pitch) {
    TVideoTexture* t = PlaneFor(plane);
    TPixelBuffer* view = t ? t->Lock() : nullptr;
    // A lock whose buffer has no data is undone at once, so the texture is not left locked.
    if (!view || view->data.empty()) {
        if (view) t->Unlock();
        return nullptr;
    }
    // locks_ counts only locks that handed out a row pointer.
    ++locks_;
    pitch = view->stride;
    return view->Row(0);
}

void T3DYUV::UnlockPlane(int plane) {
    // An unknown plane does nothing; unlocking a plane that is not locked makes
    // TVideoTexture::Unlock return false, which is ignored.
    if (TVideoTexture* t = PlaneFor(plane)) t->Unlock();
}

// ---- the drawer's side

TRef<TVideoFrame> T3DDrawer::CreateVideoFrame(int width, int height, TVideoFrame::Kind kind) {
    // Held for the whole creation, so the choice of kind and the update of the live-frame list
    // happen together.
    std::lock_guard guard(lock_);
    // Planes need the colour program and 8-bit textures; otherwise the frame is grey.
    if (kind == TVideoFrame::Kind::Yuv) {
        T3DRenderer* r = screen_->Renderer();
        // A missing renderer alone does not force grey; only a renderer reporting no L8 support
        // does.
        if (!ShadersAvailable() || (r && !r->L8Supported())) kind = TVideoFrame::Kind::Gray;
    }
    auto frame = MakeRef<T3DYUV>(this, screen_.get(), width, height, kind);
    // Only a raw pointer is recorded; the frame removes it through ForgetVideoFrame in Dispose.
    video_frames_.push_back(frame.get());
    return frame;
}

void T3DDrawer::DrawVideoFrame(TVideoFrame& frame, const TVec3& position, const TVec3& axis_x,
                               const TVec3& axis_y, const TVideoDrawParams& params) {
    auto* yuv = dynamic_cast<T3DYUV*>(&frame);
    if (!IsReady() || !yuv || yuv->Width() <= 0 || yuv->Height() <= 0) return;
    const double percent = params.image.opacity;
    // opacity is a percentage: 100 gives 255, 50 gives lround(127.5) = 128, and values over 100
    // clamp to 255. Anything at or below 0, or anything rounding to 0, draws nothing.
    const uint32_t alpha = percent > 0 ? uint32_t(std::clamp(std::lround(percent * 2.55), 0L, 255L)) : 0;
    if (alpha == 0) return;
    // White with that alpha, so the vertex colour changes only the opacity.
    const uint32_t color = alpha << 24 | 0xFFFFFFu;
    if (yuv->FrameKind() != TVideoFrame::Kind::Yuv) {
        // One texture: drawn like a picture that carries its texture.
        auto image = MakeRef<TTextureImage>(TRef<TCustomTexture>::Share(yuv->Plane(0)), "video");
        DrawImage(*image, position, params.image, axis_x, axis_y);
        return;
    }
    const char* name = params.chroma_key
                           ? (params.deinterlace ? "color_grade_chroma_deinter" : "color_grade_chromakey")
                           : (params.deinterlace ? "color_grade_deinter" : "color_grade_video");
    // If the program cannot be pushed, the frame is skipped; there is no fallback to grey.
    if (!PushShader(ShaderByName(name))) return;
    // The fields are picked by rows of the luma texture, which may be taller than the frame
    // (padding, power-of-two sizes): its own height maps texture coordinates to rows.
    const int device_rows = yuv->Plane(0)->DeviceHeight();
    // Falls back to the frame's height when the device texture reports no height.
    const float rows = float(device_rows > 0 ? device_rows : yuv->Height());
    // Registers: blend of the tables, rows, field, colour deltas, chroma key.
    const float c[5][4] = {{float(params.image.grade_t), 0, 0, 0},
                           {rows, 1 / rows, 0, 0},
                           {params.deinterlace == 2 ? 1.0f : 0.0f, 0, 0, 0},
                           {params.deltas[0], params.deltas[1], 0, 0},
                           {params.chromakey[0], params.chromakey[1], 0, 0}};
    T3DRenderer* r = screen_->Renderer();
    // Example for register 1: a luma texture of 512 rows gives 512 and 0.001953125.
    r->SetShaderConstants(0, &c[0][0], false, 5);
    // Graded frames bring video tables passed through their filters; otherwise the plain one.
    const bool graded = params.image.grade_mode == kGradeVolume;
    auto table = [&](TColorGradeTable* t) -> TCustomColorGradeTexture* {
        return graded && t && t->IsVolume() ? t : VideoTable();
    };
    // Stages 3 and 4 follow the three planes at stages 0 to 2.
    r->SetTexture(3, table(params.image.grade_a)->GetDeviceTexture());
    r->SetTexture(4, table(params.image.grade_b)->GetDeviceTexture());
    TCustomTexture* planes[3] = {yuv->Plane(0), yuv->Plane(1), yuv->Plane(2)};
    const float w = float(yuv->Width()), h = float(yuv->Height());
    // The part of the frame shown (crop, zoom), in the luma plane's texels; chroma planes
    // take the same part at their scale.
    TRectF luma{0, 0, w, h};
    // Edges are clamped to the frame: on a 640-wide frame, src_right 700 crops at 640.
    if (params.image.HasSourceRect())
        luma = {std::clamp(params.image.src_left, 0.0f, w), std::clamp(params.image.src_top, 0.0f, h),
                std::clamp(params.image.src_right, 0.0f, w), std::clamp(params.image.src_bottom, 0.0f, h)};
    // The chroma scale comes from the rounded-up chroma size: for width 5, cx = 3 / 5 = 0.6, so
    // luma texel 5 maps to chroma texel 3.
    const float cx = float((yuv->Width() + 1) / 2) / w, cy = float((yuv->Height() + 1) / 2) / h;
    const TRectF chroma{luma.left * cx, luma.top * cy, luma.right * cx, luma.bottom * cy};
    const TRectF src[3] = {luma, chroma, chroma};
    const TVec3 o = MapPoint(position), ax = MapVector(axis_x), ay = MapVector(axis_y);
    const bool finite = std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z) &&
                        std::isfinite(ax.x) && std::isfinite(ax.y) && std::isfinite(ax.z) &&
                        std::isfinite(ay.x) && std::isfinite(ay.y) && std::isfinite(ay.z);
    // Even then, the flush and PopShader below still run, so the pushed program is always popped.
    if (!finite) {
        // Broken geometry draws nothing.
    } else if (params.image.antialias) {
        screen_->DrawQuadAA(planes, 3, kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom, color, src, o, ax,
                            ay);
    } else {
        const uint32_t colors[4] = {color, color, color, color};
        screen_->DrawQuad(planes, 3, colors, src, o, ax, ay);
    }
    // Flushed now, while the program and tables are bound, so the quad's triangles draw with them
    // and not with whatever is bound later.
    screen_->Flush();
    if (IsReady()) {
        // Clearing stages 3 and 4 keeps later draws from sampling the grading tables.
        screen_->Renderer()->SetTexture(3, nullptr);
        screen_->Renderer()->SetTexture(4, nullptr);
    }
    PopShader();
}

}  // namespace kv
