#pragma once
// Composite descriptions: the text that stands in place of a file name for a show's main
// soundtrack or a slide's sound. It is a fixed marker followed at once by an INI document
// that places member files on a timeline, each with volume envelopes, plus optional master
// envelopes over the whole:
//
//   [Main] Duration=...            total length, ms (> 0)
//   [0], [1], ...                  FileName, TimeLine, BeginTime, Duration, FadeCount
//   [Vol_<item>_<e>_<p>] 0=ms 1=per-mille      point p of envelope e of that item
//   [MainVolume] FadeCount=...     master envelopes, points in [Vol_MainVolume_<e>_<p>]
//
// Several documents may stand one after another, each with its own marker: reading lays
// them end to end. The text is show input (a file name may carry it), so what is read is
// bounded: kMaxEnvelopes per member, kMaxPoints per envelope, kMaxMembers members, and
// non-finite or out-of-range numbers make the description invalid.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr std::string_view kCompositeMarker = "9213AB40-17BB-458F-9C4C-1806F44BEB65";

// One envelope point: time in ms (relative to its member, or to the composite for master
// envelopes) and volume in per-mille (1000 = unity).
struct TVolumeParams {
    double time = 0;
    double volume = 1000;
    bool operator==(const TVolumeParams&) const = default;
};
using TVolumeParamsList = std::vector<TVolumeParams>;

struct TCompositeItem {
    std::string file_name;
    double time_line = 0;   // start on the composite's timeline, ms
    double begin_time = 0;  // offset into the file, ms
    double duration = 0;    // ms; 0: the file's own length
    std::vector<TVolumeParamsList> envelopes;
};

struct TCompositeParams {
    static constexpr size_t kMaxEnvelopes = 64;
    static constexpr size_t kMaxPoints = 10000;
    static constexpr size_t kMaxMembers = 10000;

    double duration = 0;
    std::vector<TCompositeItem> items;
    std::vector<TVolumeParamsList> master;

    // Valid: duration above 0 and at least one member.
    bool IsValid() const { return duration > 0 && !items.empty(); }
    // The description (one document, with its marker).
    std::string ToText() const;
    // Reads text (one or more documents); false when it is not a composite description or
    // no document in it is valid. Invalid documents among valid ones are skipped.
    bool Parse(std::string_view text);
};

// Whether name is a composite description: non-empty, starting with the marker.
bool IsCompositeName(std::string_view name);

// Bytes of the common format (4 bytes a frame, 44.1 kHz) up to time ms, a multiple of 4:
// floor(floor(ms * 176400 / 4000) * 4). Negative times give negative offsets.
int64_t CompositeBytes(double ms);

}  // namespace kv
