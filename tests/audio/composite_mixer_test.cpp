// The composite mixer: members placed on a timeline and mixed sample-exactly from their own
// first frame in fixed blocks, under their envelopes, the automatic fades and the master
// envelopes; seeking, look-ahead opening and the end of the stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/composite_converter.h"
#include "audio/device_music_output.h"
#include "audio/null_audio_device.h"
#include "audio/wav_writer.h"
#include "foundation/memory_stream.h"

namespace kv {
namespace {

using State = TCompositeConverter::TMemberState;

int16_t Ramp(int64_t i) {
    return int16_t((i * 37) % 20000 - 10000);
}

// Stereo files in the common format, made up by the tests: the left channel carries the
// pattern, the right its negation.
struct Files {
    std::map<std::string, std::vector<int16_t>> left;
    int opened = 0;

    void Add(const std::string& name, int64_t frames, int16_t level = 0) {
        std::vector<int16_t>& l = left[name];
        for (int64_t i = 0; i < frames; ++i) l.push_back(level ? level : Ramp(i));
    }
    TStreamOpener Opener() {
        return [this](const std::string& name) -> TRef<TStream> {
            auto it = left.find(name);
            if (it == left.end()) return nullptr;
            ++opened;
            std::vector<int16_t> pcm;
            for (int16_t v : it->second) {
                pcm.push_back(v);
                pcm.push_back(int16_t(-v));
            }
            auto s = MakeRef<TMemoryStream>();
            s->Load(MakeWavFile(kCommonAudioFormat,
                                std::string_view(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2)));
            return s;
        };
    }
};

std::unique_ptr<TCompositeConverter> Open(const TCompositeParams& p, Files& files) {
    auto c = std::make_unique<TCompositeConverter>(p.ToText(), files.Opener());
    TMediaInfo info;
    EXPECT_TRUE(DetectComposite(p.ToText(), info));
    EXPECT_EQ(info.type, TAudioFormatType::Composite);
    EXPECT_TRUE(c->Open(info));
    return c;
}

// Left samples of the next frames.
std::vector<int16_t> Take(TCompositeConverter& c, int64_t frames) {
    c.Fill(size_t(frames) * 4);
    std::vector<int16_t> out(static_cast<size_t>(frames));
    const uint8_t* p = c.Output().data();
    for (int64_t i = 0; i < frames; ++i) std::memcpy(&out[size_t(i)], p + i * 4, 2);
    c.Consume(size_t(frames) * 4);
    return out;
}

// The automatic envelope of a member of length_frames: 0 -> 1 over 441 frames (10 ms),
// 1 -> 0 over the last 441.
double AutoGain(int64_t f, int64_t length_frames) {
    if (f < 441) return double(f) / 441.0;
    if (f >= length_frames - 441) return double(length_frames - f) / 441.0;
    return 1.0;
}

int64_t Scaled(double g, int16_t s) {
    if (g <= 1e-5) return 0;
    if (g > 0.99 && g < 1.01) return s;
    return int64_t(std::nearbyint(g * s));
}

TEST(CompositeMixer, MembersStartingInsideOneBlockAreMixedFromTheirOwnFirstFrame) {
    Files files;
    files.Add("a.wav", 44100);
    files.Add("b.wav", 44100, 3000);
    TCompositeParams p;
    p.duration = 1000;
    // 1 ms = frame 44 and 2.5 ms = frame 110: both inside the first block of 2500 frames.
    p.items = {{"a.wav", 1, 0, 100, {}}, {"b.wav", 2.5, 20, 100, {}}};
    auto c = Open(p, files);
    const std::vector<int16_t> got = Take(*c, 2 * TCompositeConverter::kBlockFrames);
    // Hand-computed points: nothing before the first member, its first frame at gain 0,
    // full level once its fade-in is done, half-way through it about half.
    EXPECT_EQ(got[43], 0);
    EXPECT_EQ(got[44], 0);
    EXPECT_EQ(got[44 + 600], Ramp(600) + 3000);
    EXPECT_EQ(got[44 + 220], int16_t(std::nearbyint(220.0 / 441 * Ramp(220)) +
                                     std::nearbyint((220.0 - 66) / 441 * 3000)));
    // Every frame of both blocks against the model.
    for (int64_t j = 0; j < 2 * TCompositeConverter::kBlockFrames; ++j) {
        int64_t want = 0;
        if (j >= 44 && j - 44 < 4410) want += Scaled(AutoGain(j - 44, 4410), Ramp(j - 44));
        if (j >= 110 && j - 110 < 4410) want += Scaled(AutoGain(j - 110, 4410), 3000);
        ASSERT_EQ(got[size_t(j)], want) << "frame " << j;
    }
}

TEST(CompositeMixer, EnvelopesGainsClampsAndMaster) {
    struct Case {
        const char* name;
        std::vector<TVolumeParamsList> envelopes;
        std::vector<TVolumeParamsList> master;
        int16_t level;
        int members;
        int64_t frame;  // checked frame, well inside the members
        int16_t want;
    };
    const Case cases[] = {
        {"flat half volume", {{{0, 500}, {1000, 500}}}, {}, 1000, 1, 10000, 500},
        {"two envelopes multiply", {{{0, 500}}, {{0, 400}}}, {}, 1000, 1, 10000, 200},
        {"ramp between points", {{{0, 0}, {1000, 1000}}}, {}, 1000, 1, 22050, 500},
        {"before the first point its volume holds", {{{500, 2000}, {1000, 2000}}}, {}, 1000, 1, 4410, 2000},
        {"within 1 % counts as unity", {{{0, 1005}}}, {}, 1000, 1, 10000, 1000},
        {"at or below 1e-5 adds nothing", {{{0, 0.005}}}, {}, 30000, 1, 10000, 0},
        {"gains are clamped at 16", {{{0, 100000}}}, {}, 1000, 1, 10000, 16000},
        {"the sum is clamped", {{{0, 16000}}}, {}, 30000, 3, 10000, 32767},
        {"master envelope", {}, {{{0, 1000}, {1000, 0}}}, 1000, 2, 22050, 1000},
        {"master below 0.001 silences", {}, {{{0, 0.5}}}, 1000, 1, 10000, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Files files;
        files.Add("x.wav", 44100, k.level);
        TCompositeParams p;
        p.duration = 1000;
        for (int i = 0; i < k.members; ++i) p.items.push_back({"x.wav", 0, 0, 1000, k.envelopes});
        p.master = k.master;
        auto c = Open(p, files);
        const std::vector<int16_t> got = Take(*c, k.frame + 1);
        EXPECT_EQ(got[size_t(k.frame)], k.want);
    }
}

TEST(CompositeMixer, SeekOpensWhatPlaysAndWhatIsNearAndLeavesTheRest) {
    Files files;
    files.Add("a.wav", 44100 * 2);
    files.Add("b.wav", 44100);
    files.Add("far.wav", 44100);
    TCompositeParams p;
    p.duration = 20000;
    p.items = {{"a.wav", 0, 200, 1500, {}},
               {"b.wav", 3000, 0, 1000, {}},
               {"missing.wav", 1500, 0, 1000, {}},
               {"far.wav", 12000, 0, 1000, {}},
               {"done.wav", 0, 0, 100, {}}};
    auto c = Open(p, files);
    c->Seek(500);
    EXPECT_EQ(c->CountIn(State::Active), 1);    // a, opened at 500 - 0 + 200 ms of its file
    EXPECT_EQ(c->CountIn(State::Waiting), 1);   // b, within 5000 ms
    EXPECT_EQ(c->CountIn(State::Pending), 2);   // missing (cannot open), far (beyond 5000 ms)
    EXPECT_EQ(c->CountIn(State::Finished), 1);  // done
    EXPECT_DOUBLE_EQ(c->CurrentTime(), 500);
    const std::vector<int16_t> got = Take(*c, 10);
    for (int64_t i = 0; i < 10; ++i) EXPECT_EQ(got[size_t(i)], Ramp(30870 + i)) << i;  // 700 ms into the file
    // Members are opened 5000 ms ahead of their start as the mix goes on; one that cannot be
    // opened is tried again until its start has passed.
    Take(*c, int64_t(44.1 * 6600));  // to 7100 ms
    EXPECT_EQ(c->CountIn(State::Waiting), 1);  // far
    EXPECT_EQ(c->CountIn(State::Pending), 1);  // missing, for good
    EXPECT_EQ(c->CountIn(State::Finished), 3);
    files.Add("missing.wav", 44100);
    Take(*c, 44100);
    EXPECT_EQ(c->CountIn(State::Pending), 1);
}

TEST(CompositeMixer, TheBlockThatReachesTheEndIsNotHandedOn) {
    Files files;
    files.Add("x.wav", 44100, 1000);
    TCompositeParams p;
    p.duration = 100;  // 17640 bytes: one block of 10000 is handed on, the second reaches the end
    p.items = {{"x.wav", 0, 0, 0, {}}};  // Duration 0: the file's length, within the composite
    auto c = Open(p, files);
    EXPECT_TRUE(c->Fill(30000));
    EXPECT_EQ(c->SilenceBytes(), 20000u);
    c->Consume(10000);
    EXPECT_FALSE(c->Fill(4));
    // Seeking back starts over.
    c->Seek(0);
    const std::vector<int16_t> again = Take(*c, 2000);
    EXPECT_EQ(again[1000], 1000);
}

TEST(CompositeMixer, TheOutputPlaysADescriptionWithMembersFromItsOwnOpener) {
    Files files;
    files.Add("x.wav", 44100, 4000);
    TCompositeParams p;
    p.duration = 1000;
    p.items = {{"x.wav", 100, 0, 500, {{{0, 500}}}}};
    EXPECT_TRUE(TAudioDecoderRegistry::Default().IsStreamless(p.ToText()));

    auto device = std::make_unique<TNullAudioDevice>([] { return 0.0; });
    TNullAudioDevice* dev = device.get();
    auto output = MakeRef<TMusicPlayerClass>(std::move(device), TAudioDecoderRegistry::Default(), false);
    std::string error;
    ASSERT_TRUE(output->Open(error)) << error;
    output->SetStreamOpener(files.Opener());
    TRef<TChannel> channel = output->CreateChannel(p.ToText(), -1);
    ASSERT_TRUE(channel);
    EXPECT_DOUBLE_EQ(channel->Length(), 1000);
    ASSERT_TRUE(channel->Play(0));
    std::vector<int16_t> out(size_t(44100) * 2);
    for (int64_t at = 0; at < 44100; at += 4410) {
        output->PumpNow();
        dev->Pull(out.data() + at * 2, 4410);
    }
    EXPECT_EQ(out[size_t(4000) * 2], 0);                  // before the member
    EXPECT_EQ(out[size_t(4410 + 8820) * 2], 2000);        // inside it, at half volume
    EXPECT_EQ(out[size_t(4410 + 8820) * 2 + 1], -2000);
    EXPECT_EQ(out[size_t(30000) * 2], 0);                 // after it
    channel = nullptr;
}

}  // namespace
}  // namespace kv
