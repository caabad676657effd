// kvtool mix SHOW -o OUT.wav [--from MS] [--to MS] [--halt T:LEN]... [--volume V]
// The soundtrack as a listener hears it while the show plays from show time --from
// (default 0) to --to (default the end of one pass): 44.1 kHz stereo 16-bit, sample 0 at
// the moment the show starts running, mixed on a virtual sound device (audio/offline_mix.h),
// so every run writes the same bytes. --halt T:LEN halts the show at show time T for LEN
// ms; --volume is the master volume (0..1). Prints
//   {"samples": N, "from": A, "to": B}
// with N the frames written.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/offline_mix.h"
#include "audio/wav_writer.h"
#include "commands.h"
#include "effects/show_source.h"
#include "foundation/exceptions.h"
#include "foundation/file_stream.h"
#include "package/show_locator.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

int RunMix(const std::vector<std::string>& args) {
    std::string show_path, out;
    double from = 0, to = -1, volume = 1;
    std::vector<kv::TOfflineMix::THalt> halts;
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
            halts.push_back({RangedNumber(a, v.substr(0, colon), 0, 1e9),
                             RangedNumber(a, v.substr(colon + 1), 0, 1e7), false});
        } else {
            TakeShowPath(a, show_path);
        }
    }
    if (show_path.empty() || out.empty()) throw UsageError("a show and -o OUT.wav are needed");
    auto show = OpenShowOrFail(show_path);
    kv::TRef<kv::TKvlSource> source = kv::OpenKvlSource(*show);
    if (to < 0) to = source->Duration();

    kv::TOfflineMix mix(source, from, to, std::move(halts), float(volume));
    auto file = kv::MakeRef<kv::TFileStreamEx>(out, kv::file_create::kCreateAlways, kv::file_share::kNone,
                                               kv::file_access::kReadWrite);
    kv::TWavWriter writer(*file, kv::kCommonAudioFormat);
    std::vector<int16_t> block(kv::TOfflineMix::kBlockFrames * 2);
    while (mix.NextBlock(block.data())) writer.Write(block.data(), block.size() * 2);
    writer.Finish();
    const int64_t frames = mix.Frames();
    std::printf("{\"samples\": %lld, \"from\": %lld, \"to\": %lld}\n", static_cast<long long>(frames),
                static_cast<long long>(std::llround(from)), static_cast<long long>(std::llround(to)));
    return kExitOk;
}

}  // namespace kvtool
