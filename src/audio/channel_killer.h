#pragma once
// TChannelKiller: the disposal thread of the output. Pipelines that were stopped, or whose
// data ran out, are handed to it with a delay (the time their tail still plays, see
// TMusicChannel::ScheduleDisposal, on the output core's time); it checks them every 10 ms and retires each once its
// delay has passed: the pipeline leaves its handle's list, the handle keeps its position,
// and the pipeline is freed. With nothing pending it sleeps up to 100 ms at a time.
//
// Threads: Add from any thread; the destructor ends the thread (1000 ms at most, see
// audio_thread.h) and frees what is still pending on the calling thread.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/audio_thread.h"

namespace kv {

class TMusicChannel;

class TChannelKiller {
public:
    TChannelKiller();
    ~TChannelKiller();
    TChannelKiller(const TChannelKiller&) = delete;
    TChannelKiller& operator=(const TChannelKiller&) = delete;

    void Add(std::shared_ptr<TMusicChannel> pipeline);
    size_t Pending();

private:
    struct TShared {
        std::mutex lock;
        std::vector<std::shared_ptr<TMusicChannel>> pending;
    };
    static void Run(const std::shared_ptr<TShared>& shared, TAudioThread& self);

    std::shared_ptr<TShared> shared_;
    TRef<TAudioThread> thread_;
};

}  // namespace kv
