/*
 * Reads a video object's keys, opens its frames through the slide host, turns slide time into a
 * frame number and draws that frame or a placeholder picture. AfterCreate lets a shared clip
 * override the file and timing, then keeps the feed the host opens or builds a placeholder naming
 * the file. SetTimeValues sets wanted_. DrawSelf fetches that frame into the drawer's buffer and
 * records it in shown_, so HasChanged keeps asking for redraws until the two agree.
 * ReleaseDeviceObjects drops the buffer and resets shown_, so the next draw makes a new buffer and
 * fetches again.
 */
#include "color/convert_color.h"
#include "model/kvl_video.h"

#include <algorithm>
#include <cmath>

#include "config/case_fold.h"
#include "config/ini.h"
#include "image/placeholder.h"
#include "model/color_value.h"
#include "model/kvl_slide.h"
#include "model/slide_host.h"

namespace kv {

namespace {

// Any value other than the three named types, an absent key included, reads as Auto.
TDeinterlace ReadDeinterlace(const TIniList& ini) {
    const std::string v = ini.ReadText("DeinterlaceType", "Auto");
    if (SameName(v, "Wave")) return TDeinterlace::Wave;
    if (SameName(v, "BobEven")) return TDeinterlace::BobEven;
    if (SameName(v, "BobOdd")) return TDeinterlace::BobOdd;
    return TDeinterlace::Auto;
}

}  // namespace

int DeinterlaceMode(TDeinterlace type, int field_order) {
    switch (type) {
        // Field order 1 keeps the even rows (1), 2 the odd rows (2); any other order, such as 0,
        // weaves (0).
        case TDeinterlace::Auto: return field_order == 1 ? 1 : field_order == 2 ? 2 : 0;
        case TDeinterlace::Wave: return 0;
        case TDeinterlace::BobEven: return 1;
        case TDeinterlace::BobOdd: return 2;
    }
    // Reached only for a value outside the four enumerators.
    return 0;
}

bool ChromaKeyParams(uint32_t color, double delta, float chromakey[4], float deltas[4]) {
    const int r = int(color >> 16 & 0xFF), g = int(color >> 8 & 0xFF), b = int(color & 0xFF);
    // Studio-range BT.601 chroma, offset by 128 and scaled to 0 ... 1: black gives u = v = 128 /
    // 255 ≈ 0.502; pure blue (0x0000FF) gives u ≈ 239.9 / 255 ≈ 0.941 and v ≈ 109.9 / 255 ≈ 0.431.
    const double u = (-0.148 * r - 0.291 * g + 0.439 * b + 128) / 255;
    const double v = (0.439 * r - 0.368 * g - 0.071 * b + 128) / 255;
    chromakey[0] = float(u);
    chromakey[1] = float(v);
    chromakey[2] = chromakey[3] = 0;
    // A non-finite tolerance counts as 0. Values above 1 are percent: 25 becomes 0.25, and 150
    // becomes 1.5, clamped to 1. Exactly 1 stays 1, not 1 %.
    double tolerance = std::isfinite(delta) ? delta : 0;
    if (tolerance > 1) tolerance /= 100;
    tolerance = std::min(tolerance, 1.0);
    deltas[0] = deltas[1] = deltas[2] = deltas[3] = 0;
    // Zero or negative leaves all deltas 0, and the false result turns the caller's chroma_key
    // flag off.
    if (!(tolerance > 0)) return false;
    deltas[0] = float(tolerance);
    // The inverse spares the drawer a division: a tolerance of 0.25 stores 4.
    deltas[1] = float(1 / tolerance);
    return true;
}

void TKvlVideo::Dispose() {
    feed_.reset();
    placeholder_.reset();
    frame_.reset();
    TKvlObject::Dispose();
}

void TKvlVideo::LoadFromIni(const TIniList& ini) {
    TKvlObject::LoadFromIni(ini);
    // The settings are gathered in a local and assigned at once. Every real goes through FiniteOr,
    // so a NaN or infinite key takes the default.
    TKvlVideoSettings v;
    v.clip_guid = ini.ReadText("ClipGUID");
    v.mute = ini.ReadFlag("Mute", false);
    v.start_kvl_time = FiniteOr(ini.ReadReal("StartKVLTime", 0), 0);
    v.fps_multiplier = FiniteOr(ini.ReadReal("FPSMultiplier", 1), 1);
    v.load_from_disk = ini.ReadFlag("LoadFromDisk", false);
    v.file_name = ini.ReadText("FileName");
    v.duration = FiniteOr(ini.ReadReal("Duration", 0), 0);
    v.start_video_time = FiniteOr(ini.ReadReal("StartVideoTime", 0), 0);
    v.antialiased_border = ini.ReadFlag("AntialiasedBorder", true);
    v.deinterlace = ReadDeinterlace(ini);
    v.wait_for_convert = ini.ReadFlag("WaitForConvert", false);
    v.chroma_enable = ini.ReadFlag("ChromaEnable", false);
    v.chroma_key = ParseColorValue(ini.ReadText("Chromakey"), 0xFF000000);
    v.chroma_delta = FiniteOr(ini.ReadReal("ChromaDelta", 0), 0);
    video_ = v;
    enable_border_ = ini.ReadFlag("EnableBorder", false);
    enable_crop_ = ini.ReadFlag("EnableCrop", false);
    border_width_ = FiniteOr(ini.ReadReal("BorderWidth", 1.5), 1.5);
    border_color_ = ManagedColor(ParseColorValue(ini.ReadText("BorderColor"), 0xFFFFFFFF));
    crop_ = ReadCropRect(ini);
    // A missing index is recorded by has_image_index_, with the index held at 0.
    const auto index = ReadImageIndex(ini);
    has_image_index_ = index.has_value();
    image_index_ = index.value_or(0);
}

void TKvlVideo::AfterCreate() {
    // Everything made by an earlier AfterCreate is dropped, and shown_ goes back to -1 so the
    // first draw fetches.
    feed_.reset();
    placeholder_.reset();
    frame_.reset();
    shown_ = -1;
    TKvlSlideHost* host = GetHost();
    if (!video_.clip_guid.empty() && host) {
        // A shared clip names the file and the part of it to play.
        if (const TVideoClip2* clip = host->FindVideoClip(video_.clip_guid)) {
            video_.file_name = clip->file_name;
            video_.load_from_disk = clip->load_from_disk;
            video_.duration = clip->duration;
            video_.start_video_time = clip->start_video_time;
            // Only a clip with a base time switches the video to show time; otherwise clip_base_
            // keeps its value and the video runs on slide time.
            if (clip->base_time >= 0) {
                clip_base_ = clip->base_time;
                video_.start_kvl_time = clip->start_kvl_time;
            }
        }
    }
    // With neither a file nor a clip there is no feed and no placeholder. Only the border can be
    // drawn, and the natural size falls back to the base class.
    if (video_.file_name.empty() && video_.clip_guid.empty()) return;
    TVideoOpen open;
    if (host) {
        open = host->OpenVideo(video_.file_name, video_.load_from_disk);
    } else {
        // Without a host the file counts as missing, so the placeholder reads "not found" rather
        // than "load error".
        open.missing = true;
    }
    feed_ = open.feed;
    if (!feed_) {
        const auto kind = open.missing ? TPlaceholderKind::VideoNotFound : TPlaceholderKind::VideoLoadError;
        placeholder_ = MakeRef<TImage>(MakePlaceholderStore(kind, video_.file_name), video_.file_name);
    }
}

bool TKvlVideo::HasChanged() const {
    // A frame that was not ready at the last draw keeps the object changed, so drawing retries
    // until Fetch succeeds.
    return TKvlObject::HasChanged() || (feed_ && shown_ != wanted_);
}

TVideoTiming TKvlVideo::Timing() const {
    TVideoTiming t;
    t.start_kvl_time = video_.start_kvl_time;
    t.start_video_time = video_.start_video_time;
    t.fps_multiplier = video_.fps_multiplier;
    t.duration = video_.duration;
    return t;
}

TRectD TKvlVideo::BaseWindow() const {
    TRectD r;
    if (feed_) {
        r = {0, 0, double(feed_->Info().width), double(feed_->Info().height)};
    } else if (placeholder_) {
        return {0, 0, double(placeholder_->Width()), double(placeholder_->Height())};
    }
    // A crop applies only when it is enabled and has positive area. It is clamped into the frame:
    // crop (100, 50, 4000, 900) on 1920 × 1080 gives (100, 50, 1920, 900).
    if (enable_crop_ && crop_.right > crop_.left && crop_.bottom > crop_.top) {
        TRectD c{std::clamp(crop_.left, r.left, r.right), std::clamp(crop_.top, r.top, r.bottom), 0, 0};
        c.right = std::clamp(crop_.right, c.left, r.right);
        c.bottom = std::clamp(crop_.bottom, c.top, r.bottom);
        r = c;
    }
    return r;
}

TSizeD TKvlVideo::GetNaturalSize() const {
    const TRectD r = BaseWindow();
    // A crop lying wholly right of the frame clamps to zero width (left = right = frame width), so
    // the base natural size is used.
    if (r.Width() <= 0 || r.Height() <= 0) return TKvlObject::GetNaturalSize();
    return {r.Width(), r.Height()};
}

void TKvlVideo::SetTimeValues(bool recursive, double t) {
    TKvlObject::SetTimeValues(recursive, t);
    if (!feed_) return;
    double clip_t = t;
    if (clip_base_ >= 0) {
        // A shared clip runs on show time across every slide that shows it.
        const TKvlSlide* slide = GetSlide();
        // Example: slide start 5000, t = 1200 and clip base 3000 give clip time 3200, so the clip
        // continues from where an earlier slide left it.
        clip_t = (slide ? slide->Timing().start : 0) + t - clip_base_;
    }
    const int64_t frame = VideoFrameAt(Timing(), clip_t, feed_->Info());
    // MarkChanged is called only when the frame number moves, so a still frame causes no redraw.
    if (frame != wanted_) {
        wanted_ = frame;
        MarkChanged();
    }
}

void TKvlVideo::UpdateLayout(bool recursive) {
    TKvlObject::UpdateLayout(recursive);
    // Computed at layout time because DrawSelf uses it as the source rectangle for both the frame
    // and the placeholder.
    window_ = ZoomedPart(BaseWindow(), FrameZoom(), FrameX(), FrameY());
}

void TKvlVideo::DrawSelf(TDeviceDrawer& drawer) {
    const double opacity = GetOpacity();
    // Zero, negative or NaN opacity draws nothing, border included.
    if (!(opacity > 0)) return;
    TVec3 pos, ax, ay;
    EdgeVectors(pos, ax, ay);
    TImageDrawParams image;
    image.antialias = video_.antialiased_border;
    image.opacity = opacity;
    image.src_left = float(window_.left);
    image.src_top = float(window_.top);
    image.src_right = float(window_.right);
    image.src_bottom = float(window_.bottom);
    if (!feed_) {
        GradeDrawParams(drawer, image);
        if (placeholder_) drawer.DrawImage(*placeholder_, pos, image, ax, ay);
    } else {
        const TVideoFeedInfo& info = feed_->Info();
        // The buffer is made on the first draw with the feed's size and kind. If it cannot be
        // made, only the border is drawn.
        if (!frame_) frame_ = drawer.CreateVideoFrame(info.width, info.height, info.kind);
        feed_->Want(wanted_);
        // The buffer is written only when the frame changes; a frame that is not ready
        // (or fails) leaves the one shown before.
        if (frame_ && wanted_ != shown_ &&
            feed_->Fetch(wanted_, *frame_, video_.wait_for_convert ? kWaitForConvertMs : 0))
            shown_ = wanted_;
        // Until one fetch succeeds (shown_ still -1) no video is drawn, only the border.
        if (frame_ && shown_ >= 0) {
            // Frames drawn from their planes grade the video table that turns them into colour.
            GradeDrawParams(drawer, image, frame_->FrameKind() == TVideoFrame::Kind::Yuv);
            TVideoDrawParams p;
            p.image = image;
            p.deinterlace = DeinterlaceMode(video_.deinterlace, info.field_order);
            // When keying is off, ChromaKeyParams is not called at all. When it is on, a zero
            // tolerance still turns keying off.
            p.chroma_key = video_.chroma_enable && ChromaKeyParams(video_.chroma_key, video_.chroma_delta,
                                                                   p.chromakey, p.deltas);
            drawer.DrawVideoFrame(*frame_, pos, ax, ay, p);
        }
    }
    // The border goes over the frame or placeholder at the same opacity, and is drawn even when
    // neither exists.
    if (enable_border_ && border_width_ > 0) {
        TBoxDrawParams border;
        border.color = border.color2 = border_color_;
        border.opacity = opacity;
        border.antialias = video_.antialiased_border;
        drawer.DrawBorder(pos, ax, ay, float(border_width_), border);
    }
}

void TKvlVideo::ReleaseDeviceObjects(TDeviceDrawer& drawer) {
    frame_.reset();
    // A new buffer holds no frame, so shown_ must go back to -1 with it. Otherwise the next draw
    // would show an empty buffer as the current frame.
    shown_ = -1;
    if (placeholder_) drawer.ReleaseImage(*placeholder_);
    TKvlObject::ReleaseDeviceObjects(drawer);
}

std::optional<TShadowParams> TKvlVideo::ShadowParams() const {
    if (!shadow_.enable) return std::nullopt;
    TShadowParams p;
    p.right = float(size_.w);
    p.bottom = float(size_.h);
    // The shadow's background alpha is taken from the alpha byte of the border colour.
    p.background_alpha = int32_t(border_color_ >> 24);
    p.spread = shadow_.spread_index;
    p.follow_3d = shadow_.follow_3d;
    ReducePlainShape(p, shadow_.size);
    // The shadow starts as the object's full rectangle and is reduced by the shadow size; one left
    // with no area casts no shadow.
    if (!(p.right > p.left && p.bottom > p.top)) return std::nullopt;
    return p;
}

}  // namespace kv
