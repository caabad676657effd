/*
 * Holds pipelines awaiting retirement in a list shared between the killer and its background
 * thread. Add appends and wakes the thread, Run polls and retires pipelines whose delay has
 * passed, and the destructor stops the thread and retires what remains on the calling thread.
 */
#include "audio/channel_killer.h"

#include <algorithm>

#include "audio/music_channel.h"

namespace kv {

TChannelKiller::TChannelKiller() : shared_(std::make_shared<TShared>()) {
    std::shared_ptr<TShared> shared = shared_;
    // Run is static and receives its own shared_ptr copy, so a thread still running after
    // StopAudioThread's timeout touches only the shared state, never the destroyed killer.
    thread_ = StartAudioThread([shared](TAudioThread& self) { Run(shared, self); }, "TChannelKiller");
}

TChannelKiller::~TChannelKiller() {
    StopAudioThread(thread_, "TChannelKiller");
    std::vector<std::shared_ptr<TMusicChannel>> left;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        left.swap(shared_->pending);
    }
    for (const std::shared_ptr<TMusicChannel>& pipeline : left) pipeline->Retire();
}

void TChannelKiller::Add(std::shared_ptr<TMusicChannel> pipeline) {
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        shared_->pending.push_back(std::move(pipeline));
    }
    if (thread_) thread_->Wake();
}

size_t TChannelKiller::Pending() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->pending.size();
}

void TChannelKiller::Run(const std::shared_ptr<TShared>& shared, TAudioThread& self) {
    while (!self.Terminated()) {
        bool any;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            any = !shared->pending.empty();
        }
        // Polls every 10 ms while something is pending and every 100 ms when idle; a Wake from Add
        // cuts either wait short.
        self.WaitWake(any ? 10 : 100);
        if (self.Terminated()) break;
        std::vector<std::shared_ptr<TMusicChannel>> due;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            // stable_partition moves due pipelines to the tail in their original order, so one
            // erase removes them all; Retire then runs after the list lock is released.
            auto split = std::stable_partition(shared->pending.begin(), shared->pending.end(),
                                               [](const std::shared_ptr<TMusicChannel>& p) { return !p->DisposalDue(); });
            due.assign(split, shared->pending.end());
            shared->pending.erase(split, shared->pending.end());
        }
        for (const std::shared_ptr<TMusicChannel>& pipeline : due) pipeline->Retire();
    }
}

}  // namespace kv
