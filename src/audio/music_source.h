#pragma once
// The soundtrack model: what the music and sounds attached to a show become before they
// play. Built once per open from the project. Everything reduces to composite
// descriptions (audio/composite_params.h): one main soundtrack (a playlist of at most one
// entry, all tracks mixed) and at most one sound per slide (its comment and the sound of
// its video clips).
//
//   TRef<TKvlMusicSource> music = MakeRef<TKvlMusicSource>(source);
//   if (music->Enabled()) music->MainPlayList().Item(0).name ...
//   music->SlideInfo(3).sound ...
//
// Immutable after construction; read from the player's thread.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "audio/composite_params.h"
#include "config/ini.h"
#include "foundation/ref_ptr.h"
#include "model/kvl_source.h"

namespace kv {

// One playable entry: a file name or a composite description, placed on a playlist.
struct TMusicItemInfo {
    std::string name;
    double start = 0;     // ms on the playlist's own timeline
    double begin = 0;     // ms into the file
    double duration = 0;  // ms
};

class TPlayList {
public:
    // Appends name at the current total length, begin 0.
    void Add(const std::string& name, double length);
    int32_t Count() const { return int32_t(items_.size()); }
    double TotalLength() const { return total_; }
    bool Repeat() const { return repeat_; }
    void SetRepeat(bool repeat) { repeat_ = repeat; }
    // Entry i (>= 0; a negative index is an internal fault). A repeating list gives entry
    // i mod n shifted by whole lengths; past the end of a list that does not repeat, and
    // on an empty list, an empty name and zero times.
    TMusicItemInfo Item(int32_t i) const;

private:
    std::vector<TMusicItemInfo> items_;
    double total_ = 0;
    bool repeat_ = false;
};

// The slide start table ("opt_synchpos") and the "LinkedAudio" groups of the slides.
class TMusicOptionsReader {
public:
    explicit TMusicOptionsReader(const TIniFile& project);
    int32_t SlideCount() const { return int32_t(starts_.size()); }
    // Start of slide index (0-based); 0 outside the table.
    double SlideStart(int32_t index) const;
    // The slide index a music item's GUID is tied to, or -1. Groups keep their braces; a
    // GUID written without them is found too.
    int32_t LinkedSlide(std::string_view guid) const;
    // The groups of a "LinkedAudio" value: from the first character while it is "{", each
    // to its "}" (or the end of the text).
    static std::vector<std::string> Groups(std::string_view text);

private:
    std::vector<double> starts_;
    std::map<std::string, int32_t> links_;
};

// "VolumeParams": "x:y,..." with x in sample frames at 44.1 kHz and y a 16.16 gain, made
// into an envelope relative to the item (start_time subtracted) and cut at duration.
TVolumeParamsList ParseVolumeParams(std::string_view text, double start_time, double duration);

// The composite of all tracks of a "Music" object (empty when nothing plays).
TCompositeParams ConvertMusicTracks(const TIniObject& music, const TMusicOptionsReader& options);

// The sound of a video object on a slide.
struct TExtraMusicItem {
    std::string name;
    double start = 0;  // ms from the slide's start
    double begin = 0;  // ms into the file
    double length = 0;
    double volume = 1.0;
};

// The composite of a slide's sound: its comment (may be null) and its video sounds, the
// comment cut at limit when limit is above 0.
TCompositeParams ConvertSlideSound(const TIniObject* comment, const std::vector<TExtraMusicItem>& extras,
                                   double limit);

struct TSlideMusicInfo {
    double start = 0;  // ms
    double end = 0;
    int32_t next = 0;  // index of the next slide, 0 for the last
    std::string sound;  // a composite description, or empty
    double sound_begin = 0;
    double sound_length = 0;  // ms, never negative
};

class TKvlMusicSource : public TRefObject {
public:
    // Raises "Slide not Found" when a slide's section is missing.
    explicit TKvlMusicSource(TRef<TKvlSource> source);

    TKvlSource& Source() const { return *source_; }
    bool Enabled() const { return enabled_; }
    bool SyncMode() const { return sync_mode_; }
    bool Repeat() const { return repeat_; }
    bool FullPlay() const { return full_play_; }
    const TPlayList& MainPlayList() const { return main_; }
    int32_t SlideCount() const { return int32_t(slides_.size()); }
    const TSlideMusicInfo& SlideInfo(int32_t index) const { return slides_[size_t(index)]; }
    // "opt_wmapath" and "opt_oggpath": only logged, no library is ever loaded from a show.
    const std::string& WmaPath() const { return wma_path_; }
    const std::string& OggPath() const { return ogg_path_; }

protected:
    void Dispose() override;

private:
    std::vector<TExtraMusicItem> VideoSounds(int32_t slide, const TIniSection& section,
                                             const std::map<std::string, int32_t>& first_slide) const;

    TRef<TKvlSource> source_;
    bool enabled_ = true;
    bool sync_mode_ = false;
    bool repeat_ = false;
    bool full_play_ = false;
    TPlayList main_;
    std::vector<TSlideMusicInfo> slides_;
    std::string wma_path_, ogg_path_;
};

// Whether an INI object is of type (its name, or its class text, is type).
bool IsObjectOfType(const TIniObject& object, std::string_view type);

}  // namespace kv
