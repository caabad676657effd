#pragma once
// The properties of an opened video and the rules that derive them from what the container
// and the codec report: frame rate, frame count, codec name, container kind, unreliable
// timing, aspect class. Pure functions, so that every rule is checked on its own.

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

enum class TFieldOrder { Progressive, TopFirst, BottomFirst };

// How decoded frames are kept: YUV 4:2:0 planes, or 4 bytes a pixel (B, G, R, A in memory).
enum class TDecodeFormat { Yuv420, Rgba };

// Sizes a video may have: as pictures.
constexpr int32_t kMaxVideoSide = 32768;
constexpr int64_t kMaxVideoPixels = int64_t(1) << 28;

struct TVideoProps {
    int32_t width = 0, height = 0;
    int32_t fps_num = 0, fps_den = 1;
    double fps = 0;               // fps_num / fps_den, 0 when unknown
    int64_t frame_count = 0;
    double start_ms = 0;          // the first timestamp, never negative
    double duration_ms = 0;
    std::string codec_name;       // "MPEG2", "MPEG4", "H264", "XVID", "OTHER"
    int container = 0;            // see ContainerKind
    bool unreliable = false;      // timestamps cannot be trusted to number the frames
    TFieldOrder field_order = TFieldOrder::Progressive;
    int aspect = 0;               // 1 = 16:9, 2 = 4:3, 0 other
    TDecodeFormat format = TDecodeFormat::Yuv420;
};

// Container kinds by the demuxer's name: "avi" 1, "matroska,webm" 2,
// "mov,mp4,m4a,3gp,3g2,mj2" 3, "mpeg"/"mpegvideo" 4, "flv" 5, "mpegts" 6, "asf" 7, else 0.
int ContainerKind(std::string_view format_name);

// The classic codec numbering the timing and aspect rules are written in (MPEG-2 video 2,
// MPEG-4 part 2 13, H.264 28, ...); -1 for a codec those rules do not name. Takes an
// AVCodecID.
int LegacyCodecNumber(int av_codec_id);

// "MPEG2", "MPEG4", "H264", "XVID" (MPEG-4 part 2 with the XVID tag) or "OTHER".
std::string CodecName(int av_codec_id, uint32_t codec_tag);

struct TRateInputs {
    int32_t stream_num = 0, stream_den = 0;        // what the stream (codec) reports
    int32_t container_num = 0, container_den = 0;  // the container's own rate
    int container = 0;
    bool unreliable = false;
};

// The frame rate: 23.976 and 29.97 streams keep their rate; a container rate near them
// gives 24000/1001 or 30000/1001; containers 4 to 6 use their own rate unless it is 0 or
// above 130; else the stream's rate. A rate with a 0 part counts as unknown.
void ChooseFrameRate(const TRateInputs& in, int32_t& num, int32_t& den);

// Set when the rate is above 100, for MS-MPEG4 v1-v3 and MS Video 1, for MPEG-4 part 2 in
// AVI, and for H.264 in MPEG-TS at 50 frames a second or more.
bool IsTimingUnreliable(double fps, int av_codec_id, int container);

// 1 for 16:9, 2 for 4:3 (within 0.001), else 0; without a size, from the codec.
int AspectClass(int32_t width, int32_t height, int av_codec_id);

// round(duration / den * num / 1e6); 0 when any part is 0 or negative.
int64_t FrameCount(int64_t duration_us, int32_t num, int32_t den);

// 1088 rows are shown as 1080.
int32_t ReportedHeight(int32_t height);

// The frame of time t (ms from the first frame): round(t * fps / 1000), at least 0.
int64_t FrameAtTime(double t_ms, double fps);

}  // namespace kv
