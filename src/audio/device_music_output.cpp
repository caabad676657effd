#include "audio/device_music_output.h"

#include <algorithm>
#include <utility>

#include "audio/audio_format.h"
#include "foundation/log.h"

namespace kv {

TDeviceMusicOutput::TDeviceMusicOutput(std::unique_ptr<TAudioDevice> device) : device_(std::move(device)) {}

TDeviceMusicOutput::~TDeviceMusicOutput() {
    std::lock_guard<std::mutex> guard(lock_);
    if (open_) device_->Close();
}

bool TDeviceMusicOutput::Open(std::string& error) {
    std::lock_guard<std::mutex> guard(lock_);
    if (open_) return true;
    if (!device_->Open(*this, error)) return false;
    device_->SetRunning(true);
    open_ = true;
    return true;
}

float TDeviceMusicOutput::GetVolume() {
    std::lock_guard<std::mutex> guard(lock_);
    return volume_;
}

void TDeviceMusicOutput::SetVolume(float volume) {
    std::lock_guard<std::mutex> guard(lock_);
    volume_ = volume;
}

void TDeviceMusicOutput::SetStreamOpener(TStreamOpener opener) {
    std::lock_guard<std::mutex> guard(lock_);
    opener_ = std::move(opener);
}

void TDeviceMusicOutput::SetStreamCloser(TStreamCloser closer) {
    std::lock_guard<std::mutex> guard(lock_);
    closer_ = std::move(closer);
}

double TDeviceMusicOutput::Clock() {
    return double(device_->FramesHeard()) * 1000.0 / kCommonAudioFormat.rate;
}

TRef<TChannel> TDeviceMusicOutput::CreateChannel(const std::string& /*name*/, double /*position_ms*/) {
    // No pipelines yet: nothing can be decoded.
    return nullptr;
}

void TDeviceMusicOutput::Mix(int16_t* out, size_t frames) {
    std::fill(out, out + frames * size_t(kCommonAudioFormat.channels), int16_t(0));
}

std::vector<std::string> MusicOutputBackends() {
    std::vector<std::string> names;
    for (const TAudioBackend& b : AudioBackends()) names.emplace_back(b.name);
    return names;
}

TRef<TMusicPlayer> OpenMusicOutput(std::string_view backend) {
    for (const TAudioBackend& b : AudioBackends()) {
        if (!backend.empty() && b.name != backend) continue;
        if (backend.empty() && !b.probe()) continue;
        auto output = MakeRef<TDeviceMusicOutput>(b.create());
        std::string error;
        if (output->Open(error)) return output;
        LogMessage("OpenMusicOutput: " + std::string(b.name) + ": " + error);
        if (!backend.empty()) return nullptr;
    }
    if (!backend.empty() && !FindAudioBackend(backend))
        LogMessage("OpenMusicOutput: no sound back end named " + std::string(backend));
    return nullptr;
}

}  // namespace kv
