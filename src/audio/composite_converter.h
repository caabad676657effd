#pragma once
// TCompositeConverter: decodes a composite description (audio/composite_params.h) into one
// stream of the common format, the way a decoder decodes a file. Members are opened a
// little ahead of their start (kLookAheadMs), mixed in fixed blocks of kBlockBytes from
// their own first frame, each under its envelopes and a short automatic fade at both ends,
// and the sum passes the master envelopes.
//
// The converter is the registry's row for format type 9 ("composite"): it needs no stream,
// it recognises the description by its name. Its members are opened through the opener of
// the output that creates it: whoever creates decoders for an output holds a
// TCompositeOpenerScope meanwhile (the output's pipelines do).
//
// Threads: one thread at a time, like every decoder.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/common_format_reader.h"
#include "audio/composite_params.h"
#include "audio/music_output.h"

namespace kv {

class TCompositeConverter : public TAudioDecoder {
public:
    static constexpr int64_t kBlockBytes = 10000;
    static constexpr int64_t kBlockFrames = kBlockBytes / 4;
    static constexpr double kLookAheadMs = 5000;
    // The automatic fade at each end of every member.
    static constexpr double kAutoFadeMs = 10;
    // Gains are clamped here, so loud envelopes cannot overflow the mix.
    static constexpr double kMaxGain = 16;

    enum class TMemberState { Pending, Waiting, Active, Finished };

    // opener: how member files are opened (an empty one opens nothing).
    TCompositeConverter(std::string description, TStreamOpener opener,
                        const TAudioDecoderRegistry& registry = TAudioDecoderRegistry::Default());
    ~TCompositeConverter() override;

    bool Open(const TMediaInfo& info) override;
    TAudioFormat OutputFormat() const override { return kCommonAudioFormat; }
    void Seek(double ms) override;
    bool Fill(size_t bytes) override;
    std::span<const uint8_t> Output() const override { return output_; }
    void Consume(size_t bytes) override;
    bool SetTargetFormat(const TAudioFormat& format) override { return format == kCommonAudioFormat; }
    size_t SilenceBytes() const override { return silence_; }
    double CurrentTime() const override;

    const TCompositeParams& Params() const { return params_; }
    // How many members are in a state (members in start order).
    int32_t CountIn(TMemberState state) const;

private:
    struct TEnvelope {
        std::vector<int64_t> frames;  // point positions, frames from the member's start
        std::vector<double> gains;
        size_t cursor = 0;
    };
    struct TMember;

    bool OpenMember(TMember& m);
    void CloseMember(TMember& m);
    void SeekMember(TMember& m, double file_ms);
    // An envelope's gain at frame f (its last gain once it is over).
    static double At(TEnvelope& e, int64_t f);
    // The product of an envelope list at frame f; false once all of them are over.
    static bool Gain(std::vector<TEnvelope>& envelopes, int64_t f, double& gain);
    static TEnvelope Prepare(const TVolumeParamsList& points, double length_ms);
    // Mixes one block into output_; false when the stream ends instead.
    bool ProduceBlock();

    const std::string description_;
    const TStreamOpener opener_;
    const TAudioDecoderRegistry& registry_;
    TCompositeParams params_;
    std::vector<std::unique_ptr<TMember>> members_;  // by start
    std::vector<TEnvelope> master_;
    int64_t position_ = 0;  // bytes of the composite at the end of what was produced
    int64_t end_bytes_ = 0;
    bool ended_ = false;
    std::vector<int64_t> accumulator_;
    std::vector<int16_t> scratch_;
    std::vector<uint8_t> output_;
    size_t silence_ = 0;
    int64_t output_start_ = 0;  // composite bytes of output_[0]
};

// Recognises a valid composite description by its name and fills info (type Composite,
// the common format, its duration).
bool DetectComposite(std::string_view name, TMediaInfo& info);

// Sets the opener that composites created on this thread open their members with, for
// the scope's lifetime.
class TCompositeOpenerScope {
public:
    explicit TCompositeOpenerScope(TStreamOpener opener);
    ~TCompositeOpenerScope();
    TCompositeOpenerScope(const TCompositeOpenerScope&) = delete;
    TCompositeOpenerScope& operator=(const TCompositeOpenerScope&) = delete;
    static TStreamOpener Current();

private:
    TStreamOpener previous_;
};

}  // namespace kv
