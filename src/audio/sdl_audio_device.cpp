/*
 * Drives an SDL audio device whose callback thread pulls the mix source and counts the frames it
 * hands over; FramesHeard turns those counts into a smoothed position for other threads. Open sets
 * the counters and source before the device exists, and Close stops callbacks before dropping the
 * source and subsystem.
 */
#include "audio/sdl_audio_device.h"

#include <SDL.h>

#include <algorithm>

#include "audio/audio_format.h"
#include "foundation/clock.h"

namespace kv {

TSdlAudioDevice::~TSdlAudioDevice() {
    Close();
}

bool TSdlAudioDevice::Probe() {
    // An audio subsystem already started elsewhere is only queried, never stopped here.
    const bool was_init = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    if (!was_init && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    const bool any = SDL_GetCurrentAudioDriver() != nullptr;
    if (!was_init) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return any;
}

bool TSdlAudioDevice::Open(TAudioMixSource& source, std::string& error) {
    // Reopening first releases any device and subsystem this object holds.
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL_InitSubSystem(SDL_INIT_AUDIO): ") + SDL_GetError();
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
    // Source and counters are set before the device exists, so the first callback finds them
    // ready.
    source_ = &source;
    consumed_ = 0;
    consumed_before_ = 0;
    callback_us_ = 0;
    heard_ = 0;
    // No changes allowed: SDL converts to what the hardware takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error = std::string("SDL_OpenAudioDevice: ") + SDL_GetError();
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
    const int64_t before = consumed_before_.load();
    const int64_t at_us = callback_us_.load();
    int64_t heard = 0;
    if (at_us != 0) {
        // At a callback the device still holds its buffer of what came before; it plays on
        // at its rate until the next one.
        const int64_t since = std::max<int64_t>(0, int64_t(TickCountMicro()) - at_us);
        const int64_t played = since * kCommonAudioFormat.rate / 1000000;
        // With a 1024-frame buffer and 10240 frames handed over before the last callback, 10 ms
        // later (441 frames) the estimate is 9657; after about 23 ms it stops at 10240.
        heard = std::min(before - buffer_frames_ + played, before);
    }
    heard = std::max<int64_t>(heard, 0);
    // Never back: a later callback may start from a little behind the estimate.
    int64_t last = heard_.load();
    // Only raises heard_; a failed exchange reloads last and retries while the estimate is still
    // ahead.
    while (heard > last && !heard_.compare_exchange_weak(last, heard)) {
    }
    return std::max(heard, last);
}

void TSdlAudioDevice::Close() {
    if (device_ != 0) {
        // Waits for a running callback: the mixer is not called after this.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    source_ = nullptr;
    // The subsystem is quit only when Open started it.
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
    // fetch_add returns the count before this buffer, which is what the device had been given when
    // it asked for more.
    const int64_t before = device->consumed_.fetch_add(int64_t(frames));
    device->consumed_before_.store(before);
    device->callback_us_.store(int64_t(TickCountMicro()));
}

}  // namespace kv
