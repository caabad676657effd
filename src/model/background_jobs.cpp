/*
 * Runs posted jobs one at a time, in order, on a single worker thread that Post starts with the
 * first job. One mutex guards the queue, the busy and stopping flags and the finished count. The
 * worker takes the front job under the lock, runs it unlocked, then relocks to count it and wake
 * Drain once the queue is empty. Stop sets the flag, drops the queue and joins the worker outside
 * the lock, so Post refuses and Drain returns from then on.
 */
#include "model/background_jobs.h"

#include <exception>
#include <string>
#include <utility>

#include "foundation/log.h"

namespace kv {

TBackgroundJobs::~TBackgroundJobs() {
    Stop();
}

bool TBackgroundJobs::Post(TJob job) {
    if (!job) return false;
    std::lock_guard guard(lock_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    wake_.notify_one();
    return true;
}

void TBackgroundJobs::Drain() {
    std::unique_lock guard(lock_);
    // busy_ covers the job already taken off the queue: an empty queue alone does not mean that
    // job has finished.
    idle_.wait(guard, [this] { return (jobs_.empty() && !busy_) || stopping_; });
}

void TBackgroundJobs::Stop() {
    std::thread worker;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        jobs_.clear();
        // Moved out under the lock so a second Stop finds nothing to join; the join happens after
        // unlocking because the worker must relock to finish its job.
        worker = std::move(worker_);
        wake_.notify_all();
        idle_.notify_all();
    }
    if (worker.joinable()) worker.join();
}

int64_t TBackgroundJobs::Finished() const {
    std::lock_guard guard(lock_);
    return finished_;
}

bool TBackgroundJobs::Stopping() const {
    std::lock_guard guard(lock_);
    return stopping_;
}

void TBackgroundJobs::Run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) break;
        TJob job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        guard.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            LogMessage(std::string("Background job failed: ") + e.what());
        } catch (...) {
            LogMessage("Background job failed");
        }
        // What the job captured goes here, outside the lock.
        job = nullptr;
        guard.lock();
        busy_ = false;
        ++finished_;
        if (jobs_.empty()) idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

}  // namespace kv
