#pragma once
// The two halves of kvtool export meet here: the frames read back on the drawing thread go
// through a bounded queue to the encoder's thread, which converts and encodes each one and
// then the sound up to its end, so picture and sound enter the file in step.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/offline_mix.h"
#include "engine/export_plan.h"
#include "render/pixel_buffer.h"
#include "video/media_writer.h"

namespace kvtool {

// One frame read back, on its way to the encoder.
struct TFrameJob {
    int64_t index = 0;
    kv::TPixelBuffer pixels;
};

// The bounded queue between drawing and encoding.
class TFrameQueue {
public:
    explicit TFrameQueue(size_t capacity) : capacity_(capacity) {}

    // Waits for room; false when the queue was closed (the encoder stopped).
    bool Push(TFrameJob job) {
        std::unique_lock<std::mutex> g(lock_);
        room_.wait(g, [&] { return closed_ || jobs_.size() < capacity_; });
        if (closed_) return false;
        jobs_.push_back(std::move(job));
        ready_.notify_one();
        return true;
    }
    // The next frame; nothing once the queue is finished (or closed) and empty.
    std::optional<TFrameJob> Pop() {
        std::unique_lock<std::mutex> g(lock_);
        ready_.wait(g, [&] { return closed_ || finished_ || !jobs_.empty(); });
        if (closed_ || jobs_.empty()) return std::nullopt;
        TFrameJob job = std::move(jobs_.front());
        jobs_.pop_front();
        room_.notify_one();
        return job;
    }
    // No more frames will come.
    void Finish() {
        std::lock_guard<std::mutex> g(lock_);
        finished_ = true;
        ready_.notify_all();
    }
    // Frame buffers go round between the two threads instead of being made anew.
    kv::TPixelBuffer TakeBuffer() {
        std::lock_guard<std::mutex> g(lock_);
        if (spare_.empty()) return {};
        kv::TPixelBuffer b = std::move(spare_.back());
        spare_.pop_back();
        return b;
    }
    void GiveBack(kv::TPixelBuffer buffer) {
        std::lock_guard<std::mutex> g(lock_);
        if (spare_.size() <= capacity_) spare_.push_back(std::move(buffer));
    }
    // Stop at once: waiting pushes and pops return.
    void Close() {
        std::lock_guard<std::mutex> g(lock_);
        closed_ = true;
        jobs_.clear();
        ready_.notify_all();
        room_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable ready_, room_;
    std::deque<TFrameJob> jobs_;
    std::vector<kv::TPixelBuffer> spare_;
    size_t capacity_;
    bool finished_ = false, closed_ = false;
};

// The encoder's thread: each frame, then the sound up to its end.
class TEncoderThread {
public:
    TEncoderThread(kv::TMediaWriter& writer, const kv::TExportPlan& plan, kv::TOfflineMix* mix,
                   TFrameQueue& queue)
        : writer_(writer), plan_(plan), mix_(mix), queue_(queue), thread_([this] { Run(); }) {}
    // Stops at once unless the frames were all encoded and joined already.
    ~TEncoderThread() {
        queue_.Close();
        Join();
    }

    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    int64_t Done() const { return done_.load(std::memory_order_acquire); }
    bool Failed() const { return failed_.load(std::memory_order_acquire); }
    const std::string& Error() const { return error_; }  // once joined or failed

private:
    void Run() {
        try {
            while (std::optional<TFrameJob> job = queue_.Pop()) {
                if (!writer_.WriteVideo(job->pixels.data.data(), job->pixels.stride, error_) ||
                    !WriteSoundThrough(plan_.SoundFramesThrough(job->index)))
                    return Fail();
                done_.store(job->index + 1, std::memory_order_release);
                queue_.GiveBack(std::move(job->pixels));
            }
        } catch (const std::exception& e) {
            error_ = e.what();
            Fail();
        }
    }

    void Fail() {
        failed_.store(true, std::memory_order_release);
        queue_.Close();
    }

    // Mixes and writes sound until `until` frames of it are written; silence once the
    // mix has ended.
    bool WriteSoundThrough(int64_t until) {
        if (!mix_ || !writer_.HasAudio()) return true;
        while (written_ < until) {
            if (block_left_ == 0) {
                if (!ended_ && !mix_->NextBlock(block_.data())) ended_ = true;
                if (ended_) std::fill(block_.begin(), block_.end(), int16_t(0));
                block_left_ = kv::TOfflineMix::kBlockFrames;
            }
            const size_t at = kv::TOfflineMix::kBlockFrames - block_left_;
            const size_t n = size_t(std::min<int64_t>(int64_t(block_left_), until - written_));
            if (!writer_.WriteAudio(block_.data() + at * 2, n, error_)) return false;
            block_left_ -= n;
            written_ += int64_t(n);
        }
        return true;
    }

    kv::TMediaWriter& writer_;
    const kv::TExportPlan& plan_;
    kv::TOfflineMix* mix_;
    TFrameQueue& queue_;
    std::vector<int16_t> block_ = std::vector<int16_t>(kv::TOfflineMix::kBlockFrames * 2);
    size_t block_left_ = 0;
    bool ended_ = false;
    int64_t written_ = 0;
    std::atomic<int64_t> done_{0};
    std::atomic<bool> failed_{false};
    std::string error_;
    std::thread thread_;
};

}  // namespace kvtool
