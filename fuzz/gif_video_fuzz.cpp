// The animated-GIF video source on arbitrary bytes: opened within small picture limits,
// then frames asked for forwards, backwards and past the end into memory frames of each
// kind.
#include <cstddef>
#include <cstdint>

#include "foundation/memory_stream.h"
#include "video/gif_video_source.h"
#include "video/video_planes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kv::TImageLimits limits{1024, int64_t(1) << 20};
    auto stream = kv::MakeRef<kv::TMemoryStream>();
    if (size) stream->Write(data, int32_t(size));
    std::string error;
    auto source = kv::TGifVideoSource::Open(stream, "fuzz.gif", error, limits);
    if (!source) return 0;
    const kv::TVideoProps& p = source->Props();
    const kv::TVideoFrame::Kind kinds[] = {kv::TVideoFrame::Kind::Rgba, kv::TVideoFrame::Kind::Yuv,
                                           kv::TVideoFrame::Kind::Gray};
    auto frame = kv::MakeRef<kv::TMemoryVideoFrame>(p.width, p.height, kinds[size % 3]);
    const int64_t count = p.frame_count;
    const int64_t asks[] = {0, count / 2, count - 1, 1, count + 3, count / 3};
    for (int64_t n : asks) source->GetFrame(n, *frame);
    return 0;
}
