// kvtool sound SHOW NAME... [--from MS] [--for MS] [--volume V]
// Plays each NAME of the show on its own channel of the real sound output, all started
// together with the 10 ms fade-in, from --from ms of each (default: the start). It stops
// them (10 ms fade-out) after --for ms of the output's clock, or when all have reached
// their end, waits for the tails, and prints one JSON line:
//   {"driver": "pulseaudio", "played": 1000, "clock": 1130}
// played: ms of the output clock from the start to the stop; clock: the output clock at
// the end. --volume is the output's master volume (0..1, default 1).
// Without a sound device nothing is played: {"driver": null, "played": 0, "clock": 0} and
// exit 0. A NAME that is not in the show or cannot be decoded: exit 1 with the error.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/device_music_output.h"
#include "audio/music_output.h"
#include "commands.h"
#include "foundation/clock.h"
#include "foundation/exceptions.h"
#include "json_out.h"
#include "package/show_locator.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

namespace {

// "name?n" asks for audio stream n of the file name.
std::string FileOf(const std::string& name) {
    const size_t q = name.rfind('?');
    if (q == std::string::npos || q + 1 == name.size()) return name;
    for (size_t i = q + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    return name.substr(0, q);
}

void Print(const std::string& driver, double played, double clock) {
    std::string line = "{\"driver\": ";
    if (driver.empty())
        line += "null";
    else
        AppendJsonString(line, driver);
    line += ", \"played\": " + std::to_string(std::llround(played)) +
            ", \"clock\": " + std::to_string(std::llround(clock)) + "}";
    std::printf("%s\n", line.c_str());
}

}  // namespace

int RunSound(const std::vector<std::string>& args) {
    std::string show_path;
    std::vector<std::string> names;
    double from = -1;
    double for_ms = -1;
    double volume = 1;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--from")
            from = RangedNumber(a, TakeValue(args, i), 0, 1e9);
        else if (a == "--for")
            for_ms = RangedNumber(a, TakeValue(args, i), 0, 1e9);
        else if (a == "--volume")
            volume = RangedNumber(a, TakeValue(args, i), 0, 1);
        else if (!a.empty() && a[0] == '-')
            throw UsageError("unknown option " + a);
        else if (show_path.empty())
            show_path = a;
        else
            names.push_back(a);
    }
    if (show_path.empty() || names.empty()) throw UsageError("a show and at least one name are needed");
    auto show = OpenShowOrFail(show_path);

    kv::TRef<kv::TMusicPlayer> output = kv::OpenMusicOutput("sdl");
    if (!output) {
        Print("", 0, 0);
        return kExitOk;
    }
    const std::string driver = static_cast<kv::TMusicPlayerClass&>(*output).Device().DriverName();
    output->SetStreamOpener([show](const std::string& name) { return show->Accessor()->OpenStream(FileOf(name)); });
    output->SetVolume(float(volume));

    // Each channel is sought (and so decoded ahead) before any starts: the starts then
    // only hand what was decoded to the mixer, and come together.
    std::vector<kv::TRef<kv::TChannel>> channels;
    for (const std::string& name : names) {
        if (!kv::TAudioDecoderRegistry::Default().IsStreamless(name) && !show->Accessor()->OpenStream(FileOf(name)))
            throw kv::EFileOpenError("Not in the show: " + name, ENOENT);
        kv::TRef<kv::TChannel> channel = output->CreateChannel(name, std::max(from, 0.0));
        if (!channel) throw kv::Exception("Cannot be decoded: " + name);
        channels.push_back(channel);
    }

    // The clock starts once the device has played something.
    const uint64_t wall_start = kv::TickCount();
    while (output->Clock() <= 0 && kv::TickCount() - wall_start < 2000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double start = output->Clock();
    for (const kv::TRef<kv::TChannel>& channel : channels) channel->Play(10);

    // A guard on the wall clock, should the device stop pulling.
    double longest = 0;
    for (const kv::TRef<kv::TChannel>& channel : channels)
        longest = std::max(longest, channel->Length() - std::max(from, 0.0));
    const double limit = (for_ms >= 0 ? for_ms : longest) + 10000;
    const uint64_t wall_played = kv::TickCount();
    for (;;) {
        if (for_ms >= 0 && output->Clock() - start >= for_ms) break;
        bool ended = true;
        for (const kv::TRef<kv::TChannel>& channel : channels)
            if (channel->IsPlaying() && !(channel->Length() > 0 && channel->GetPosition() >= channel->Length()))
                ended = false;
        if (ended || double(kv::TickCount() - wall_played) > limit) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double played = output->Clock() - start;
    for (const kv::TRef<kv::TChannel>& channel : channels) channel->Stop(10);
    // Freeing a channel waits until its tail has played.
    channels.clear();
    Print(driver, played, output->Clock());
    return kExitOk;
}

}  // namespace kvtool
