// The table of sound back ends.
#include <array>
#include <memory>

#include "audio/audio_device.h"
#include "audio/null_audio_device.h"
#include "audio/sdl_audio_device.h"

namespace kv {

namespace {

// The sound card comes first in the order an empty name tries. The null back end's probe always
// succeeds, so it serves as the last resort.
const std::array<TAudioBackend, 2> kBackends{{
    {"sdl", &TSdlAudioDevice::Probe, [] { return std::unique_ptr<TAudioDevice>(new TSdlAudioDevice()); }},
    {"null", [] { return true; }, [] { return std::unique_ptr<TAudioDevice>(new TNullAudioDevice()); }},
}};

}  // namespace

std::span<const TAudioBackend> AudioBackends() {
    return kBackends;
}

// Exact-match linear search over the two rows.
const TAudioBackend* FindAudioBackend(std::string_view name) {
    for (const TAudioBackend& b : kBackends)
        if (b.name == name) return &b;
    return nullptr;
}

}  // namespace kv
