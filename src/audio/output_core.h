#pragma once
// TOutputCore: what the music output shares with its channel handles and their pipelines,
// and which outlives the output while any of them is still held: the mixer, the decoder
// table, the stream opener and closer, the disposal thread and the list of open handles.
//
// Locks, in the order they may be taken: the handle list's lock, then a handle's lock,
// then a pipeline's fill lock, then a ring's lock (the mixer's lock comes before a ring's).
// The opener lock and the disposal thread's lock are taken alone.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_mixer.h"
#include "audio/music_output.h"

namespace kv {

class TChannelKiller;
class TChannelMusic;

class TOutputCore {
public:
    // Without pump threads, pipelines are filled only by PumpStep calls on the owner's
    // thread (offline mixing and tests), and time is the sound mixed so far: disposal
    // delays then pass as the mixer is pulled, not as the wall clock runs.
    TOutputCore(const TAudioDecoderRegistry& registry, bool pump_threads);
    ~TOutputCore();

    TAudioMixer& Mixer() { return mixer_; }
    const TAudioDecoderRegistry& Registry() const { return registry_; }
    bool PumpThreads() const { return pump_threads_; }
    // ms: the tick clock, or the sound mixed without pump threads.
    double Now();
    // How far after the mixer's read point a stop starts its fade, in frames (see
    // TMusicPlayerClass::SetStopLead).
    int64_t StopLead() const { return stop_lead_.load(std::memory_order_relaxed); }
    void SetStopLead(int64_t frames) { stop_lead_.store(frames, std::memory_order_relaxed); }

    void SetOpener(TStreamOpener opener);
    void SetCloser(TStreamCloser closer);
    // The opener's stream for name (null when there is none, no opener, or it throws).
    TRef<TStream> OpenStream(const std::string& name);
    void CloseStream(TRef<TStream> stream);

    // The disposal thread, made on first use; null once the core has shut down.
    TChannelKiller* Killer();
    // Frees every pipeline the disposal thread still holds and ends it; later pipelines
    // are freed at once by whoever retires them.
    void Shutdown();

    // The open handles (the output's list).
    std::mutex& HandlesLock() { return handles_lock_; }
    std::vector<TChannelMusic*>& Handles() { return handles_; }

private:
    const TAudioDecoderRegistry& registry_;
    const bool pump_threads_;
    std::atomic<int64_t> stop_lead_{44100 / 40};
    TAudioMixer mixer_;
    std::mutex opener_lock_;
    TStreamOpener opener_;
    TStreamCloser closer_;
    std::mutex killer_lock_;
    std::unique_ptr<TChannelKiller> killer_;
    bool shut_down_ = false;
    std::mutex handles_lock_;
    std::vector<TChannelMusic*> handles_;
};

}  // namespace kv
