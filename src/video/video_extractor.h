#pragma once
// TKvlVideoExtractor: the frames of one video source decoded ahead by a thread of its own
// into a small pool of memory frames, each tagged with the frame it holds (-2: empty).
//
// The drawing thread says which frame it wants (Want) and copies a frame out of the pool
// when one holds it (Fetch). The thread decodes the wanted frame into the buffer whose
// frame is farthest from it, then the frames after it while the pool has buffers holding
// frames already passed. Frame numbers past the end wrap when the source loops, else
// stand at the last frame.
//
// Threads: Want and Fetch on the drawing thread, decoding on the extractor's; the pool and
// the wanted frame change only under the monitor. The thread runs one step below normal
// priority until its first frame is done.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "model/video_feed.h"
#include "video/video_planes.h"
#include "video/video_source.h"

namespace kv {

class TKvlVideoExtractor : public TVideoFeed {
public:
    static constexpr int kPoolSize = 4;
    static constexpr int64_t kEmpty = -2;

    // exact: Fetch waits for every frame asked for (drawing frame by frame off line).
    explicit TKvlVideoExtractor(TRef<TVideoSource> source, bool exact = false, int pool_size = kPoolSize);

    const TVideoFeedInfo& Info() const override { return info_; }
    void Want(int64_t n) override;
    bool Fetch(int64_t n, TVideoFrame& target, double wait_ms) override;

    // The frame number n stands for: wrapped when looping, else within the frames.
    int64_t Normalise(int64_t n) const;
    // The frames the pool holds now (kEmpty for an empty buffer).
    std::vector<int64_t> PoolTags();
    // Frames decoded so far.
    int64_t Decoded();
    TVideoSource* Source() const { return source_.get(); }
    void Stop();

protected:
    void Dispose() override;

private:
    struct TBuffer {
        TRef<TMemoryVideoFrame> frame;
        int64_t tag = kEmpty;
        bool out = false;  // being filled or read, not in the pool
    };

    void Run();
    // The frame to decode next, or kEmpty; under the lock.
    int64_t NextJob() const;
    int Find(int64_t tag) const;
    // How far a frame lies ahead of the one wanted last (frames before it are farthest).
    uint64_t Distance(int64_t tag) const;

    TRef<TVideoSource> source_;
    TVideoFeedInfo info_;
    bool exact_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<TBuffer> pool_;
    int64_t wanted_ = kEmpty;
    int64_t anchor_ = 0;       // the frame wanted last: frames after it are decoded ahead
    int64_t failed_ = kEmpty;  // a frame that could not be decoded is not tried again at once
    int64_t decoded_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace kv
