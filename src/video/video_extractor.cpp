/*
 * Runs one decoding thread per source that fills a small pool of memory frames and hands copies of
 * them to the drawing thread. Want and Fetch move the anchor and the wanted frame under lock_. Run
 * then picks its next job with NextJob, evicts the buffer that Distance ranks farthest, and
 * decodes into it outside the lock. While that decode runs, the buffer is marked out so neither
 * side touches it. changed_ is notified on every change to the pool or the requests, and every
 * wait rechecks its condition under lock_; Stop must run before the source or pool is released,
 * which Dispose keeps.
 */
#include "video/video_extractor.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <limits>

namespace kv {

namespace {

// Exact feeds wait this long at most for one frame.
constexpr double kExactWaitMs = 20000;

// setpriority with PRIO_PROCESS and a thread id from gettid changes only the calling thread's nice
// value on Linux; a failure is ignored.
void SetThreadNice(int nice) {
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
}

}  // namespace

TKvlVideoExtractor::TKvlVideoExtractor(TRef<TVideoSource> source, bool exact, int pool_size)
    : source_(std::move(source)), exact_(exact) {
    const TVideoProps& p = source_->Props();
    info_.width = p.width;
    info_.height = p.height;
    info_.fps = p.fps;
    info_.frames = p.frame_count;
    info_.duration_ms = p.duration_ms;
    info_.loops = source_->Loops();
    info_.field_order = p.field_order == TFieldOrder::TopFirst ? 1 : p.field_order == TFieldOrder::BottomFirst ? 2 : 0;
    info_.kind = p.format == TDecodeFormat::Rgba ? TVideoFrame::Kind::Rgba : TVideoFrame::Kind::Yuv;
    // The pool is never empty; each buffer is allocated once at the video's size and kind and
    // reused for every frame.
    pool_.resize(size_t(std::max(pool_size, 1)));
    for (TBuffer& b : pool_) b.frame = MakeRef<TMemoryVideoFrame>(info_.width, info_.height, info_.kind);
    // The thread starts last, once the info_ and pool_ it reads are set.
    thread_ = std::thread([this] { Run(); });
}

void TKvlVideoExtractor::Dispose() {
    // The thread is joined before the source and pool are released, since Run uses both.
    Stop();
    source_.reset();
    pool_.clear();
    TVideoFeed::Dispose();
}

void TKvlVideoExtractor::Stop() {
    {
        std::lock_guard guard(lock_);
        // Set under the lock so a waiter cannot miss it between checking its predicate and
        // starting to wait.
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// With 10 frames, 23 gives 3 when looping and 9 otherwise; with an unknown frame count only
// negatives change.
int64_t TKvlVideoExtractor::Normalise(int64_t n) const {
    if (n < 0) n = 0;
    if (info_.frames <= 0) return n;
    if (info_.loops) return n % info_.frames;
    return std::min(n, info_.frames - 1);
}

int TKvlVideoExtractor::Find(int64_t tag) const {
    // Buffers marked out are skipped: their content is being rewritten or copied.
    for (size_t i = 0; i < pool_.size(); ++i)
        if (pool_[i].tag == tag && !pool_[i].out) return int(i);
    return -1;
}

void TKvlVideoExtractor::Want(int64_t n) {
    n = Normalise(n);
    {
        std::lock_guard guard(lock_);
        // Moving to another frame clears the failure, so a frame that failed may be tried again.
        if (n != anchor_) failed_ = kEmpty;
        anchor_ = n;
        // A frame already in the pool is not requested again.
        if (Find(n) < 0) wanted_ = n;
    }
    // Also for a frame held already: the frames after it are decoded ahead.
    changed_.notify_all();
}

uint64_t TKvlVideoExtractor::Distance(int64_t tag) const {
    if (tag == kEmpty) return std::numeric_limits<uint64_t>::max();
    // Looping: frames are counted forward with wrap, e.g. 10 frames, anchor 8 and tag 1 give ((1 -
    // 8) % 10 + 10) % 10 = 3.
    if (info_.loops && info_.frames > 0) return uint64_t(((tag - anchor_) % info_.frames + info_.frames) % info_.frames);
    // Frames before the anchor rank above every frame ahead (2^62 plus the gap) and below an empty
    // buffer.
    return tag >= anchor_ ? uint64_t(tag - anchor_) : (uint64_t(1) << 62) + uint64_t(anchor_ - tag);
}

int64_t TKvlVideoExtractor::NextJob() const {
    // A pending request comes first unless it is the frame that just failed.
    if (wanted_ != kEmpty && wanted_ != failed_) return wanted_;
    if (exact_) return kEmpty;
    // Ahead of the frame wanted last, while buffers hold frames outside that window.
    for (size_t k = 1; k < pool_.size(); ++k) {
        const int64_t f = Normalise(anchor_ + int64_t(k));
        // Stops on wrapping back to the anchor or reaching the failed frame.
        if (f == anchor_ || f == failed_) break;
        bool held = false;
        for (const TBuffer& b : pool_) held |= b.tag == f;
        if (held) continue;
        // Reads ahead only when some free buffer is empty or holds a frame before the anchor or at
        // least a pool's length after it; otherwise the pool already holds the window.
        for (const TBuffer& b : pool_)
            if (!b.out && Distance(b.tag) >= pool_.size()) return f;
        return kEmpty;
    }
    return kEmpty;
}

void TKvlVideoExtractor::Run() {
    SetThreadNice(1);
    bool first = true;
    std::unique_lock lock(lock_);
    for (;;) {
        int64_t job = kEmpty;
        changed_.wait(lock, [&] {
            if (stop_) return true;
            job = NextJob();
            return job != kEmpty;
        });
        if (stop_) return;
        // The wanted frame may have arrived meanwhile, so the request is dropped without decoding.
        if (Find(job) >= 0) {
            if (wanted_ == job) wanted_ = kEmpty;
            continue;
        }
        // The buffer farthest from the frame wanted: empty ones first, then frames before
        // it, then those far after it.
        int victim = -1;
        uint64_t far = 0;
        for (size_t i = 0; i < pool_.size(); ++i) {
            const TBuffer& b = pool_[i];
            if (b.out) continue;
            const uint64_t d = Distance(b.tag);
            // Largest Distance wins, and an empty buffer has the largest of all.
            if (victim < 0 || d > far) {
                victim = int(i);
                far = d;
            }
        }
        // Every buffer is out: wait for a Fetch to hand one back.
        if (victim < 0) {
            changed_.wait(lock);
            continue;
        }
        TBuffer& buffer = pool_[size_t(victim)];
        buffer.out = true;
        TRef<TMemoryVideoFrame> frame = buffer.frame;
        // Decoding runs without the lock so Want and Fetch are not held up.
        lock.unlock();
        const bool ok = source_->GetFrame(job, *frame);
        if (first && ok) {
            first = false;
            SetThreadNice(0);
        }
        lock.lock();
        buffer.out = false;
        // A failed decode leaves the buffer empty and records the frame in failed_, which ends
        // Fetch's wait and keeps NextJob from retrying it.
        buffer.tag = ok ? job : kEmpty;
        // Failed attempts are counted as well.
        ++decoded_;
        if (!ok) failed_ = job;
        if (wanted_ == job) wanted_ = kEmpty;
        changed_.notify_all();
    }
}

bool TKvlVideoExtractor::Fetch(int64_t n, TVideoFrame& target, double wait_ms) {
    n = Normalise(n);
    if (exact_) wait_ms = std::max(wait_ms, kExactWaitMs);
    std::unique_lock lock(lock_);
    int i = Find(n);
    if (i < 0 && wait_ms > 0) {
        // A new request resets anchor and failure and wakes Run; repeating the same request only
        // waits.
        if (wanted_ != n) {
            wanted_ = n;
            anchor_ = n;
            failed_ = kEmpty;
            changed_.notify_all();
        }
        // Ends when the frame is in the pool, its decode failed, Stop ran, or the time ran out;
        // the predicate sets i.
        changed_.wait_for(lock, std::chrono::duration<double, std::milli>(wait_ms),
                          [&] { return (i = Find(n)) >= 0 || failed_ == n || stop_; });
    }
    if (i < 0) return false;
    TBuffer& buffer = pool_[size_t(i)];
    // Marked out while copying without the lock, so Run cannot pick this buffer to overwrite.
    buffer.out = true;
    TRef<TMemoryVideoFrame> frame = buffer.frame;
    lock.unlock();
    const bool ok = CopyToFrame(frame->View(), target);
    lock.lock();
    buffer.out = false;
    // Wakes Run, which may be waiting for a buffer to come back.
    changed_.notify_all();
    return ok;
}

std::vector<int64_t> TKvlVideoExtractor::PoolTags() {
    std::lock_guard guard(lock_);
    std::vector<int64_t> tags;
    for (const TBuffer& b : pool_) tags.push_back(b.tag);
    return tags;
}

int64_t TKvlVideoExtractor::Decoded() {
    std::lock_guard guard(lock_);
    return decoded_;
}

}  // namespace kv
