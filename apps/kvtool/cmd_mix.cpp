// kvtool mix SHOW -o OUT.wav [--from MS] [--to MS] [--halt T:LEN]... [--volume V]
// The soundtrack as a listener hears it while the show plays from show time --from
// (default 0) to --to (default the end of one pass): 44.1 kHz stereo 16-bit, sample 0 at
// the moment the show starts running. The real soundtrack player, loader, mixer and output
// run on a virtual device clock (the player cycles every 5 ms of it, the output is pulled
// in 10 ms blocks), so every run writes the same bytes. --halt T:LEN halts the show at
// show time T for LEN ms; --volume is the master volume (0..1). Prints
//   {"samples": N, "from": A, "to": B}
// with N the frames written.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/device_music_output.h"
#include "audio/kvl_music_player.h"
#include "audio/null_audio_device.h"
#include "audio/wav_writer.h"
#include "commands.h"
#include "effects/show_source.h"
#include "foundation/exceptions.h"
#include "foundation/file_stream.h"
#include "package/show_locator.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

namespace {

struct Halt {
    double at = 0, length = 0;
    bool done = false;
};

}  // namespace

int RunMix(const std::vector<std::string>& args) {
    std::string show_path, out;
    double from = 0, to = -1, volume = 1;
    std::vector<Halt> halts;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o") {
            out = TakeValue(args, i);
        } else if (a == "--from") {
            from = RangedNumber(a, TakeValue(args, i), 0, 1e9);
        } else if (a == "--to") {
            to = RangedNumber(a, TakeValue(args, i), 0, 1e9);
        } else if (a == "--volume") {
            volume = RangedNumber(a, TakeValue(args, i), 0, 1);
        } else if (a == "--halt") {
            const std::string v = TakeValue(args, i);
            const size_t colon = v.find(':');
            if (colon == std::string::npos) throw UsageError("option --halt needs T:LEN");
            halts.push_back({RangedNumber(a, v.substr(0, colon), 0, 1e9), RangedNumber(a, v.substr(colon + 1), 0, 1e7)});
        } else {
            TakeShowPath(a, show_path);
        }
    }
    if (show_path.empty() || out.empty()) throw UsageError("a show and -o OUT.wav are needed");
    auto show = OpenShowOrFail(show_path);
    kv::TRef<kv::TKvlSource> source = kv::OpenKvlSource(*show);
    if (to < 0) to = source->Duration();

    // The virtual device: its clock is the sound pulled from it.
    int64_t frames = 0;
    auto clock = [&frames] { return double(frames) * 1000.0 / 44100.0; };
    auto device = std::make_unique<kv::TNullAudioDevice>(clock);
    kv::TNullAudioDevice* dev = device.get();
    auto output = kv::MakeRef<kv::TMusicPlayerClass>(std::move(device), kv::TAudioDecoderRegistry::Default(), false);
    std::string error;
    if (!output->Open(error)) throw kv::Exception("The virtual sound device does not open: " + error);
    output->SetVolume(float(volume));
    auto player = kv::MakeRef<kv::TKvlMusicPlayer>(source, kv::TKvlMusicPlayer::TSettings{output, clock, false});
    player->Start();
    player->SetTime(kv::TMusicClock::kNoBarrier, from);
    // Everything near the start is opened before the show runs, as the engine waits for.
    for (int i = 0; i < 1000 && !player->IsReady(); ++i) player->Cycle();

    auto file = kv::MakeRef<kv::TFileStreamEx>(out, kv::file_create::kCreateAlways, kv::file_share::kNone,
                                               kv::file_access::kReadWrite);
    kv::TWavWriter writer(*file, kv::kCommonAudioFormat);
    double halted_until = -1;
    double halts_total = 0;
    for (const Halt& h : halts) halts_total += h.length;
    const double limit_ms = (to - from) + halts_total + 10000;
    player->SetPlaying(true);
    std::vector<int16_t> block(441 * 2);
    while (clock() < limit_ms) {
        const double now = clock();
        if (halted_until >= 0 && now >= halted_until) {
            halted_until = -1;
            player->SetPlaying(true);
        }
        const double position = player->GetPosition();
        if (halted_until < 0 && position >= to) break;
        for (Halt& h : halts) {
            if (h.done || halted_until >= 0 || position < h.at) continue;
            h.done = true;
            halted_until = now + h.length;
            player->SetPlaying(false);
        }
        // Two player cycles (5 ms each) per 10 ms block of the output.
        player->Cycle();
        output->PumpNow();
        dev->Pull(block.data(), 220);
        frames += 220;
        player->Cycle();
        dev->Pull(block.data() + 440, 221);
        frames += 221;
        writer.Write(block.data(), block.size() * 2);
    }
    writer.Finish();
    player->Stop();
    std::printf("{\"samples\": %lld, \"from\": %lld, \"to\": %lld}\n", static_cast<long long>(frames),
                static_cast<long long>(std::llround(from)), static_cast<long long>(std::llround(to)));
    return kExitOk;
}

}  // namespace kvtool
