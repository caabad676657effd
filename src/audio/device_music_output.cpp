/*
 * Runs one music output over an audio device and the shared output core. Open opens the device on
 * the core's mixer and starts it. CreateChannel detects a name's format and builds a TChannelMusic
 * handle that must open its first decoder; it gives the handle the output's volume and start
 * position, and only then adds it to the core's handle list. SetVolume, PumpNow, OpenChannelCount
 * and Dispose walk that list under the core's handles lock, while lock_ guards the open flag, the
 * volume and the timer made on first use.
 */
#include "audio/device_music_output.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "audio/audio_format.h"
#include "audio/channel_music.h"
#include "audio/output_core.h"
#include "audio/timer_channel.h"
#include "foundation/log.h"

namespace kv {

TMusicPlayerClass::TMusicPlayerClass(std::unique_ptr<TAudioDevice> device, const TAudioDecoderRegistry& registry,
                                     bool pump_threads)
    : device_(std::move(device)), core_(std::make_shared<TOutputCore>(registry, pump_threads)) {}

TMusicPlayerClass::~TMusicPlayerClass() = default;

// The device is closed first so the mixer is no longer pulled. Then every handle still held
// elsewhere is detached and dropped from the list, and only after that is the core shut down.
void TMusicPlayerClass::Dispose() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (open_) device_->Close();  // the mixer is not called after this
        open_ = false;
    }
    {
        std::lock_guard<std::mutex> handles(core_->HandlesLock());
        for (TChannelMusic* handle : core_->Handles()) handle->Detach();
        core_->Handles().clear();
    }
    core_->Shutdown();
    timer_.reset();
    TMusicPlayer::Dispose();
}

bool TMusicPlayerClass::Open(std::string& error) {
    std::lock_guard<std::mutex> guard(lock_);
    if (open_) return true;
    if (!device_->Open(core_->Mixer(), error)) return false;
    device_->SetRunning(true);
    open_ = true;
    return true;
}

TAudioMixer& TMusicPlayerClass::Mixer() {
    return core_->Mixer();
}

float TMusicPlayerClass::GetVolume() {
    std::lock_guard<std::mutex> guard(lock_);
    return volume_;
}

void TMusicPlayerClass::SetVolume(float volume) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        volume_ = volume;
    }
    // volume_ is what later channels start with; handles already open get the new volume here.
    std::lock_guard<std::mutex> handles(core_->HandlesLock());
    for (TChannelMusic* handle : core_->Handles()) handle->SetMasterVolume(volume);
}

void TMusicPlayerClass::SetStreamOpener(TStreamOpener opener) {
    core_->SetOpener(std::move(opener));
}

void TMusicPlayerClass::SetStreamCloser(TStreamCloser closer) {
    core_->SetCloser(std::move(closer));
}

double TMusicPlayerClass::Clock() {
    // The timer is made on the first call after Open and reads frames the device has been heard
    // playing: 44100 frames at 44.1 kHz read as 1000 ms. Before Open this returns 0 and makes
    // nothing; the final Clock call runs outside lock_.
    TTimerChannel* timer;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!timer_) {
            if (!open_) return 0;
            TAudioDevice* device = device_.get();
            timer_ = std::make_unique<TTimerChannel>(
                [device] { return double(device->FramesHeard()) * 1000.0 / kCommonAudioFormat.rate; });
            timer_->Start();
        }
        timer = timer_.get();
    }
    return timer->Clock();
}

TRef<TChannel> TMusicPlayerClass::CreateChannel(const std::string& name, double position_ms) {
    float volume;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!open_) return nullptr;
        volume = volume_;
    }
    const TAudioDecoderRegistry& registry = core_->Registry();
    TMediaInfo info;
    // Streamless rows, such as composite descriptions, are detected by name alone; other names are
    // opened only to detect their format, and the stream is closed again at once.
    if (registry.IsStreamless(name)) {
        info = registry.Detect(nullptr, name);
    } else {
        TRef<TStream> stream = core_->OpenStream(name);
        if (!stream) {
            LogMessage("+++++++++++++++++++ CreateChannel: cannot open " + name);
            return nullptr;
        }
        info = registry.Detect(stream.get(), name);
        core_->CloseStream(std::move(stream));
    }
    if (info.type == TAudioFormatType::Unknown) {
        LogMessage("+++++++++++++++++++ CreateChannel: not a sound this output can decode: " + name);
        return nullptr;
    }
    auto handle = MakeRef<TChannelMusic>(core_, this, name, info);
    if (!handle->OpenFirst()) {
        LogMessage("+++++++++++++++++++ CreateChannel: cannot decode " + name);
        return nullptr;
    }
    // A volume of exactly 1 is left unset; a negative position_ms skips the seek.
    if (volume != 1.0f) handle->SetMasterVolume(volume);
    if (position_ms >= 0) handle->Seek(position_ms);
    // The handle joins the list only once it decodes, so a failed one is never reached by
    // SetVolume, PumpNow or Dispose.
    std::lock_guard<std::mutex> handles(core_->HandlesLock());
    core_->Handles().push_back(handle.get());
    return handle;
}

void TMusicPlayerClass::SetStopLead(int64_t frames) {
    core_->SetStopLead(std::max<int64_t>(frames, 0));
}

void TMusicPlayerClass::PumpNow() {
    // Under the list's lock: a handle being freed waits for it before it leaves the list.
    std::lock_guard<std::mutex> guard(core_->HandlesLock());
    for (TChannelMusic* handle : core_->Handles()) handle->PumpNow();
}

size_t TMusicPlayerClass::OpenChannelCount() {
    std::lock_guard<std::mutex> guard(core_->HandlesLock());
    return core_->Handles().size();
}

std::vector<std::string> MusicOutputBackends() {
    std::vector<std::string> names;
    for (const TAudioBackend& b : AudioBackends()) names.emplace_back(b.name);
    return names;
}

// An empty backend tries each back end in order and returns the first that opens. A non-empty name
// tries only the matching back end and returns null if that one fails to open, so after the loop a
// non-empty name has matched no back end in the list.
TRef<TMusicPlayer> OpenMusicOutput(std::string_view backend) {
    for (const TAudioBackend& b : AudioBackends()) {
        if (!backend.empty() && b.name != backend) continue;
        auto output = MakeRef<TMusicPlayerClass>(b.create());
        std::string error;
        if (output->Open(error)) return output;
        // One line says why there is no sound (an empty name then tries the next back end).
        LogMessage("OpenMusicOutput: " + std::string(b.name) + ": " + error);
        if (!backend.empty()) return nullptr;
    }
    if (!backend.empty() && !FindAudioBackend(backend))
        LogMessage("OpenMusicOutput: no sound back end named " + std::string(backend));
    return nullptr;
}

}  // namespace kv
