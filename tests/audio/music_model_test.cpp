// The soundtrack model: tracks converted into one composite (cross-fades, pauses, linked
// items, envelopes, volume), slide sounds with their limits, video sounds, the playlist and
// the composite description text (with the bounds a hostile text meets).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/composite_params.h"
#include "audio/music_source.h"
#include "foundation/exceptions.h"
#include "model/source_fixtures.h"

namespace kv {
namespace {

using P = TVolumeParamsList;

// Four slides starting at 0, 4000, 9000 and 12000, the show ending at 20000.
std::string Show(const std::string& main_objects, const std::string& slides = {},
                 const std::string& main_keys = {}) {
    // Each opt_synchposN is where slide N ends, so the slides span 0..4000, 4000..9000,
    // 9000..12000 and 12000..20000; main_keys go into [Main] ahead of the objects, which is how
    // tests set opt_fullyplaysound and opt_syncmode.
    std::string text = "[Main]\r\nopt_repeat=stop\r\n" + main_keys + main_objects +
                       "[Times]\r\nopt_slidescount=4\r\nopt_synchpos1=4000\r\nopt_synchpos2=9000\r\n"
                       "opt_synchpos3=12000\r\nopt_synchpos4=20000\r\n";
    // Given slide text replaces the four empty sections wholesale, so a caller can leave slides
    // out, as the KvlMusicSource tests do with only two.
    text += slides.empty() ? "[Slide1]\r\n[Slide2]\r\n[Slide3]\r\n[Slide4]\r\n" : slides;
    return text;
}

// Every key line passed in must end in \r\n, since the closing end follows directly.
std::string Item(const std::string& keys) {
    return "object TMusicItem\r\n" + keys + "end\r\n";
}

// The options reader reads the same project, so linked items can find their slide start times from
// [Times] and the LinkedAudio keys of the slide sections.
TCompositeParams Tracks(const std::string& music_body, const std::string& slides = {}) {
    auto project = kvtest::Project(Show("object Music\r\n" + music_body + "end\r\n", slides));
    const TIniObject* music = project->Section("Main")->FindObject("Music");
    return ConvertMusicTracks(*music, TMusicOptionsReader(*project));
}

// One expected item: times and lengths in ms, each envelope a list of {time, per-mille volume}
// points.
struct Placed {
    std::string file;
    double at, length;
    std::vector<P> envelopes;
};

// The size check is an ASSERT so a short result stops before the loop indexes past it; the traces
// tag each failure with the case name and item index.
void ExpectItems(const TCompositeParams& c, const std::vector<Placed>& want, double duration, const char* name) {
    SCOPED_TRACE(name);
    EXPECT_DOUBLE_EQ(c.duration, duration);
    ASSERT_EQ(c.items.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.items[i].file_name, want[i].file);
        EXPECT_DOUBLE_EQ(c.items[i].time_line, want[i].at);
        EXPECT_DOUBLE_EQ(c.items[i].duration, want[i].length);
        EXPECT_EQ(c.items[i].envelopes, want[i].envelopes);
    }
}

TEST(MusicTracks, PlacesItemsWithTheirFadesAndJoins) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<Placed> want;
        double duration;
    };
    // A lasts 10000 ms and B 6000 ms; each case appends its own keys after these.
    const std::string a = "FileName=a.mp3\r\nDuration=10000\r\n";
    const std::string b = "FileName=b.mp3\r\nDuration=6000\r\n";
    // Traced for the cross-fade: A fills 0..10000, B with Cross=2000 starts at 10000 - 2000 =
    // 8000, so the composite ends at 8000 + 6000 = 14000, and the overlap 8000..10000 holds A's
    // fall and B's rise.
    const Case cases[] = {
        {"cross-fade: B starts 2000 before A ends, A fades out, B fades in",
         "object TMusicTrack\r\n" + Item(a) + Item(b + "Cross=2000\r\n") + "end\r\n",
         {{"a.mp3", 0, 10000, {{{8000, 1000}, {10000, 0}}}}, {"b.mp3", 8000, 6000, {{{0, 0}, {2000, 1000}}}}},
         14000},
        {"the first item keeps its place but fades in over its Cross",
         "object TMusicTrack\r\n" + Item(a + "Cross=3000\r\n") + "end\r\n",
         {{"a.mp3", 0, 10000, {{{0, 0}, {3000, 1000}}}}},
         10000},
        {"pause before an item (CrossMode 1), butt join (CrossMode 2)",
         "object TMusicTrack\r\n" + Item(a) + Item(b + "CrossMode=1\r\nPause=500\r\nCross=99\r\n") +
             Item("FileName=c.wav\r\nDuration=1000\r\nCrossMode=2\r\nCross=700\r\n") + "end\r\n",
         {{"a.mp3", 0, 10000, {}}, {"b.mp3", 10500, 6000, {}}, {"c.wav", 16500, 1000, {}}},
         17500},
        {"volume 0 removes the item but its time still counts",
         "object TMusicTrack\r\n" + Item(a + "Volume=0\r\n") + Item(b) + "end\r\n",
         {{"b.mp3", 10000, 6000, {}}},
         16000},
        {"envelope A: fades and volume in per-mille",
         "object TMusicTrack\r\n" + Item(a + "FadeIn=1000\r\nFadeOut=2000\r\nVolume=50\r\n") +
             Item(b + "Volume=80\r\n") + "end\r\n",
         {{"a.mp3", 0, 10000, {{{0, 0}, {1000, 500}, {8000, 500}, {10000, 0}}}},
          {"b.mp3", 10000, 6000, {{{0, 800}, {6000, 800}}}}},
         16000},
        {"muted tracks are left out with the items after them; tracks run in parallel",
         Item(b) + "object TMusicTrack\r\nIsMute=1\r\n" + Item(a) + "end\r\n" + Item(a) +
             "object TMusicTrack\r\n" + Item(a) + "end\r\n" + Item(b),
         {{"b.mp3", 0, 6000, {}}, {"a.mp3", 0, 10000, {}}, {"b.mp3", 10000, 6000, {}}},
         16000},
        {"negative Cross and Pause count as 0",
         "object TMusicTrack\r\n" + Item(a) + Item(b + "Cross=-500\r\n") +
             Item(b + "CrossMode=1\r\nPause=-300\r\n") + "end\r\n",
         {{"a.mp3", 0, 10000, {}}, {"b.mp3", 10000, 6000, {}}, {"b.mp3", 16000, 6000, {}}},
         22000},
    };
    // In the pause case Cross is ignored: b starts after the 500 ms pause at 10500, c butts on at
    // 16500 and ends at 17500; in the last case Cross -500 and Pause -300 count as 0, giving
    // 10000, 16000 and an end of 22000.
    for (const Case& c : cases) ExpectItems(Tracks(c.body), c.want, c.duration, c.name);
}

TEST(MusicTracks, LinkedItemsStartAtTheirSlideAndCutWhatComesBefore) {
    // Slide 2 links {AAA} and an unclosed {BBB, slide 3 links {CCC}; a linked item is placed from
    // its slide's start, 4000 or 9000 here.
    const std::string slides =
        "[Slide1]\r\n[Slide2]\r\nLinkedAudio={AAA}{BBB\r\n[Slide3]\r\nLinkedAudio={CCC}\r\n[Slide4]\r\n";
    struct Case {
        const char* name;
        std::string body;
        std::vector<Placed> want;
        double duration;
    };
    // Traced: c starts at 9000 - 1000 = 8000, so b, placed at 2000, keeps 6000 ms; in the pause
    // case b starts at 4000 + 250 = 4250 and a is cut to 4250; in the last, GUID=AAA without
    // braces still matches, so b runs 4000..7000, ending with d in its own track.
    const Case cases[] = {
        {"slide start minus Cross; the earlier items end there",
         "object TMusicTrack\r\n" + Item("FileName=a.mp3\r\nDuration=2000\r\n") +
             Item("FileName=b.mp3\r\nDuration=8000\r\n") +
             Item("FileName=c.mp3\r\nDuration=5000\r\nCross=1000\r\nGUID={CCC}\r\n") + "end\r\n",
         // c: 9000 - 1000; b is cut to end at 8000; no fades across the link.
         {{"a.mp3", 0, 2000, {}}, {"b.mp3", 2000, 6000, {}}, {"c.mp3", 8000, 5000, {}}},
         13000},
        {"pause mode adds the pause; the group unclosed at the end of the text still counts",
         "object TMusicTrack\r\n" + Item("FileName=a.mp3\r\nDuration=9000\r\n") +
             Item("FileName=b.mp3\r\nDuration=1000\r\nCrossMode=1\r\nPause=250\r\nGUID={BBB\r\n") + "end\r\n",
         {{"a.mp3", 0, 4250, {}}, {"b.mp3", 4250, 1000, {}}},
         5250},
        {"an item cut to nothing is left out; a link in another track cuts nothing here",
         "object TMusicTrack\r\n" + Item("FileName=a.mp3\r\nDuration=1000\r\nCrossMode=2\r\n") +
             Item("FileName=b.mp3\r\nDuration=3000\r\nGUID=AAA\r\n") + "end\r\n" + "object TMusicTrack\r\n" +
             Item("FileName=d.mp3\r\nDuration=7000\r\n") + "end\r\n",
         {{"a.mp3", 0, 1000, {}}, {"b.mp3", 4000, 3000, {}}, {"d.mp3", 0, 7000, {}}},
         7000},
    };
    for (const Case& c : cases) ExpectItems(Tracks(c.body, slides), c.want, c.duration, c.name);
}

TEST(MusicTracks, VolumeParamsBecomeAnEnvelopeCutAtTheDuration) {
    struct Case {
        const char* text;
        double start_time, duration;
        P want;
    };
    // Gains map 65536 to 1000 per-mille; with start_time 500 the points at 1000 and 2000 ms land
    // at 500 and 1500.
    const Case cases[] = {
        // 44100 frames = 1000 ms; 32768 = half gain.
        {"0:65536,44100:32768", 0, 5000, {{0, 1000}, {1000, 500}}},
        {"44100:65536,88200:0", 500, 5000, {{500, 1000}, {1500, 0}}},
        // Times that do not rise become previous + 1; a pair without ":" is skipped.
        {"44100:0,4410:65536,junk,0:65536", 0, 5000, {{1000, 0}, {1001, 1000}, {1002, 1000}}},
        // The first point at or past the duration is interpolated there; later ones go.
        {"0:0,88200:65536,132300:0", 0, 1500, {{0, 0}, {1500, 750}}},
        {"88200:65536,132300:0", 0, 1000, {{1000, 1000}}},
        {"", 0, 1000, {}},
    };
    // Third case: 1000, then 100 ms and 0 ms both fall back and become 1001 and 1002. Fourth:
    // points at 0, 2000 and 3000 ms; 2000 is the first past 1500, so it moves to 1500 with the
    // volume halfway to 1000, and 3000 is dropped. Fifth: no earlier point, so the first moves to
    // 1000 at full volume.
    for (const Case& c : cases) EXPECT_EQ(ParseVolumeParams(c.text, c.start_time, c.duration), c.want) << c.text;
}

TEST(SlideSound, CommentPauseLimitAndEnvelopeOverItsOwnLength) {
    auto project = kvtest::Project(
        "[S]\r\nobject TSoundComment\r\nFileName=s.wav\r\nDuration=5000\r\nPause=1000\r\nFadeOut=500\r\n"
        "StartTime=200\r\nend\r\nobject TSoundComment\r\nFileName=ERROR\r\nDuration=5000\r\nend\r\n");
    const TIniObject* sound = project->Section("S")->Objects()[0];
    struct Case {
        double limit;
        double own, duration;
    };
    // Length = Duration + Pause (6000), cut at the limit when that is above 0 and below.
    const Case cases[] = {{0, 5000, 6000}, {4000, 3000, 4000}, {9000, 5000, 6000}, {800, 0, 800}};
    // time_line is the 1000 ms Pause and begin_time the StartTime; a limit of 4000 leaves the
    // sound 4000 - 1000 = 3000, and a limit of 800 falls inside the pause, so no item remains
    // while the duration is still 800.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const TCompositeParams p = ConvertSlideSound(sound, {}, c.limit);
        EXPECT_DOUBLE_EQ(p.duration, c.duration);
        if (c.own <= 0) {
            EXPECT_TRUE(p.items.empty());
            continue;
        }
        ASSERT_EQ(p.items.size(), 1u);
        EXPECT_DOUBLE_EQ(p.items[0].time_line, 1000);
        EXPECT_DOUBLE_EQ(p.items[0].begin_time, 200);
        EXPECT_DOUBLE_EQ(p.items[0].duration, c.own);
        // The fade-out ends where the sound ends, not a pause later.
        EXPECT_EQ(p.items[0].envelopes, (std::vector<P>{{{c.own - 500, 1000}, {c.own, 0}}}));
    }
    // FileName=ERROR gives no valid composite on its own, yet the video entry still yields one
    // item and a duration of 2300, the entry's 300 plus its 2000.
    const TIniObject* error = project->Section("S")->Objects()[1];
    EXPECT_FALSE(ConvertSlideSound(error, {}, 0).IsValid());
    const TCompositeParams videos = ConvertSlideSound(error, {{"v.mp4", 300, 100, 2000, 1.0}}, 0);
    ASSERT_EQ(videos.items.size(), 1u);
    EXPECT_DOUBLE_EQ(videos.duration, 2300);
}

TEST(KvlMusicSource, SlideSoundsLimitsAndVideoSounds) {
    const std::string comment = "object Music\r\nobject TSoundComment\r\nFileName=c.wav\r\nDuration=30000\r\nend\r\nend\r\n";
    // Slides 1 and 4 hold a 30000 ms comment; slide 2 holds a frame showing clip K, a keypoint
    // video and three videos of its own; slide 3 shows K again beside a comment whose file is
    // error; [Tracks] defines clip K.
    const std::string slides =
        "[Slide1]\r\n" + comment +
        "[Slide2]\r\nobject Frame\r\nobject Video\r\nClipGUID=K\r\nStartKVLTime=100\r\nend\r\n"
        "object KeyPoint\r\nobject Video\r\nFileName=hidden.mp4\r\nDuration=900\r\nend\r\nend\r\nend\r\n"
        "object Video\r\nFileName=own.mp4\r\nDuration=90000\r\nStartKVLTime=1000\r\nLoadFromDisk=1\r\nend\r\n"
        "object Video\r\nFileName=anim.GIF\r\nDuration=900\r\nend\r\n"
        "object Video\r\nFileName=fast.mp4\r\nDuration=900\r\nFPSMultiplier=2\r\nend\r\n"
        "[Slide3]\r\nobject Video\r\nClipGUID=K\r\nend\r\n"
        "object Music\r\nobject TSoundComment\r\nFileName=error\r\nend\r\nend\r\n"
        "[Slide4]\r\n" + comment +
        "[Tracks]\r\nobject VideoClip\r\nClipGUID=K\r\nFileName=clip.mp4\r\nDuration=2000\r\nStartVideoTime=40\r\nend\r\n";
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        auto source = kvtest::Source(Show("", slides, full ? "opt_fullyplaysound=1\r\n" : ""));
        auto music = MakeRef<TKvlMusicSource>(source);
        ASSERT_EQ(music->SlideCount(), 4);
        // Slide 1: cut at its own end, or with full play at the end of slide 3 (slide 4
        // holds the next comment; slide 3's "error" does not count).
        EXPECT_DOUBLE_EQ(music->SlideInfo(0).sound_length, full ? 12000 : 4000);
        // Slide 4 runs 12000..20000, so its comment is cut to 8000 in both modes, and its next is
        // 0.
        EXPECT_DOUBLE_EQ(music->SlideInfo(3).sound_length, 8000);
        EXPECT_EQ(music->SlideInfo(3).next, 0);
        // Slide 2: the clip (once, here, where it first shows) and its own video, capped
        // at the span of the slide (5000 + no transition); keyframes, ".gif" and sped-up
        // videos make no sound.
        TCompositeParams two;
        ASSERT_TRUE(two.Parse(music->SlideInfo(1).sound));
        ASSERT_EQ(two.items.size(), 2u);
        EXPECT_EQ(two.items[0].file_name, "clip.mp4");
        // The clip's place on the slide comes from the Video's StartKVLTime and its offset into
        // the file from the clip's StartVideoTime.
        EXPECT_DOUBLE_EQ(two.items[0].time_line, 100);
        EXPECT_DOUBLE_EQ(two.items[0].begin_time, 40);
        EXPECT_EQ(two.items[1].file_name, "LoadFromDisk:own.mp4");
        // own.mp4 starts at 1000 inside the 5000 ms slide, so its 90000 ms are capped to 5000 -
        // 1000 = 4000.
        EXPECT_DOUBLE_EQ(two.items[1].duration, 4000);
        EXPECT_DOUBLE_EQ(music->SlideInfo(1).sound_length, 5000);
        // Slide 3 shows the clip again: silent.
        EXPECT_TRUE(music->SlideInfo(2).sound.empty());
        EXPECT_DOUBLE_EQ(music->SlideInfo(2).sound_length, 0);
    }
}

TEST(KvlMusicSource, DisabledMissingSlidesAndTheMainPlaylist) {
    auto disabled = MakeRef<TKvlMusicSource>(kvtest::Source(Show(
        "object Music\r\nmusic_disable=1\r\n" + Item("FileName=a.mp3\r\nDuration=1000\r\n") + "end\r\n",
        "[Slide1]\r\n[Slide2]\r\n")));  // a missing slide is not even looked at
    EXPECT_FALSE(disabled->Enabled());
    EXPECT_EQ(disabled->MainPlayList().Count(), 0);

    // The same short text with music enabled throws, as slides 3 and 4 counted in [Times] are now
    // looked up.
    EXPECT_THROW(MakeRef<TKvlMusicSource>(kvtest::Source(Show("", "[Slide1]\r\n[Slide2]\r\n"))), TCommonException);

    auto music = MakeRef<TKvlMusicSource>(kvtest::Source(Show(
        "object Music\r\nobject TMusicOptions\r\nIsRepeat=1\r\nend\r\n" + Item("FileName=a.mp3\r\nDuration=1500\r\n") +
            "end\r\n",
        {}, "opt_syncmode=1\r\n")));
    // IsRepeat in the TMusicOptions object gives Repeat and opt_syncmode in [Main] gives SyncMode;
    // the single track becomes one composite entry of 1500 ms.
    EXPECT_TRUE(music->Enabled());
    EXPECT_TRUE(music->SyncMode());
    EXPECT_TRUE(music->Repeat());
    ASSERT_EQ(music->MainPlayList().Count(), 1);
    EXPECT_DOUBLE_EQ(music->MainPlayList().TotalLength(), 1500);
    EXPECT_TRUE(IsCompositeName(music->MainPlayList().Item(0).name));
    // No "Music" object in a slide and no video: no sound.
    EXPECT_TRUE(music->SlideInfo(1).sound.empty());
}

TEST(PlayList, RepeatShiftsByWholeLengths) {
    TPlayList list;
    // An out-of-range index on an empty list gives an empty name; only the negative index below
    // throws.
    EXPECT_EQ(list.Item(3).name, "");
    list.Add("a", 1000);
    list.Add("b", 500);
    EXPECT_DOUBLE_EQ(list.TotalLength(), 1500);
    EXPECT_EQ(list.Item(2).name, "");  // past the end of a list that does not repeat
    list.SetRepeat(true);
    const TMusicItemInfo five = list.Item(5);  // entry 1 of the third round
    EXPECT_EQ(five.name, "b");
    // Index 5 over two entries is round 2, entry 1, so b starts at its offset 1000 plus two whole
    // lengths of 1500: 4000.
    EXPECT_DOUBLE_EQ(five.start, 1000 + 2 * 1500);
    EXPECT_DOUBLE_EQ(five.duration, 500);
    EXPECT_THROW(list.Item(-1), EAbort);
}

TEST(CompositeText, RoundTripsAndLaysDocumentsEndToEnd) {
    TCompositeParams p;
    p.duration = 3000;
    // The first item's name holds a space, which must survive the text form unchanged.
    p.items.push_back({"a b.wav", 250.5, 10, 2000, {{{0, 0}, {100, 1000}}, {{5, 250}}}});
    p.items.push_back({"LoadFromDisk:/x/c.mp3", 1000, 0, 2000, {}});
    p.master = {{{0, 1000}, {3000, 0}}};
    TCompositeParams back;
    ASSERT_TRUE(back.Parse(p.ToText()));
    EXPECT_DOUBLE_EQ(back.duration, 3000);
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(back.items[0].file_name, "a b.wav");
    EXPECT_DOUBLE_EQ(back.items[0].time_line, 250.5);
    EXPECT_EQ(back.items[0].envelopes, p.items[0].envelopes);
    EXPECT_EQ(back.master, p.master);

    // Two documents: the second's items and master envelopes move by the first's length.
    TCompositeParams two;
    ASSERT_TRUE(two.Parse(p.ToText() + p.ToText()));
    EXPECT_DOUBLE_EQ(two.duration, 6000);
    ASSERT_EQ(two.items.size(), 4u);
    // 3250.5 is the first document's 3000 plus the item's 250.5; the master point at 3000 likewise
    // becomes 6000.
    EXPECT_DOUBLE_EQ(two.items[2].time_line, 3250.5);
    ASSERT_EQ(two.master.size(), 2u);
    EXPECT_DOUBLE_EQ(two.master[1][1].time, 6000);
}

TEST(CompositeText, RejectsWhatIsNotADescriptionAndBoundsHostileText) {
    const std::string m(kCompositeMarker);
    struct Case {
        std::string text;
        bool valid;
    };
    // Duration 1e400 does not fit a double and TimeLine -1e300 is refused, while nan reads as 0;
    // an envelope point at time 1e300 also makes the whole text invalid.
    const Case cases[] = {
        {"", false},
        {"a.mp3", false},
        {" " + m + "[Main]\nDuration=10\n[0]\nFileName=a\n", false},  // the marker must lead
        {m + "[Main]\nDuration=0\n[0]\nFileName=a\n", false},
        {m + "[Main]\nDuration=10\n[0]\nFileName=\n", false},
        {m + "[Main]\nDuration=10\n[1]\nFileName=a\n", false},  // items start at "0"
        {m + "[Main]\nDuration=1e400\n[0]\nFileName=a\n", false},
        {m + "[Main]\nDuration=10\n[0]\nFileName=a\nTimeLine=-1e300\n", false},
        {m + "[Main]\nDuration=10\n[0]\nFileName=a\nTimeLine=nan\n", true},  // not a number: 0
        {m + "[Main]\nDuration=10\n[0]\nFileName=a\nFadeCount=1\n[Vol_0_0_0]\n0=1e300\n1=5\n", false},
        {m + "[Main]\nDuration=10\n[0]\nFileName=a\n", true},
    };
    for (const Case& c : cases) {
        TCompositeParams p;
        EXPECT_EQ(p.Parse(c.text), c.valid) << c.text;
    }

    // Envelope counts above the cap read only the cap; points stop at the first missing or
    // negative volume.
    std::string text = m + "[Main]\nDuration=10\n[0]\nFileName=a\nFadeCount=100000\n";
    // Envelope 0's keys 0=0 and 1=5 read as the single point {0, 5}.
    text += "[Vol_0_0_0]\n0=0\n1=5\n[Vol_0_0_1]\n0=1\n1=-1\n[Vol_0_0_2]\n0=2\n1=7\n";
    TCompositeParams p;
    ASSERT_TRUE(p.Parse(text));
    // 100000 is inside 0..1000000 but above the cap, so exactly kMaxEnvelopes envelopes come back.
    ASSERT_EQ(p.items[0].envelopes.size(), TCompositeParams::kMaxEnvelopes);
    EXPECT_EQ(p.items[0].envelopes[0], (P{{0, 5}}));
    // A count outside 0..1000000 reads no envelope at all.
    ASSERT_TRUE(p.Parse(m + "[Main]\nDuration=10\n[0]\nFileName=a\nFadeCount=2000000\n"));
    EXPECT_TRUE(p.items[0].envelopes.empty());
}

TEST(CompositeText, ByteOffsetsAreWholeFrames) {
    // Bytes are 4 per frame at 44100 frames per second, with the frame count truncated: 0.03 ms is
    // 1.323 frames, so 4 bytes; 0.02 ms is 0.882, so 0; 10.5 ms is 463.05, so 463 frames, 1852.
    const std::pair<double, int64_t> cases[] = {{0, 0}, {1000, 176400}, {0.03, 4}, {0.02, 0}, {10.5, 1852}};
    for (const auto& [ms, bytes] : cases) EXPECT_EQ(CompositeBytes(ms), bytes) << ms;
}

}  // namespace
}  // namespace kv
