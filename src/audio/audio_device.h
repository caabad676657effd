#pragma once
// What a sound back end implements, and the table of back ends by name. Only the music
// output (audio/music_output.cpp) and the back ends include this header; callers use
// audio/music_output.h.
//
// A device plays one stream in the common format (audio/audio_format.h) that it pulls from
// the output's mixer. Stages: Open (the device is made, not yet pulling), SetRunning
// (pulling starts or pauses; a paused device plays silence and its clock stands), Close
// (after it returns the mixer is never called again).
//
// Threads and locks: Open, SetRunning and Close are called by the output, under its lock,
// never from the mixing thread. Mix runs on the device's own thread (the back end's audio
// callback) and must not block on anything a caller may hold for long: the mixer takes
// only the output's short mixing lock and each ring's lock. FramesHeard may be called from
// any thread and takes no lock (atomics).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kv {

// The output's side of a device: the frames to play.
class TAudioMixSource {
public:
    virtual ~TAudioMixSource() = default;
    // Device thread: writes frames x 2 interleaved 16-bit samples; silence where nothing plays.
    virtual void Mix(int16_t* out, size_t frames) = 0;
};

class TAudioDevice {
public:
    virtual ~TAudioDevice() = default;
    // The back end's name, and the system's name of the driver in use ("pulseaudio").
    virtual std::string_view Name() const = 0;
    virtual std::string DriverName() const = 0;
    // Makes the device in the common format, pulling from source (which outlives the
    // device). False with the reason in error when there is no device.
    virtual bool Open(TAudioMixSource& source, std::string& error) = 0;
    virtual void SetRunning(bool running) = 0;
    // Frames played that have been heard (consumed minus the device's own buffer); it
    // never runs backwards. The output's clock is this at the common rate.
    virtual int64_t FramesHeard() const = 0;
    // Whether a listener hears the device (the null device: no).
    virtual bool IsAudible() const = 0;
    virtual void Close() = 0;
};

// One row of the back end table.
struct TAudioBackend {
    std::string_view name;
    // Whether a device of this kind can be opened here (cheap: no device is made).
    bool (*probe)();
    std::unique_ptr<TAudioDevice> (*create)();
};

// "sdl" (the sound card through SDL) and "null" (never heard, timed on the monotonic
// clock), in the order an empty name tries them.
std::span<const TAudioBackend> AudioBackends();
// Null when no back end is called name.
const TAudioBackend* FindAudioBackend(std::string_view name);

}  // namespace kv
