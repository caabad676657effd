// The background worker: jobs in the order posted, a failing job not ending the worker,
// and a stop that waits for the running job and drops the queued ones.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "model/background_jobs.h"

namespace kv {
namespace {

TEST(BackgroundJobs, RunInOrderAndSurviveAFailingJob) {
    TBackgroundJobs jobs;
    std::mutex lock;
    std::vector<int> ran;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(jobs.Post([&, i] {
            if (i == 2) throw std::runtime_error("broken picture");
            std::lock_guard guard(lock);
            ran.push_back(i);
        }));
    }
    jobs.Drain();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(jobs.Finished(), 5);
    EXPECT_FALSE(jobs.Post(nullptr));
}

TEST(BackgroundJobs, StopWaitsForTheRunningJobAndDropsTheRest) {
    TBackgroundJobs jobs;
    std::promise<void> started, release;
    std::shared_future<void> go = release.get_future().share();
    std::atomic<int> ran{0};
    jobs.Post([&] {
        started.set_value();
        go.wait();
        ++ran;
    });
    jobs.Post([&] { ++ran; });
    started.get_future().wait();
    // Stop from another thread while the first job runs: it waits for that job only.
    auto stopped = std::async(std::launch::async, [&] { jobs.Stop(); });
    while (!jobs.Stopping()) std::this_thread::yield();
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    release.set_value();
    stopped.get();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_FALSE(jobs.Post([&] { ++ran; }));
    jobs.Drain();  // returns at once once stopped
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace kv
