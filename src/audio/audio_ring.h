#pragma once
// TAudioRing: two seconds of one pipeline's sound in the common format, written by the
// pipeline's pump and read by the output's mixer. Positions are frame counts since the
// ring was made (they never wrap; the storage does).
//
// The mixer reads from the read point up to the end of valid data: what was written, or
// less when a stop's fade ended earlier. What it has not got yet it leaves for the next
// call (an empty ring plays silence and does not move on). A ring may be told to start at
// a given frame of the mixer (a seek's new pipeline starts where the old one fades out).
//
// Threads: every operation takes the ring's own lock; MixInto runs on the device thread and
// holds it only while it adds this ring's frames.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kv {

class TAudioRing {
public:
    // Two seconds of the common format.
    static constexpr int64_t kDefaultFrames = 88200;

    explicit TAudioRing(int64_t frames = kDefaultFrames);

    int64_t Capacity() const { return frames_; }

    // Writer side. Frames that can be written now.
    int64_t FreeFrames();
    // Appends n frames (2 samples each); n is cut to the free space. Result: frames written.
    int64_t Write(const int16_t* samples, int64_t n);

    // Changes written frames in place from lead frames after the read point to the end of
    // what was written: fade(samples, n) changes one contiguous piece and returns how many
    // of its frames are still to be heard (n, or fewer when the sound ended in it); the
    // end of valid data then moves there and later pieces are not offered. Result: the
    // mixer frame at which the first changed frame will be heard.
    using TFadeFunc = std::function<int64_t(int16_t* samples, int64_t n)>;
    int64_t FadeInPlace(int64_t lead, const TFadeFunc& fade);
    // Ends valid data at the current write point (nothing after it is heard).
    void EndAtWritePoint();

    // Frames written, frames read by the mixer, frames left to hear.
    int64_t Written();
    int64_t ReadPoint();
    int64_t Remaining();

    void SetGain(float gain);
    float Gain();
    // The mixer frame before which this ring is not heard.
    void SetStartAt(int64_t mixer_frame);

    // Mixer side: adds frames x 2 samples (times the gain) into mix, whose first frame is
    // mixer frame first.
    void MixInto(float* mix, size_t frames, int64_t first);
    // The mixer frame the next frame of this ring is heard at when none is pending.
    void SetNextMixerFrame(int64_t mixer_frame);

private:
    int64_t EndOfData() const { return end_ < written_ ? end_ : written_; }

    std::mutex lock_;
    const int64_t frames_;
    std::vector<int16_t> samples_;
    int64_t written_ = 0;
    int64_t read_ = 0;
    int64_t end_ = INT64_MAX;
    float gain_ = 1.0f;
    int64_t start_at_ = 0;
    int64_t next_mixer_frame_ = 0;
};

}  // namespace kv
