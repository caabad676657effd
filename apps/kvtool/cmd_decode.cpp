// kvtool decode SOURCE [NAME] -o OUT.wav [--from MS] [--length MS]
// Decodes a sound as the player does: with SHOW and NAME, NAME is opened as the soundtrack
// opens it ("LoadFromDisk:" for a file on disk, "?n" for audio stream n); with one
// argument it is a file on disk. Prints the source's media information as one JSON line
// and writes what the decoder delivers in the common format (44.1 kHz, stereo, 16 bits)
// from --from for --length ms (or to the end) as a WAV file.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_stream_gate.h"
#include "audio/media_info.h"
#include "audio/wav_writer.h"
#include "commands.h"
#include "foundation/exceptions.h"
#include "foundation/file_stream.h"
#include "package/show_locator.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

namespace {

constexpr std::string_view kDiskPrefix = "LoadFromDisk:";

kv::TRef<kv::TStream> OpenDiskFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw kv::EFileOpenError("Cannot open " + path + ": " + kv::SystemErrorText(EISDIR), EISDIR);
    try {
        return kv::MakeRef<kv::TFileStreamEx>(path);
    } catch (const kv::EFileOpenError& e) {
        throw kv::EFileOpenError("Cannot open " + path + ": " + kv::SystemErrorText(e.Code()), e.Code());
    }
}

double Milliseconds(const std::vector<std::string>& args, size_t& i) {
    const std::string option = args[i];
    const std::string v = TakeValue(args, i);
    char* end = nullptr;
    const double ms = std::strtod(v.c_str(), &end);
    if (v.empty() || *end || !std::isfinite(ms) || ms < 0) throw UsageError(option + " needs a number of ms, 0 or more");
    return ms;
}

}  // namespace

int RunDecode(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::string out;
    double from = 0, length = -1;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") out = TakeValue(args, i);
        else if (args[i] == "--from") from = Milliseconds(args, i);
        else if (args[i] == "--length") length = Milliseconds(args, i);
        else if (!args[i].empty() && args[i][0] == '-') throw UsageError("unknown option " + args[i]);
        else positional.push_back(args[i]);
    }
    if (positional.empty() || positional.size() > 2) throw UsageError("SOURCE, or a show and a NAME, are needed");
    if (out.empty()) throw UsageError("-o OUT.wav is missing");

    // The name as the soundtrack passes it, and its stream (opened without the "?n").
    std::string name;
    kv::TRef<kv::TStream> stream;
    kv::TRef<kv::TKvlShowLocator> show;
    if (positional.size() == 1) {
        name = positional[0];
        stream = OpenDiskFile(std::string(kv::StripStreamNumber(name)));
    } else {
        show = OpenShowOrFail(positional[0]);
        name = positional[1];
        const std::string path(kv::StripStreamNumber(name));
        if (path.starts_with(kDiskPrefix)) stream = OpenDiskFile(path.substr(kDiskPrefix.size()));
        else stream = show->Accessor()->OpenStream(path);
        if (!stream) throw kv::EFileOpenError("Not in the show: " + path, ENOENT);
    }
    stream = kv::TStreamWrapperClass::Wrap(stream);

    const kv::TAudioDecoderRegistry& registry = kv::TAudioDecoderRegistry::Default();
    const kv::TMediaInfo info = registry.Detect(stream.get(), name);
    if (info.type == kv::TAudioFormatType::Unknown) throw kv::Exception("Not a sound that can be played: " + name);
    std::printf("{\"format\": %d, \"duration\": %lld, \"rate\": %d, \"channels\": %d, \"bits\": %d}\n", int(info.type),
                static_cast<long long>(std::llround(info.duration)), info.source.rate, info.source.channels,
                info.source.bits);
    std::fflush(stdout);

    std::unique_ptr<kv::TAudioDecoder> decoder = registry.Create(stream, name, info);
    if (!decoder) throw kv::Exception("The sound cannot be decoded: " + name);
    const kv::TAudioFormat format = kv::kCommonAudioFormat;
    if (!decoder->SetTargetFormat(format)) throw kv::Exception("The sound cannot be decoded: " + name);
    decoder->Seek(from);

    auto file = kv::MakeRef<kv::TFileStreamEx>(out, kv::file_create::kCreateAlways, kv::file_share::kNone,
                                               kv::file_access::kReadWrite);
    kv::TWavWriter writer(*file, format);
    const size_t frame = size_t(format.BytesPerFrame());
    const size_t piece = size_t(format.rate / 10) * frame;
    uint64_t wanted = length < 0 ? UINT64_MAX : uint64_t(std::llround(length * format.rate / 1000.0)) * frame;
    while (wanted > 0) {
        const size_t ask = size_t(std::min<uint64_t>(piece, wanted));
        const bool real = decoder->Fill(ask);
        const std::span<const uint8_t> got = decoder->Output();
        const size_t take = std::min(ask, got.size() - std::min(got.size(), decoder->SilenceBytes()));
        writer.Write(got.data(), take);
        decoder->Consume(ask);
        wanted -= ask;
        if (!real || take < ask) break;
    }
    writer.Finish();
    return kExitOk;
}

}  // namespace kvtool
