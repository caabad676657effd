/*
 * Turns a project's ini description of music into composite sound descriptions. The main
 * soundtrack, built from the Music object's tracks and items by ConvertMusicTracks, becomes one
 * entry of a TPlayList that may repeat. Each slide's sound, built from its sound comment and the
 * sounds of its video clips by ConvertSlideSound and VideoSounds, becomes a text with a length in
 * TSlideMusicInfo. TMusicOptionsReader supplies the slide start times and the slides that linked
 * items start at. Times are in ms and volumes in per-mille, where 1000 is full.
 */
#include "audio/music_source.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "config/case_fold.h"
#include "foundation/assertion.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"

namespace kv {

namespace {

// Passed as the source of this file's assertions.
constexpr const char* kSource = "KvlLib2\\KvlViewer\\KvlMusicSource";
// Items with no later linked start in their track keep this deadline, so the cut at the item's
// deadline never shortens them.
constexpr double kNoDeadline = 2147483647.0;

// Replaces NaN and infinities with def.
double Finite(double v, double def = 0) {
    return std::isfinite(v) ? v : def;
}

// One music item as read, and where the conversion puts it.
struct TTrackEntry {
    bool separator = false;
    const TIniObject* object = nullptr;
    double duration = 0, start_time = 0, cross = 0, pause = 0, fade_in = 0, fade_out = 0;
    // Read as a percentage and multiplied by 10, so a volume of 100 gives 1000.
    double volume = 1000;  // per-mille
    int32_t cross_mode = 0;
    // -1 means not linked; the linking pass sets a value of 0 or more.
    double linked_start = -1;
    double deadline = kNoDeadline;
};

TTrackEntry ReadEntry(const TIniObject& o) {
    TTrackEntry e;
    e.object = &o;
    e.duration = Finite(o.ReadReal("Duration", 0));
    e.start_time = Finite(o.ReadReal("StartTime", 0));
    e.cross = Finite(o.ReadReal("Cross", 0));
    e.pause = Finite(o.ReadReal("Pause", 0));
    e.fade_in = Finite(o.ReadReal("FadeIn", 0));
    e.fade_out = Finite(o.ReadReal("FadeOut", 0));
    e.volume = Finite(o.ReadReal("Volume", 100), 100) * 10;
    e.cross_mode = o.ReadInteger("CrossMode", 0);
    return e;
}

// Envelope A: fades and volume.
TVolumeParamsList EnvelopeA(double fade_in, double fade_out, double volume, double length) {
    // Points are (ms, per-mille). Fades ramp 0 to volume and volume to 0, and their inner points
    // already hold the volume. A flat two-point envelope is added only for a volume other than
    // full with no fades. For example, fade_in 500, fade_out 1000, volume 800 and length 10000
    // give (0,0) (500,800) (9000,800) (10000,0). Full volume with no fades gives an empty list.
    TVolumeParamsList a;
    if (fade_in > 0) {
        a.push_back({0, 0});
        a.push_back({fade_in, volume});
    }
    if (fade_out > 0) {
        a.push_back({length - fade_out, volume});
        a.push_back({length, 0});
    }
    if (volume != 1000 && a.empty()) {
        a.push_back({0, volume});
        a.push_back({length, volume});
    }
    return a;
}

bool IsGifName(std::string_view name) {
    // Video files with this suffix give no sound; see VideoSounds.
    return name.size() >= 4 && SameName(name.substr(name.size() - 4), ".gif");
}

bool IsItem(const TIniObject& o) {
    return IsObjectOfType(o, "TMusicItem");
}

}  // namespace

bool IsObjectOfType(const TIniObject& object, std::string_view type) {
    return SameName(object.Name(), type) || SameName(object.ClassText(), type);
}

// ---- TPlayList

void TPlayList::Add(const std::string& name, double length) {
    // Capacity 0 -> 1 -> 8 -> doubling.
    if (items_.size() == items_.capacity()) items_.reserve(items_.empty() ? 1 : std::max<size_t>(8, items_.size() * 2));
    // Items are laid end to end: each starts at the total of the ones before it.
    items_.push_back({name, total_, 0, length});
    // A negative or NaN length leaves the total as it is. For example, 3000 then -500 keeps the
    // total at 3000.
    total_ = std::max(total_, total_ + length);
}

TMusicItemInfo TPlayList::Item(int32_t i) const {
    KV_ASSERT(i >= 0, "Assertion failure", kSource);
    const int32_t n = Count();
    if (n == 0) return {};
    if (!repeat_) return i < n ? items_[size_t(i)] : TMusicItemInfo{};
    // With repeat, indexes wrap and the start moves on by whole cycles. For example, with 3 items
    // totalling 9000 ms, index 7 gives item 1 with its start plus 18000.
    TMusicItemInfo info = items_[size_t(i % n)];
    info.start += double(i / n) * total_;
    return info;
}

// ---- TMusicOptionsReader

TMusicOptionsReader::TMusicOptionsReader(const TIniFile& project) {
    // The count is clamped to 0..kMaxSlides. Slide 0 always starts at 0, and each later start is
    // raised to at least the one before, so starts never decrease. Without a Times section all
    // starts are 0.
    const int32_t count = std::clamp(project.ReadInteger("Times", "opt_slidescount", 0), 0, TKvlSource::kMaxSlides);
    const TIniSection* times = project.Section("Times");
    starts_.assign(size_t(count), 0.0);
    for (int32_t n = 1; n < count; ++n) {
        double v = times ? Finite(ReadIniReal(times->FindNumberedKey("opt_synchpos", n), 0)) : 0;
        starts_[size_t(n)] = std::max(v, starts_[size_t(n - 1)]);
    }
    for (int32_t n = 0; n < count; ++n) {
        const TIniSection* slide = project.Section("Slide" + std::to_string(n + 1));
        if (!slide) continue;
        // Each brace group of the slide's LinkedAudio is mapped, case-folded, to the slide's
        // 0-based index.
        for (std::string& group : Groups(slide->ReadText("LinkedAudio"))) links_.emplace(FoldUtf8(group), n);
    }
}

double TMusicOptionsReader::SlideStart(int32_t index) const {
    return index >= 0 && index < SlideCount() ? starts_[size_t(index)] : 0;
}

int32_t TMusicOptionsReader::LinkedSlide(std::string_view guid) const {
    if (guid.empty()) return -1;
    auto it = links_.find(FoldUtf8(guid));
    // Keys keep their braces (see Groups), so a bare GUID "abc" is retried as "{abc}".
    if (it == links_.end() && !guid.starts_with("{")) it = links_.find(FoldUtf8("{" + std::string(guid) + "}"));
    return it == links_.end() ? -1 : it->second;
}

std::vector<std::string> TMusicOptionsReader::Groups(std::string_view text) {
    std::vector<std::string> groups;
    size_t at = 0;
    // Only consecutive groups from the very start are taken. "{a}{b}x{c}" gives "{a}" and "{b}".
    // An unclosed group runs to the end of the text.
    while (at < text.size() && text[at] == '{') {
        const size_t close = text.find('}', at);
        const size_t end = close == std::string_view::npos ? text.size() : close + 1;
        groups.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return groups;
}

// ---- conversions

TVolumeParamsList ParseVolumeParams(std::string_view text, double start_time, double duration) {
    TVolumeParamsList raw;
    TCommaList pairs{std::string(text)};
    double previous = -std::numeric_limits<double>::infinity();
    // Pairs without a colon or with a number that does not parse are skipped and do not count
    // towards kMaxPoints.
    for (int32_t i = 0; i < pairs.Count() && raw.size() < TCompositeParams::kMaxPoints; ++i) {
        const std::string pair(pairs.Text(i));
        const size_t colon = pair.find(':');
        if (colon == std::string::npos) continue;
        const std::optional<int64_t> x = ParseIniInt64(std::string_view(pair).substr(0, colon));
        const std::optional<int64_t> y = ParseIniInt64(std::string_view(pair).substr(colon + 1));
        if (!x || !y) continue;
        // x is a sample position at 44100 Hz, turned into rounded ms. y scales so that 65536 gives
        // 1000 per-mille. For example, 88200:32768 gives (2000 ms, 500). Times are forced to rise:
        // a tie or step back becomes the previous time plus 1 ms.
        double t = std::round(double(*x) / 44100.0 * 1000.0);
        if (t <= previous) t = previous + 1;
        previous = t;
        // Times become relative to the item's start_time, where playing of the file begins.
        raw.push_back({t - start_time, std::round(double(*y) / 65536.0 * 1000.0)});
    }
    TVolumeParamsList out;
    for (const TVolumeParams& p : raw) {
        if (p.time < duration) {
            out.push_back(p);
            continue;
        }
        // The first point at or past duration is replaced by one at duration, interpolated from
        // the point before, and the rest are dropped. For example, (1000,1000) and (3000,0) with
        // duration 2000 give (2000,500). With no point before it, that point keeps its own volume.
        double v = p.volume;
        if (!out.empty()) {
            const TVolumeParams& q = out.back();
            v = q.volume + (p.volume - q.volume) * (duration - q.time) / (p.time - q.time);
        }
        out.push_back({duration, v});
        break;
    }
    return out;
}

// Works in three passes: a flat list with a separator before each track that plays, linked starts
// with their deadlines, then the timeline. Items directly under Music before any track open an
// implicit track. Items after a muted track are skipped with it, and items after an unmuted track
// join that track.
TCompositeParams ConvertMusicTracks(const TIniObject& music, const TMusicOptionsReader& options) {
    // The flat list: a separator opens each track that plays; items directly under "Music"
    // join the track open at that point (left out with it when it is muted).
    std::vector<TTrackEntry> list;
    bool open_muted = false;
    bool any_open = false;
    for (const TIniObject* child : music.Objects()) {
        if (IsObjectOfType(*child, "TMusicTrack")) {
            open_muted = child->ReadFlag("IsMute", false);
            any_open = true;
            if (open_muted) continue;
            list.push_back({.separator = true});
            for (const TIniObject* item : child->Objects())
                if (IsItem(*item)) list.push_back(ReadEntry(*item));
        } else if (IsItem(*child)) {
            if (open_muted) continue;
            if (!any_open) {
                list.push_back({.separator = true});
                any_open = true;
            }
            list.push_back(ReadEntry(*child));
        }
    }

    // Linked starts, and the deadlines they set for the earlier items of their track.
    for (size_t i = 0; i < list.size(); ++i) {
        TTrackEntry& e = list[i];
        if (e.separator) continue;
        const int32_t slide = options.LinkedSlide(e.object->ReadText("GUID"));
        if (slide < 0) continue;
        double s = options.SlideStart(slide);
        // In cross mode 0 a linked item starts its cross earlier, but not before 0. For example, a
        // slide start of 20000 with cross 2000 gives 18000. In mode 1 it starts its pause later.
        if (e.cross_mode == 0) s = std::max(s - std::max(e.cross, 0.0), 0.0);
        else if (e.cross_mode == 1) s += std::max(e.pause, 0.0);
        e.linked_start = s;
        // j runs from i - 1 down to 0 and stops at the track's separator, so only the same track's
        // earlier items get the deadline.
        for (size_t j = i; j-- > 0 && !list[j].separator;)
            list[j].deadline = std::min(list[j].deadline, s);
    }

    TCompositeParams out;
    double t = 0, longest = 0;
    bool first = true;
    for (size_t i = 0; i < list.size(); ++i) {
        const TTrackEntry& e = list[i];
        if (e.separator) {
            // Each track starts at 0, and the longest track sets the duration.
            longest = std::max(longest, t);
            t = 0;
            first = true;
            continue;
        }
        int32_t mode = e.cross_mode;
        double cross = std::max(e.cross, 0.0);
        double pause = std::max(e.pause, 0.0);
        // A linked item is placed at its linked time, with no cross or pause.
        if (e.linked_start >= 0) {
            t = e.linked_start;
            mode = 0;
            cross = pause = 0;
        }
        // nominal is where the item would begin with its cross or pause. The duration is cut so
        // that nominal + duration stays within the deadline, and never below 0. For example,
        // nominal 15000, duration 5000 and deadline 18000 give 3000.
        const double nominal = mode == 0 ? t - cross : mode == 1 ? t + pause : t;
        double duration = e.duration;
        if (e.deadline < duration + nominal) duration = std::max(e.deadline - nominal, 0.0);
        if (mode == 1 && pause > 0) t += pause;

        TCompositeItem item;
        item.file_name = e.object->ReadText("FileName");
        item.time_line = t;
        item.begin_time = e.start_time;
        item.duration = duration;
        TVolumeParamsList a = EnvelopeA(e.fade_in, e.fade_out, e.volume, duration);
        if (!a.empty()) item.envelopes.push_back(std::move(a));
        TVolumeParamsList b;
        // Envelope B fades the item in over its cross. A non-first item of a track is also pulled
        // back by the cross to overlap the previous one, and t moves back with it so the item's
        // end follows. A first item keeps its place but still fades in.
        if (mode == 0 && cross > 0) {
            b.push_back({0, 0});
            b.push_back({cross, 1000});
            if (!first) {
                t -= cross;
                item.time_line = std::max(item.time_line - cross, 0.0);
            }
        }
        // When the next item of the same track crosses into this one, this item fades out over
        // that cross. For example, duration 10000 and a next cross of 2000 give (8000,1000)
        // (10000,0).
        if (i + 1 < list.size() && !list[i + 1].separator && list[i + 1].linked_start < 0 &&
            list[i + 1].cross_mode == 0 && list[i + 1].cross > 0) {
            b.push_back({duration - list[i + 1].cross, 1000});
            b.push_back({duration, 0});
        }
        if (!b.empty()) item.envelopes.push_back(std::move(b));
        TVolumeParamsList authored = ParseVolumeParams(e.object->ReadText("VolumeParams"), e.start_time, duration);
        if (!authored.empty()) item.envelopes.push_back(std::move(authored));
        // t moves on by the cut duration even when the item is left out below.
        t += duration;
        first = false;
        // Volume 0 leaves the item out but keeps its time; so does a length of nothing,
        // which the mixer would otherwise read as "the whole file".
        if (e.volume == 0 || duration <= 0 || item.file_name.empty()) continue;
        // Items past kMaxMembers are dropped, but their time was already counted.
        if (out.items.size() < TCompositeParams::kMaxMembers) out.items.push_back(std::move(item));
    }
    // The last track has no separator after it, so it is measured here.
    longest = std::max(longest, t);
    out.duration = longest;
    return out;
}

TCompositeParams ConvertSlideSound(const TIniObject* comment, const std::vector<TExtraMusicItem>& extras,
                                   double limit) {
    TCompositeParams out;
    double length = 0;
    std::string name = comment ? comment->ReadText("FileName") : std::string();
    // A file name of "error" counts as no sound.
    if (SameName(name, "error")) name.clear();
    if (!name.empty()) {
        TTrackEntry e = ReadEntry(*comment);
        const double pause = std::max(e.pause, 0.0);
        length = e.duration + pause;
        // A limit of 0 or less does not cut. For example, duration 8000, pause 1000 and limit 5000
        // give length 5000, own 4000 and time_line 1000.
        if (limit > 0 && limit < length) length = limit;
        // The sound starts after its pause: its envelopes run over its own length, so a
        // fade-out ends where the sound does.
        const double own = length - pause;
        if (own > 0) {
            TCompositeItem item;
            item.file_name = name;
            item.time_line = pause;
            item.begin_time = e.start_time;
            item.duration = own;
            TVolumeParamsList a = EnvelopeA(e.fade_in, e.fade_out, e.volume, own);
            if (!a.empty()) item.envelopes.push_back(std::move(a));
            TVolumeParamsList authored = ParseVolumeParams(comment->ReadText("VolumeParams"), e.start_time, own);
            if (!authored.empty()) item.envelopes.push_back(std::move(authored));
            // A volume-0 sound is left out, but its length still counts.
            if (e.volume != 0) out.items.push_back(std::move(item));
        }
        length = std::max(length, 0.0);
    }
    for (const TExtraMusicItem& x : extras) {
        // Extras with no length are skipped, for example a clip cut to nothing by its slide's
        // span.
        if (x.length <= 0 || out.items.size() >= TCompositeParams::kMaxMembers) continue;
        TCompositeItem item;
        item.file_name = x.name;
        item.time_line = x.start;
        item.begin_time = x.begin;
        item.duration = x.length;
        // x.volume is 0..1 and is scaled to per-mille for a flat envelope.
        if (x.volume != 1.0) item.envelopes.push_back({{0, x.volume * 1000}, {x.length, x.volume * 1000}});
        out.items.push_back(std::move(item));
        length = std::max(length, x.start + x.length);
    }
    out.duration = length;
    return out;
}

// ---- TKvlMusicSource

TKvlMusicSource::TKvlMusicSource(TRef<TKvlSource> source) : source_(std::move(source)) {
    KV_ASSERT(source_, "No KvlSource for KvlMusicPlayer", kSource);
    const TIniFile& project = source_->Project();
    const TIniSection* main = project.Section("Main");
    const TIniObject* music = nullptr;
    if (main)
        for (const TIniObject* o : main->Objects())
            if (IsObjectOfType(*o, "Music")) {
                music = o;
                break;
            }
    // A disabled Music object stops the constructor here, so no options, playlist or slide sounds
    // are read.
    if (music && music->ReadFlag("music_disable", false)) {
        enabled_ = false;
        return;
    }
    sync_mode_ = project.ReadFlag("Main", "opt_syncmode", false);
    full_play_ = project.ReadFlag("Main", "opt_fullyplaysound", false);
    wma_path_ = project.ReadText("Main", "opt_wmapath");
    ogg_path_ = project.ReadText("Main", "opt_oggpath");
    if (!wma_path_.empty()) LogMessage("Decoder library not loaded: " + wma_path_);
    if (!ogg_path_.empty()) LogMessage("Decoder library not loaded: " + ogg_path_);
    const TMusicOptionsReader options(project);

    if (music) {
        TCompositeParams main_sound = ConvertMusicTracks(*music, options);
        if (main_sound.duration > 0 && !main_sound.items.empty())
            main_.Add(main_sound.ToText(), main_sound.duration);
        for (const TIniObject* o : music->Objects())
            if (IsObjectOfType(*o, "TMusicOptions")) repeat_ = o->ReadFlag("IsRepeat", false);
        main_.SetRepeat(repeat_);
    }

    const int32_t count = source_->SlideCount();
    std::vector<const TIniSection*> sections(static_cast<size_t>(count));
    std::vector<const TIniObject*> slide_music(static_cast<size_t>(count));
    std::vector<bool> has_comment(static_cast<size_t>(count));
    std::map<std::string, int32_t> first_slide;  // clip GUID -> first slide showing it
    for (int32_t n = 0; n < count; ++n) {
        const TIniSection* section = project.Section("Slide" + std::to_string(n + 1));
        // Every slide up to the source's count must have a section.
        if (!section) throw TCommonException("Slide not Found");
        sections[size_t(n)] = section;
        for (const TIniObject* o : section->Objects())
            if (IsObjectOfType(*o, "Music")) {
                slide_music[size_t(n)] = o;
                break;
            }
        if (const TIniObject* m = slide_music[size_t(n)])
            for (const TIniObject* o : m->Objects())
                if (IsObjectOfType(*o, "TSoundComment")) {
                    const std::string f = o->ReadText("FileName");
                    // Each TSoundComment overwrites the flag, so the last one decides.
                    has_comment[size_t(n)] = !f.empty() && !SameName(f, "error");
                }
        // Depth first, without keyframes.
        std::vector<const TIniObject*> stack(section->Objects().rbegin(), section->Objects().rend());
        while (!stack.empty()) {
            const TIniObject* o = stack.back();
            stack.pop_back();
            if (IsObjectOfType(*o, "KeyPoint")) continue;
            if (IsObjectOfType(*o, "Video")) {
                const std::string clip = o->ReadText("ClipGUID");
                // std::map::emplace keeps an existing key, and slides are visited in order, so
                // each clip keeps its lowest slide index.
                if (!clip.empty()) first_slide.emplace(FoldUtf8(clip), n);
            }
            for (auto it = o->Objects().rbegin(); it != o->Objects().rend(); ++it) stack.push_back(*it);
        }
    }

    slides_.resize(size_t(count));
    for (int32_t n = 0; n < count; ++n) {
        TSlideMusicInfo& info = slides_[size_t(n)];
        const TSlideTiming timing = source_->SlideTiming(n);
        info.start = timing.start;
        info.end = timing.end;
        // The last slide's next wraps to slide 0.
        info.next = n + 1 < count ? n + 1 : 0;
        const std::vector<TExtraMusicItem> extras = VideoSounds(n, *sections[size_t(n)], first_slide);
        const TIniObject* m = slide_music[size_t(n)];
        if (!m && extras.empty()) continue;
        double limit = timing.end - timing.start;
        // With full play a sound may run until the slide before the next slide with a sound
        // comment, or to the last slide. For example, with comments on slides 2 and 5, slide 2's
        // limit runs from its start to the end of slide 4.
        if (full_play_) {
            int32_t last = count - 1;
            for (int32_t k = n + 1; k < count; ++k)
                if (has_comment[size_t(k)]) {
                    last = k - 1;
                    break;
                }
            limit = source_->SlideTiming(last).end - timing.start;
        }
        const TIniObject* comment = nullptr;
        if (m)
            for (const TIniObject* o : m->Objects())
                if (IsObjectOfType(*o, "TSoundComment")) comment = o;
        TCompositeParams sound = ConvertSlideSound(comment, extras, limit);
        if (sound.duration > 0 && !sound.items.empty()) {
            info.sound = sound.ToText();
            info.sound_length = sound.duration;
        }
    }
}

std::vector<TExtraMusicItem> TKvlMusicSource::VideoSounds(int32_t slide, const TIniSection& section,
                                                          const std::map<std::string, int32_t>& first_slide) const {
    std::vector<TExtraMusicItem> out;
    const TIniFile& project = source_->Project();
    const TIniSection* tracks = project.Section("Tracks");
    const TSlideTiming timing = source_->SlideTiming(slide);
    // span covers the slide and the effect into the next one.
    const double span = timing.end - timing.start + timing.next_effect;
    std::vector<std::string> taken;
    std::vector<const TIniObject*> stack(section.Objects().rbegin(), section.Objects().rend());
    while (!stack.empty()) {
        const TIniObject* o = stack.back();
        stack.pop_back();
        if (IsObjectOfType(*o, "KeyPoint")) continue;
        for (auto it = o->Objects().rbegin(); it != o->Objects().rend(); ++it) stack.push_back(*it);
        if (!IsObjectOfType(*o, "Video")) continue;
        const std::string guid = o->ReadText("ClipGUID");
        const TIniObject* clip = nullptr;
        if (tracks && !guid.empty())
            for (const TIniObject* c : tracks->Objects())
                if (IsObjectOfType(*c, "VideoClip") && SameName(c->ReadText("ClipGUID"), guid)) clip = c;
        const TIniObject& keys = clip ? *clip : *o;
        // Muted clips and clips with an FPSMultiplier other than 1 give no sound.
        if (keys.ReadFlag("Mute", false) || keys.ReadReal("FPSMultiplier", 1) != 1) continue;
        TExtraMusicItem x;
        x.name = keys.ReadText("FileName");
        x.start = std::round(Finite(o->ReadReal("StartKVLTime", 0)));
        x.begin = std::round(Finite(keys.ReadReal("StartVideoTime", 0)));
        x.length = std::round(Finite(keys.ReadReal("Duration", 0)));
        if (clip) {
            // A shared clip sounds once, with the first slide that shows it.
            auto first = first_slide.find(FoldUtf8(guid));
            // A shared clip is skipped when the first slide showing it starts earlier than this
            // one, and it is taken only once within a slide.
            if (first != first_slide.end() &&
                source_->SlideTiming(first->second).start < timing.start)
                continue;
            const std::string folded = FoldUtf8(guid);
            if (std::find(taken.begin(), taken.end(), folded) != taken.end()) continue;
            taken.push_back(folded);
        } else {
            // The length is cut at the span. For example, span 6000, start 2000 and length 10000
            // give 4000. A result of 0 or less is skipped later by ConvertSlideSound.
            x.length = std::min(x.length, span - x.start);
        }
        if (x.name.empty() || IsGifName(x.name)) continue;
        if (keys.ReadFlag("LoadFromDisk", false)) x.name = "LoadFromDisk:" + x.name;
        out.push_back(std::move(x));
    }
    return out;
}

void TKvlMusicSource::Dispose() {
    // The source reference is dropped before the base Dispose runs.
    source_ = nullptr;
    TRefObject::Dispose();
}

}  // namespace kv
