/*
 * Checks the decoder registry with rows whose detect step looks for a substring in the source name
 * and whose create step makes a fake decoder. Row order, the need for a stream and a decoder that
 * fails to open are thus tested apart from real formats. Each case runs Detect and hands its
 * TMediaInfo to Create, which gives null when nothing was recognised.
 */
#include "audio/audio_decoder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/memory_stream.h"

namespace kv {
namespace {

// A decoder that delivers its name's length in bytes of value 1.
struct FakeDecoder : TAudioDecoder {
    bool opens = true;
    std::vector<uint8_t> out;
    // Open's result is the row's opens flag, letting one row make a decoder that refuses to open.
    bool Open(const TMediaInfo&) override { return opens; }
    TAudioFormat OutputFormat() const override { return kCommonAudioFormat; }
    void Seek(double) override {}
    // Fill only grows the output to the bytes asked for, padding with 1, and always reports data.
    bool Fill(size_t bytes) override {
        out.resize(bytes, 1);
        return true;
    }
    std::span<const uint8_t> Output() const override { return out; }
    void Consume(size_t bytes) override { out.erase(out.begin(), out.begin() + long(bytes)); }
};

TAudioDecoderRegistry::TRow Row(std::string name, TAudioFormatType type, std::string_view accepts,
                                bool opens = true) {
    TAudioDecoderRegistry::TRow row;
    row.name = name;
    row.types = {type};
    // The accepts text "throw" makes detection throw instead of answering; otherwise a name
    // containing accepts is recognised with this row's type and a duration of 1000.
    row.detect = [accepts = std::string(accepts), type](TStream*, std::string_view n, TMediaInfo& info) {
        if (accepts == "throw") throw std::runtime_error("broken header");
        if (n.find(accepts) == std::string_view::npos) return false;
        info.type = type;
        info.duration = 1000;
        return true;
    };
    row.create = [opens](TRef<TStream>, std::string_view, const TMediaInfo&) {
        auto d = std::make_unique<FakeDecoder>();
        d->opens = opens;
        return d;
    };
    return row;
}

TEST(AudioDecoderRegistry, FirstRowThatRecognisesTheSourceWinsAndMakesTheDecoder) {
    TAudioDecoderRegistry r;
    r.Register(Row("broken", TAudioFormatType::AdpcmWav, "throw"));
    r.Register(Row("wav", TAudioFormatType::PcmWav, ".wav"));
    // Registered after the wav row, so it only gets names that the earlier rows pass over.
    r.Register(Row("media", TAudioFormatType::Media, "."));  // anything with an extension
    TAudioDecoderRegistry::TRow composite = Row("composite", TAudioFormatType::Composite, "9213AB40");
    // With no stream needed, this is the only row that can detect when no stream is given.
    composite.needs_stream = false;
    r.Register(composite);

    auto stream = MakeRef<TMemoryStream>();
    struct Case {
        const char* name;
        bool with_stream;
        TAudioFormatType type;
    } cases[] = {
        {"a.wav", true, TAudioFormatType::PcmWav},    // the throwing row counts as "no"
        {"a.ogg", true, TAudioFormatType::Media},     // later row
        {"a.wav", false, TAudioFormatType::Unknown},  // stream rows need a stream
        {"9213AB40[Main]", false, TAudioFormatType::Composite},
        {"noextension", true, TAudioFormatType::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMediaInfo info = r.Detect(c.with_stream ? stream.get() : nullptr, c.name);
        EXPECT_EQ(info.type, c.type);
        std::unique_ptr<TAudioDecoder> d = r.Create(c.with_stream ? stream : nullptr, c.name, info);
        EXPECT_EQ(d != nullptr, c.type != TAudioFormatType::Unknown);
        if (d) {
            EXPECT_TRUE(d->Fill(16));
            EXPECT_EQ(d->Output().size(), 16u);
            // Consume drops 10 of the 16 bytes from the front, leaving 6.
            d->Consume(10);
            EXPECT_EQ(d->Output().size(), 6u);
        }
    }
    EXPECT_TRUE(r.IsStreamless("9213AB40[Main]"));
    EXPECT_FALSE(r.IsStreamless("a.wav"));
}

TEST(AudioDecoderRegistry, ADecoderThatDoesNotOpenGivesNothing) {
    TAudioDecoderRegistry r;
    r.Register(Row("wav", TAudioFormatType::PcmWav, ".wav", /*opens=*/false));
    auto stream = MakeRef<TMemoryStream>();
    const TMediaInfo info = r.Detect(stream.get(), "a.wav");
    EXPECT_EQ(info.type, TAudioFormatType::PcmWav);
    EXPECT_EQ(r.Create(stream, "a.wav", info), nullptr);
}

}  // namespace
}  // namespace kv
