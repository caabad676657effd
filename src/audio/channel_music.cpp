/*
 * Implements the music channel handle. Every public operation takes the shared state's lock and
 * works on the newest pipeline, the last in state_->pipelines. Build is the only place here that
 * adds a pipeline: it creates and opens it, sets its volume and appends it, while older pipelines
 * stay listed until removed. saved_position carries the playback position when no pipeline is
 * current or a new one fails to open. Detach frees every pipeline at once; Dispose fades out
 * playing pipelines, frees unstarted ones and waits for the rest.
 */
#include "audio/channel_music.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "audio/output_core.h"
#include "foundation/log.h"

namespace kv {

TChannelMusic::TChannelMusic(std::shared_ptr<TOutputCore> core, TMusicPlayer* owner, std::string name,
                             const TMediaInfo& info)
    : core_(std::move(core)),
      name_(std::move(name)),
      info_(info),
      state_(std::make_shared<TChannelState>()),
      owner_(owner) {}

// Null on an empty list; callers must already hold state_->lock.
std::shared_ptr<TMusicChannel> TChannelMusic::Newest() {
    return state_->pipelines.empty() ? nullptr : state_->pipelines.back();
}

std::shared_ptr<TMusicChannel> TChannelMusic::Build() {
    // After Detach nothing new is built, so Seek only records its target and Play fails.
    if (detached_) return nullptr;
    auto pipeline = std::make_shared<TMusicChannel>(core_, state_, name_, info_);
    // A pipeline that fails to open is freed here and never joins the list.
    if (!pipeline->Open()) {
        pipeline->Free();
        return nullptr;
    }
    // Every new pipeline plays at the handle's volume.
    pipeline->SetVolume(own_volume_ * master_volume_);
    state_->pipelines.push_back(pipeline);
    return pipeline;
}

void TChannelMusic::ApplyVolume() {
    // Only the newest pipeline gets the new level; older pipelines that are fading out keep
    // theirs.
    if (std::shared_ptr<TMusicChannel> newest = Newest()) newest->SetVolume(own_volume_ * master_volume_);
}

bool TChannelMusic::OpenFirst() {
    std::lock_guard<std::mutex> guard(state_->lock);
    return Build() != nullptr;
}

void TChannelMusic::Detach() {
    std::vector<std::shared_ptr<TMusicChannel>> pipelines;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        detached_ = true;
        owner_ = nullptr;
        // The position is saved before the list is emptied, so GetPosition still answers after
        // detaching; the pipelines are freed outside the lock.
        if (std::shared_ptr<TMusicChannel> newest = Newest()) state_->saved_position = newest->Position();
        pipelines.swap(state_->pipelines);
    }
    for (const std::shared_ptr<TMusicChannel>& p : pipelines) p->Free();
}

TMusicPlayer* TChannelMusic::GetOwner() {
    std::lock_guard<std::mutex> guard(state_->lock);
    return owner_;
}

float TChannelMusic::GetChannelVolume() {
    std::lock_guard<std::mutex> guard(state_->lock);
    return own_volume_;
}

void TChannelMusic::SetChannelVolume(float volume) {
    std::lock_guard<std::mutex> guard(state_->lock);
    own_volume_ = volume;
    ApplyVolume();
}

float TChannelMusic::GetMasterVolume() {
    std::lock_guard<std::mutex> guard(state_->lock);
    return master_volume_;
}

void TChannelMusic::SetMasterVolume(float volume) {
    std::lock_guard<std::mutex> guard(state_->lock);
    master_volume_ = volume;
    ApplyVolume();
}

double TChannelMusic::GetPosition() {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (std::shared_ptr<TMusicChannel> newest = Newest()) return newest->Position();
    return state_->saved_position;
}

void TChannelMusic::Seek(double ms) {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (detached_) return;
    // Negative targets clamp to 0.
    ms = std::max(ms, 0.0);
    std::shared_ptr<TMusicChannel> newest = Newest();
    // An unstarted newest is prefilled in place; a playing one is cross-faded into a new pipeline;
    // a stopped or missing one gets a new prefilled pipeline that is not started. When Build
    // fails, the target goes to saved_position so a later Play resumes there.
    if (newest && newest->State() == TMusicChannel::TState::NotStarted) {
        newest->Prefill(ms);
    } else if (newest && newest->State() == TMusicChannel::TState::Playing) {
        // The old pipeline fades out as the new one fades in, from the same mixer frame.
        const int64_t fade_heard_at = newest->Stop(10);
        if (std::shared_ptr<TMusicChannel> next = Build()) {
            next->Prefill(ms);
            next->Start(10, fade_heard_at);
        } else {
            state_->saved_position = ms;
        }
    } else if (std::shared_ptr<TMusicChannel> next = Build()) {
        next->Prefill(ms);
    } else {
        state_->saved_position = ms;
    }
}

bool TChannelMusic::Play(double fade_ms) {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (detached_) return false;
    std::shared_ptr<TMusicChannel> newest = Newest();
    // Already playing returns false without a restart. A stopped newest is not reused: a new
    // pipeline is built and prefilled from saved_position, which Stop recorded.
    if (newest && newest->State() == TMusicChannel::TState::Playing) return false;
    if (!newest || newest->State() == TMusicChannel::TState::Stopped) {
        newest = Build();
        if (!newest) return false;
        newest->Prefill(state_->saved_position);
    }
    return newest->Start(fade_ms);
}

bool TChannelMusic::Stop(double fade_ms) {
    std::lock_guard<std::mutex> guard(state_->lock);
    std::shared_ptr<TMusicChannel> newest = Newest();
    if (!newest || newest->State() != TMusicChannel::TState::Playing) return false;
    // Recorded when Stop is called, before the fade begins, so a later Play resumes from this
    // point.
    state_->saved_position = newest->Position();
    newest->Stop(fade_ms);
    return true;
}

bool TChannelMusic::IsPlaying() {
    std::lock_guard<std::mutex> guard(state_->lock);
    std::shared_ptr<TMusicChannel> newest = Newest();
    return newest && newest->State() == TMusicChannel::TState::Playing;
}

void TChannelMusic::PumpNow() {
    std::vector<std::shared_ptr<TMusicChannel>> pipelines;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        // Copied so PumpStep runs without the handle's lock and other operations can proceed while
        // pipelines decode.
        pipelines = state_->pipelines;
    }
    for (const std::shared_ptr<TMusicChannel>& p : pipelines) p->PumpStep();
}

size_t TChannelMusic::PipelineCount() {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->pipelines.size();
}

void TChannelMusic::Dispose() {
    {
        // The handle first leaves the core's handle list, with the core's handle lock taken on its
        // own rather than inside the state lock.
        std::lock_guard<std::mutex> handles(core_->HandlesLock());
        std::erase(core_->Handles(), this);
    }
    std::vector<std::shared_ptr<TMusicChannel>> unstarted;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        for (const std::shared_ptr<TMusicChannel>& p : state_->pipelines) {
            // Playing pipelines get a 10 ms fade-out. Unstarted ones are collected and removed
            // from the list here, then freed after the lock is released.
            if (p->State() == TMusicChannel::TState::Playing) p->Stop(10);
            if (p->State() == TMusicChannel::TState::NotStarted) unstarted.push_back(p);
        }
        std::erase_if(state_->pipelines, [](const std::shared_ptr<TMusicChannel>& p) {
            return p->State() == TMusicChannel::TState::NotStarted;
        });
    }
    for (const std::shared_ptr<TMusicChannel>& p : unstarted) p->Free();
    // Without pump threads, the remaining pipelines are freed immediately.
    if (!core_->PumpThreads()) {
        // Offline nothing plays in real time: no tail to wait for.
        std::vector<std::shared_ptr<TMusicChannel>> rest;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            rest.swap(state_->pipelines);
        }
        for (const std::shared_ptr<TMusicChannel>& p : rest) p->Free();
    }
    int checks = 0;
    // Up to 300 checks 10 ms apart, about 3 s, for the list to empty; the lock is released during
    // each sleep so pipelines can be retired meanwhile.
    for (; checks < 300; ++checks) {
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            if (state_->pipelines.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // checks reaches 300 only if the list never emptied during the loop.
    if (checks == 300)
        LogMessage("+++++++++++++++++++ TChannelMusic " + name_ +
                   ": pipelines still playing after 300 checks are left to the disposal thread");
    TChannel::Dispose();
}

}  // namespace kv
