/*
 * Reads and writes composite descriptions as INI text. Parse splits the text at each marker and
 * hands each document to ParseOne, which reads [Main], the numbered member sections and, through
 * ReadEnvelopes, their envelope point sections; any number Sane refuses rejects the whole
 * document. Valid documents are appended with their member and master times shifted by the
 * duration gathered so far. ToText writes one document back in the same section layout, and
 * CompositeBytes turns milliseconds into byte offsets of the common format.
 */
#include "audio/composite_params.h"

#include <cmath>
#include <string>

#include "config/ini.h"
#include "config/ini_value.h"

namespace kv {

namespace {

// Times and volumes beyond this are no sound anyone authored; they make the text invalid.
constexpr double kMaxMagnitude = 1e12;

// NaN and infinities fail std::isfinite, and so does any finite value above 1e12 in magnitude; one
// such number makes the caller reject its document.
bool Sane(double v) {
    return std::isfinite(v) && std::fabs(v) <= kMaxMagnitude;
}

// One section per point, named by owner, envelope e and point p, so Vol_3_0_2 holds point 2 of
// envelope 0 of member 3; key 0 is the time and key 1 the volume, the keys ReadEnvelopes looks up.
void PutEnvelopes(std::string& out, const std::string& owner, const std::vector<TVolumeParamsList>& envelopes) {
    for (size_t e = 0; e < envelopes.size(); ++e) {
        for (size_t p = 0; p < envelopes[e].size(); ++p) {
            out += "[Vol_" + owner + "_" + std::to_string(e) + "_" + std::to_string(p) + "]\r\n";
            out += "0=" + FormatIniReal(envelopes[e][p].time) + "\r\n";
            out += "1=" + FormatIniReal(envelopes[e][p].volume) + "\r\n";
        }
    }
}

// Reads count envelopes of owner; false on a number that is not sane.
bool ReadEnvelopes(const TIniFile& doc, const std::string& owner, int64_t count,
                   std::vector<TVolumeParamsList>& out) {
    // A count outside 0..1000000 reads no envelopes but keeps the document valid; larger counts
    // inside that range are cut to kMaxEnvelopes.
    if (count < 0 || count > 1000000) return true;
    const int64_t n = std::min<int64_t>(count, int64_t(TCompositeParams::kMaxEnvelopes));
    for (int64_t e = 0; e < n; ++e) {
        TVolumeParamsList list;
        // Points are read until the first missing section, missing or unparsable volume, or
        // negative volume; the list read so far is still pushed, even when it is empty.
        for (size_t p = 0; p < TCompositeParams::kMaxPoints; ++p) {
            const TIniSection* s =
                doc.Section("Vol_" + owner + "_" + std::to_string(e) + "_" + std::to_string(p));
            if (!s) break;
            const TIniItem* vol = s->FindKey("1");
            if (!vol) break;
            const std::optional<double> v = ParseIniReal(vol->Value());
            if (!v) break;
            if (!Sane(*v)) return false;
            if (*v < 0) break;
            const double t = s->ReadReal("0", 0);
            if (!Sane(t)) return false;
            list.push_back({t, *v});
        }
        out.push_back(std::move(list));
    }
    return true;
}

// One document (the text after its marker) into p; false when it is invalid.
bool ParseOne(std::string_view text, TCompositeParams& p) {
    auto doc = MakeRef<TIniFile>();
    doc->LoadFromUtf8(text);
    p.duration = doc->ReadReal("Main", "Duration", 0);
    if (!Sane(p.duration) || p.duration <= 0) return false;
    // Members must be numbered 0, 1, 2 without gaps: the first missing section or empty FileName
    // ends the list, and later sections are ignored.
    for (size_t i = 0; i < TCompositeParams::kMaxMembers; ++i) {
        const std::string name = std::to_string(i);
        const TIniSection* s = doc->Section(name);
        if (!s) break;
        TCompositeItem item;
        item.file_name = s->ReadText("FileName");
        if (item.file_name.empty()) break;
        item.time_line = s->ReadReal("TimeLine", 0);
        item.begin_time = s->ReadReal("BeginTime", 0);
        item.duration = s->ReadReal("Duration", 0);
        if (!Sane(item.time_line) || !Sane(item.begin_time) || !Sane(item.duration)) return false;
        if (!ReadEnvelopes(*doc, name, s->ReadInt64("FadeCount", 0), item.envelopes)) return false;
        p.items.push_back(std::move(item));
    }
    if (!ReadEnvelopes(*doc, "MainVolume", doc->ReadInt64("MainVolume", "FadeCount", 0), p.master))
        return false;
    return p.IsValid();
}

}  // namespace

bool IsCompositeName(std::string_view name) {
    return name.starts_with(kCompositeMarker);
}

int64_t CompositeBytes(double ms) {
    if (!std::isfinite(ms)) return 0;
    // 176400 / 4000 is 44.1 frames a millisecond, floored to whole frames: 1000 ms gives 44100
    // frames, 176400 bytes; 0.05 ms gives floor(2.205) = 2 frames, 8 bytes; -0.05 ms gives
    // floor(-2.205) = -3 frames, -12 bytes. NaN and infinities give 0.
    const double frames = std::floor(ms * 176400.0 / 4000.0);
    return int64_t(frames) * 4;
}

std::string TCompositeParams::ToText() const {
    std::string out(kCompositeMarker);
    out += "[Main]\r\nDuration=" + FormatIniReal(duration) + "\r\n";
    for (size_t i = 0; i < items.size(); ++i) {
        const TCompositeItem& item = items[i];
        out += "[" + std::to_string(i) + "]\r\n";
        out += "FileName=" + item.file_name + "\r\n";
        out += "TimeLine=" + FormatIniReal(item.time_line) + "\r\n";
        out += "BeginTime=" + FormatIniReal(item.begin_time) + "\r\n";
        out += "Duration=" + FormatIniReal(item.duration) + "\r\n";
        out += "FadeCount=" + std::to_string(item.envelopes.size()) + "\r\n";
    }
    if (!master.empty()) out += "[MainVolume]\r\nFadeCount=" + std::to_string(master.size()) + "\r\n";
    for (size_t i = 0; i < items.size(); ++i) PutEnvelopes(out, std::to_string(i), items[i].envelopes);
    PutEnvelopes(out, "MainVolume", master);
    return out;
}

bool TCompositeParams::Parse(std::string_view text) {
    *this = {};
    if (!IsCompositeName(text)) return false;
    size_t at = 0;
    while (at < text.size()) {
        const size_t body = at + kCompositeMarker.size();
        size_t next = text.find(kCompositeMarker, body);
        if (next == std::string_view::npos) next = text.size();
        TCompositeParams one;
        // An invalid document adds nothing, not even its duration, so the next valid one starts
        // where the last valid one ended: after a first document of 60000 ms, a member at TimeLine
        // 1000 in the second lands at 61000.
        if (ParseOne(text.substr(body, next - body), one)) {
            for (TCompositeItem& item : one.items) {
                // The cap holds over all documents together; members past kMaxMembers are dropped
                // while their document's duration still counts.
                if (items.size() >= kMaxMembers) break;
                item.time_line += duration;
                items.push_back(std::move(item));
            }
            // Master envelopes of a later document apply on its own stretch of the timeline.
            for (TVolumeParamsList& list : one.master) {
                if (master.size() >= kMaxEnvelopes) break;
                for (TVolumeParams& point : list) point.time += duration;
                master.push_back(std::move(list));
            }
            duration += one.duration;
        }
        at = next;
    }
    return IsValid();
}

}  // namespace kv
