#pragma once
// TMpegConverter: MPEG audio layers I to III through libmpg123, one decoder handle per
// converter (layer III carries state from frame to frame, so two files that cross-fade
// must not share one).
//
// Seeking lands on a frame header before the place asked for and decodes a pre-roll that is
// dropped (100 ms, and never less than the bytes a layer III frame may borrow from those
// before it), so that the decoder's state is primed: with a Xing, "Info" or
// VBRI header the frames are walked from the start; otherwise the place is estimated from
// the size and the duration and the next two consecutive headers are found.

#include <cstdint>

#include "audio/mpeg_header.h"
#include "audio/wav_converter.h"

struct mpg123_handle_struct;

namespace kv {

class TMpegConverter : public TWavConverter {
public:
    explicit TMpegConverter(TRef<TStream> stream);
    ~TMpegConverter() override;

    bool Open(const TMediaInfo& info) override;
    void Seek(double ms) override;

protected:
    bool Convert() override;
    TAudioFormat DecodedFormat() const override;

private:
    bool ResetDecoder();
    // Where decoding starts to reach ms from the audio start after at least preroll ms,
    // and the time of that place: by walking the frames, or estimated from the size.
    int64_t WalkFrames(double ms, double preroll, double& landed_ms);
    int64_t EstimateFrame(double ms, double preroll, double& landed_ms);
    // The first of two consecutive headers of the stream's kind at or after pos; -1 if none.
    int64_t FindFrame(int64_t pos);

    mpg123_handle_struct* handle_ = nullptr;
    TMpegHeader first_;
};

}  // namespace kv
