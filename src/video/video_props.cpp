/*
 * Pure rules that turn what FFmpeg reports about a container and its codec into the properties a
 * source exposes. The FFmpeg source calls them while opening, and nothing here keeps state.
 */
#include "video/video_props.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>

namespace kv {

namespace {

constexpr double kFilm = 24000.0 / 1001, kNtsc = 30000.0 / 1001;

double Rate(int32_t num, int32_t den) {
    return num > 0 && den > 0 ? double(num) / den : 0;
}

bool Near(double a, double b) {
    // Rates within 0.001 count as equal, so 2997/100 matches 30000/1001.
    return std::fabs(a - b) < 0.001;
}

}  // namespace

int ContainerKind(std::string_view name) {
    // Names must match the demuxer's list exactly; anything else, the empty name included, gives
    // 0.
    if (name == "avi") return 1;
    if (name == "matroska,webm") return 2;
    if (name == "mov,mp4,m4a,3gp,3g2,mj2") return 3;
    if (name == "mpeg" || name == "mpegvideo") return 4;
    if (name == "flv") return 5;
    if (name == "mpegts") return 6;
    if (name == "asf") return 7;
    return 0;
}

int LegacyCodecNumber(int id) {
    switch (AVCodecID(id)) {
        case AV_CODEC_ID_MPEG2VIDEO: return 2;
        case AV_CODEC_ID_MJPEG: return 8;
        case AV_CODEC_ID_LJPEG: return 10;
        case AV_CODEC_ID_MPEG4: return 13;
        case AV_CODEC_ID_MSMPEG4V1: return 15;
        case AV_CODEC_ID_MSMPEG4V2: return 16;
        case AV_CODEC_ID_MSMPEG4V3: return 17;
        case AV_CODEC_ID_H264: return 28;
        case AV_CODEC_ID_ASV1: return 32;
        case AV_CODEC_ID_INTERPLAY_VIDEO: return 40;
        case AV_CODEC_ID_MSVIDEO1: return 47;
        case AV_CODEC_ID_ULTI: return 59;
        default: return -1;
    }
}

std::string CodecName(int id, uint32_t tag) {
    switch (AVCodecID(id)) {
        case AV_CODEC_ID_MPEG2VIDEO: return "MPEG2";
        case AV_CODEC_ID_MPEG4:
            // The codec tag is a four-character code; XVID is recognised in all upper or all lower
            // case only.
            return tag == MKTAG('X', 'V', 'I', 'D') || tag == MKTAG('x', 'v', 'i', 'd') ? "XVID" : "MPEG4";
        case AV_CODEC_ID_H264: return "H264";
        default: return "OTHER";
    }
}

void ChooseFrameRate(const TRateInputs& in, int32_t& num, int32_t& den) {
    const double stream = Rate(in.stream_num, in.stream_den);
    const double container = Rate(in.container_num, in.container_den);
    // An unknown stream rate comes out as 0/1.
    num = stream > 0 ? in.stream_num : 0;
    den = stream > 0 ? in.stream_den : 1;
    // With unreliable timing the stream's rate stays as reported.
    if (in.unreliable) return;
    if (Near(stream, kFilm) || Near(stream, kNtsc)) {
        num = Near(stream, kFilm) ? 24000 : 30000;
        den = 1001;
    } else if (Near(container, kFilm) || Near(container, kNtsc)) {
        num = Near(container, kFilm) ? 24000 : 30000;
        den = 1001;
    } else if (in.container >= 4 && in.container <= 6 && container > 0 && container <= 130) {
        num = in.container_num;
        den = in.container_den;
    }
}

bool IsTimingUnreliable(double fps, int id, int container) {
    if (fps > 100) return true;
    const int legacy = LegacyCodecNumber(id);
    // The legacy numbers 15, 16, 17 and 47 are always unreliable.
    if (legacy == 15 || legacy == 16 || legacy == 17 || legacy == 47) return true;
    if (AVCodecID(id) == AV_CODEC_ID_MPEG4 && container == 1) return true;
    return AVCodecID(id) == AV_CODEC_ID_H264 && container == 6 && fps >= 50;
}

int AspectClass(int32_t width, int32_t height, int id) {
    if (width > 0 && height > 0) {
        const double r = double(width) / height;
        // 1920 x 1080 gives 1.778 and class 1; 720 x 576 gives 1.25 and class 0.
        if (Near(r, 16.0 / 9)) return 1;
        if (Near(r, 4.0 / 3)) return 2;
        return 0;
    }
    // Without a size the codec decides, e.g. MJPEG (8) is 4:3 and ASV1 (32) is 16:9.
    switch (LegacyCodecNumber(id)) {
        case 8: case 10: case 16: case 59: return 2;
        case 32: case 40: return 1;
        default: return 0;
    }
}

int64_t FrameCount(int64_t duration_us, int32_t num, int32_t den) {
    if (duration_us <= 0 || num <= 0 || den <= 0) return 0;
    // Example: 10,000,000 us at 30000/1001 gives 10,000,000 / 1001 * 30000 / 1e6 = 299.7, so 300.
    return int64_t(std::nearbyint(double(duration_us) / den * num / 1e6));
}

int32_t ReportedHeight(int32_t height) {
    return height == 1088 ? 1080 : height;
}

int64_t FrameAtTime(double t_ms, double fps) {
    // NaN, infinity, zero and negative times give frame 0.
    if (!(t_ms > 0) || !(fps > 0) || !std::isfinite(t_ms)) return 0;
    const double n = std::nearbyint(t_ms * fps / 1000);
    // Capped so the conversion stays inside int64; 1000 ms at 25 fps gives 25.
    return n > 9e18 ? int64_t(9e18) : int64_t(n);
}

}  // namespace kv
