#pragma once
// TAudioMixer: the output's mixer. It holds the rings of the playing pipelines and, for the
// device, adds them up (each times its gain, linearly) and clamps the sum to 16 bits. It
// counts the frames it has mixed; a ring added now is first heard at that count.
//
// Threads: Mix runs on the device thread; Add, Remove and the counters on any thread. One
// short lock guards the list (taken by Mix for the whole call, then each ring's own lock).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_ring.h"

namespace kv {

class TAudioMixer : public TAudioMixSource {
public:
    void Add(std::shared_ptr<TAudioRing> ring);
    void Remove(const TAudioRing* ring);
    size_t RingCount();
    // Frames mixed so far.
    int64_t MixedFrames();

    void Mix(int16_t* out, size_t frames) override;

private:
    std::mutex lock_;
    std::vector<std::shared_ptr<TAudioRing>> rings_;
    std::vector<float> sum_;
    int64_t mixed_ = 0;
};

}  // namespace kv
