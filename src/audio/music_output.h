#pragma once
// The music output as its callers (the soundtrack player, kvtool) see it: named channels
// that start and stop with short fades, seek and take a volume, mixed onto one device whose
// clock the show runs on. How a device is driven is the back ends' business
// (audio/audio_device.h); callers choose one by name.
//
// Threads and locks: every operation may be called from any thread. The output guards its
// channel list and master volume with one lock; each channel guards its own state with its
// own lock, taken after the output's when both are needed. No operation waits for the
// device's mixing thread, which never calls back into callers.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ref_ptr.h"
#include "foundation/stream.h"

namespace kv {

class TMusicPlayer;

// One named source on the output: a file of the show or a composite description.
class TChannel : public TRefObject {
public:
    virtual TMusicPlayer* GetOwner() = 0;
    virtual std::string GetName() = 0;
    // Own volume, 0..1 (initially 1); what is heard is own volume x master volume.
    virtual float GetChannelVolume() = 0;
    virtual void SetChannelVolume(float volume) = 0;
    virtual float GetMasterVolume() = 0;
    virtual void SetMasterVolume(float volume) = 0;
    // The source's duration, ms.
    virtual double Length() = 0;
    // Position in the source, ms (the last saved one when nothing plays).
    virtual double GetPosition() = 0;
    // Moves to ms; a playing channel cross-fades from the old place to the new one.
    virtual void Seek(double ms) = 0;
    // Starts with a fade-in of fade_ms; false when it was playing already.
    virtual bool Play(double fade_ms) = 0;
    // Stops with a fade-out of fade_ms, saving the position; false when it was not playing.
    virtual bool Stop(double fade_ms) = 0;
    virtual bool IsPlaying() = 0;
};

// Maps a name to a stream of the show (null when there is none), and frees one. The
// soundtrack player supplies them; the output calls them on the calling thread of
// CreateChannel and on the threads that open pipelines.
using TStreamOpener = std::function<TRef<TStream>(const std::string& name)>;
using TStreamCloser = std::function<void(TRef<TStream> stream)>;

class TMusicPlayer : public TRefObject {
public:
    // The back end this output drives ("sdl", "null").
    virtual std::string_view BackendName() const = 0;
    // Whether sound is actually heard.
    virtual bool IsAvailable() = 0;
    // Master volume, 0..1 (initially 1), passed to every open channel.
    virtual float GetVolume() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual void SetStreamOpener(TStreamOpener opener) = 0;
    virtual void SetStreamCloser(TStreamCloser closer) = 0;
    // The output's clock, ms: what has been heard. It never jumps and never runs backwards.
    virtual double Clock() = 0;
    // A channel on name, sought to position_ms (-1: the start); null when the source cannot
    // be opened or decoded, or there is no device.
    virtual TRef<TChannel> CreateChannel(const std::string& name, double position_ms) = 0;
};

// The output over the back end called backend ("" the first that probes well, "null" one
// that is never heard and keeps time on the monotonic clock). Null, with one log line that
// says why, when the named back end does not exist or has no device.
TRef<TMusicPlayer> OpenMusicOutput(std::string_view backend = {});

// The back end names, in the order an empty name tries them.
std::vector<std::string> MusicOutputBackends();

}  // namespace kv
