#include "audio/sdl_audio_device.h"

#include <SDL.h>

#include <algorithm>

#include "audio/audio_format.h"
#include "foundation/log.h"

namespace kv {

TSdlAudioDevice::~TSdlAudioDevice() {
    Close();
}

bool TSdlAudioDevice::Probe() {
    const bool was_init = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    if (!was_init && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    const bool any = SDL_GetCurrentAudioDriver() != nullptr;
    if (!was_init) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return any;
}

bool TSdlAudioDevice::Open(TAudioMixSource& source, std::string& error) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL audio does not start: ") + SDL_GetError();
        return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kCommonAudioFormat.rate;
    want.format = AUDIO_S16SYS;
    want.channels = uint8_t(kCommonAudioFormat.channels);
    want.samples = 1024;
    want.callback = &TSdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    source_ = &source;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error = std::string("SDL_OpenAudioDevice: ") + SDL_GetError();
        LogMessage("TSdlAudioDevice.Open: " + error);
        Close();
        return false;
    }
    buffer_frames_ = have.samples;
    if (const char* driver = SDL_GetCurrentAudioDriver()) driver_ = driver;
    return true;
}

void TSdlAudioDevice::SetRunning(bool running) {
    if (device_ != 0) SDL_PauseAudioDevice(device_, running ? 0 : 1);
}

int64_t TSdlAudioDevice::FramesHeard() const {
    return std::max<int64_t>(0, consumed_.load() - buffer_frames_);
}

void TSdlAudioDevice::Close() {
    if (device_ != 0) {
        // Waits for a running callback: the mixer is not called after this.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    source_ = nullptr;
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
}

void TSdlAudioDevice::Callback(void* self, uint8_t* stream, int bytes) {
    auto* device = static_cast<TSdlAudioDevice*>(self);
    const size_t frames = size_t(bytes) / size_t(kCommonAudioFormat.BytesPerFrame());
    auto* out = reinterpret_cast<int16_t*>(stream);
    if (device->source_)
        device->source_->Mix(out, frames);
    else
        std::fill(out, out + frames * 2, int16_t(0));
    device->consumed_.fetch_add(int64_t(frames));
}

}  // namespace kv
