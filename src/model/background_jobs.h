#pragma once
// TBackgroundJobs: one worker thread that runs jobs in the order they were posted, away
// from the thread that draws (pictures made while slides play: changed drop shadows).
//
//   jobs.Post([state] { state->picture = Make(); state->done = true; });
//   ...
//   jobs.Stop();  // the running job ends, the queued ones are dropped
//
// A job holds what it needs (shared or weak pointers): the object that posted it may be
// gone by the time it runs. Exceptions from a job are logged and go no further.
// Thread: Post, Drain and Stop from any thread but the worker's own.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kv {

class TBackgroundJobs {
public:
    using TJob = std::function<void()>;

    TBackgroundJobs() = default;
    TBackgroundJobs(const TBackgroundJobs&) = delete;
    TBackgroundJobs& operator=(const TBackgroundJobs&) = delete;
    ~TBackgroundJobs();

    // Queues a job; the worker starts with the first one. False once stopped (the job is
    // dropped).
    bool Post(TJob job);
    // Waits until every job posted so far has run.
    void Drain();
    // Waits for the running job, drops the queued ones, ends the worker. Posting fails from
    // now on.
    void Stop();
    // Jobs that have finished (run to their end or thrown).
    int64_t Finished() const;
    // Stop has begun.
    bool Stopping() const;

private:
    void Run();

    mutable std::mutex lock_;
    std::condition_variable wake_, idle_;
    std::deque<TJob> jobs_;
    bool stopping_ = false;
    bool busy_ = false;
    int64_t finished_ = 0;
    std::thread worker_;
};

}  // namespace kv
