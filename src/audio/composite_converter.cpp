/*
 * Renders a composite description as one common-format stream by mixing member files along a
 * timeline. Open keeps the members with a positive effective length, sorts them by start and
 * builds their volume envelopes plus an automatic fade in and out. Seek opens members that already
 * sound or start within kLookAheadMs. ProduceBlock mixes kBlockFrames frames at a time, moving
 * members from Pending through Waiting and Active to Finished, then applies the master envelopes
 * and clamps. Fill and Consume serve the result as a byte queue, with silence_ counting trailing
 * zero padding.
 */
#include "audio/composite_converter.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_stream_gate.h"
#include "foundation/log.h"

namespace kv {

namespace {

// Per-thread opener installed by TCompositeOpenerScope; scopes nest, and each one restores the
// previous opener when it is destroyed.
thread_local TStreamOpener t_opener;

int64_t Frames(double ms) {
    // Common-format frames are 4 bytes: 16-bit stereo.
    return CompositeBytes(ms) / 4;
}

bool Unity(double g) {
    // Gains within 1 % of unity count as exactly 1 and are skipped, which saves a multiply and a
    // rounding per sample.
    return g > 0.99 && g < 1.01;
}

int16_t Clamp16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

}  // namespace

struct TCompositeConverter::TMember {
    TCompositeItem item;
    int64_t start_bytes = 0;
    double length_ms = 0;  // effective length
    std::vector<TEnvelope> envelopes;
    TMemberState state = TMemberState::Pending;
    TRef<TStream> stream;
    std::unique_ptr<TAudioDecoder> decoder;
    std::unique_ptr<TCommonFormatReader> reader;
    int64_t frame = 0;         // own position, frames from its start
    int64_t block_offset = 0;  // bytes into the next block where it starts
};

TCompositeOpenerScope::TCompositeOpenerScope(TStreamOpener opener) : previous_(std::move(t_opener)) {
    t_opener = std::move(opener);
}

TCompositeOpenerScope::~TCompositeOpenerScope() {
    t_opener = std::move(previous_);
}

TStreamOpener TCompositeOpenerScope::Current() {
    return t_opener;
}

// Only parses the name: the duration comes from the description, and no member is opened.
bool DetectComposite(std::string_view name, TMediaInfo& info) {
    if (!IsCompositeName(name)) return false;
    TCompositeParams params;
    if (!params.Parse(name)) return false;
    info.type = TAudioFormatType::Composite;
    info.source = kCommonAudioFormat;
    info.duration = params.duration;
    info.block_align = 4;
    return true;
}

TCompositeConverter::TCompositeConverter(std::string description, TStreamOpener opener,
                                         const TAudioDecoderRegistry& registry)
    : description_(std::move(description)), opener_(std::move(opener)), registry_(registry) {}

TCompositeConverter::~TCompositeConverter() = default;

// Volumes are in thousandths, 1000 being unity, clamped to 0..kMaxGain; e.g. points 500 ms at 1000
// and 500 ms at 300 leave one point of gain 0.3.
TCompositeConverter::TEnvelope TCompositeConverter::Prepare(const TVolumeParamsList& points, double length_ms) {
    // Sorted by time; of points sharing a time the later counts; nothing past the length;
    // then a point at the length repeating the last volume.
    std::vector<TVolumeParams> sorted(points.begin(), points.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TVolumeParams& a, const TVolumeParams& b) { return a.time < b.time; });
    TEnvelope e;
    for (const TVolumeParams& p : sorted) {
        if (p.time > length_ms) break;
        const int64_t f = Frames(p.time);
        const double g = std::clamp(p.volume / 1000.0, 0.0, kMaxGain);
        if (!e.frames.empty() && e.frames.back() == f) {
            e.gains.back() = g;
            continue;
        }
        e.frames.push_back(f);
        e.gains.push_back(g);
    }
    const int64_t end = Frames(length_ms);
    // An empty list yields one unity point at the length, so every envelope has at least one point
    // for At.
    if (e.frames.empty()) {
        e.frames.push_back(end);
        e.gains.push_back(1.0);
    } else if (e.frames.back() < end) {
        e.frames.push_back(end);
        e.gains.push_back(e.gains.back());
    }
    return e;
}

double TCompositeConverter::At(TEnvelope& e, int64_t f) {
    const size_t n = e.frames.size();
    if (f >= e.frames[n - 1]) return e.gains[n - 1];
    if (e.cursor >= n || (e.cursor > 0 && e.frames[e.cursor - 1] > f)) e.cursor = 0;
    while (e.cursor < n && e.frames[e.cursor] <= f) ++e.cursor;
    if (e.cursor == 0) return e.gains[0];
    const int64_t f0 = e.frames[e.cursor - 1], f1 = e.frames[e.cursor];
    const double g0 = e.gains[e.cursor - 1], g1 = e.gains[e.cursor];
    return g0 + (g1 - g0) * double(f - f0) / double(f1 - f0);
}

// Returns false once every envelope is past its last point, which ProduceBlock treats as the
// member's end; envelopes that are over no longer scale the gain.
bool TCompositeConverter::Gain(std::vector<TEnvelope>& envelopes, int64_t f, double& gain) {
    gain = 1.0;
    bool any_left = false;
    for (TEnvelope& e : envelopes) {
        if (f >= e.frames.back()) continue;  // over
        any_left = true;
        const double g = At(e, f);
        if (!Unity(g)) gain *= g;
    }
    gain = std::min(gain, kMaxGain);
    return any_left;
}

bool TCompositeConverter::Open(const TMediaInfo&) {
    if (!params_.Parse(description_)) return false;
    end_bytes_ = CompositeBytes(params_.duration);
    members_.clear();
    for (const TCompositeItem& item : params_.items) {
        auto m = std::make_unique<TMember>();
        m->item = item;
        m->start_bytes = CompositeBytes(item.time_line);
        // room is what is left of the composite after the member's start. A member without its own
        // duration fills it, and a member starting at or past the end is dropped.
        const double room = params_.duration - item.time_line;
        m->length_ms = item.duration > 0 ? std::min(item.duration, room) : room;
        if (m->length_ms <= 0) continue;
        members_.push_back(std::move(m));
    }
    // The stable sort keeps description order among equal starts; Seek depends on this order to
    // stop at the first member beyond its look-ahead.
    std::stable_sort(members_.begin(), members_.end(),
                     [](const auto& a, const auto& b) { return a->item.time_line < b->item.time_line; });
    for (auto& m : members_) {
        for (const TVolumeParamsList& list : m->item.envelopes) m->envelopes.push_back(Prepare(list, m->length_ms));
        const double l = m->length_ms;
        // Automatic fade from 0 to unity over the first kAutoFadeMs and back to 0 over the last
        // kAutoFadeMs, always the last envelope.
        m->envelopes.push_back(Prepare({{0, 0}, {kAutoFadeMs, 1000}, {l - kAutoFadeMs, 1000}, {l, 0}}, l));
    }
    master_.clear();
    for (const TVolumeParamsList& list : params_.master) master_.push_back(Prepare(list, params_.duration));
    // The 64-bit accumulator lets many members add up without overflow before the final clamp to
    // 16 bits.
    accumulator_.assign(size_t(kBlockFrames) * 2, 0);
    scratch_.assign(size_t(kBlockFrames) * 2, 0);
    Seek(0);
    return true;
}

bool TCompositeConverter::OpenMember(TMember& m) {
    // A member that is already open is kept as it is.
    if (m.decoder) return true;
    // A composite inside a composite would open itself without end.
    if (!opener_ || IsCompositeName(m.item.file_name)) return false;
    try {
        TRef<TStream> stream = opener_(m.item.file_name);
        if (!stream) return false;
        TMediaInfo info = registry_.Detect(stream.get(), m.item.file_name);
        if (info.type == TAudioFormatType::Unknown || info.type == TAudioFormatType::Composite) return false;
        // Rewound after detection so decoding starts at the file's beginning; ForDecoder may then
        // shift it to the audio start.
        stream->SetPosition(0);
        TRef<TStream> source = TStreamWrapperClass::ForDecoder(stream, info);
        std::unique_ptr<TAudioDecoder> decoder = registry_.Create(source, m.item.file_name, info);
        if (!decoder) return false;
        decoder->SetTargetFormat(kCommonAudioFormat);
        if (!TCommonFormatReader::CanRead(decoder->OutputFormat())) return false;
        // A member without its own duration is cut to the audio left in its file after begin_time,
        // and its envelopes are rebuilt so the auto fade-out ends there; e.g. a 30 s file with
        // begin_time 10 s in 60 s of room plays 20 s.
        if (m.item.duration <= 0 && info.duration > 0) {
            // The file's own length, within the composite.
            const double l = std::min(m.length_ms, info.duration - m.item.begin_time);
            if (l > 0 && l < m.length_ms) {
                m.length_ms = l;
                m.envelopes.clear();
                for (const TVolumeParamsList& list : m.item.envelopes) m.envelopes.push_back(Prepare(list, l));
                m.envelopes.push_back(Prepare({{0, 0}, {kAutoFadeMs, 1000}, {l - kAutoFadeMs, 1000}, {l, 0}}, l));
            }
        }
        // Stored only after every step succeeded, so a failed open leaves the member closed.
        m.stream = std::move(stream);
        m.decoder = std::move(decoder);
        m.reader = std::make_unique<TCommonFormatReader>(*m.decoder);
        return true;
    } catch (const std::exception& e) {
        LogMessage("+++++++++++++++++++ Composite member " + m.item.file_name + ": " + e.what());
        return false;
    }
}

void TCompositeConverter::CloseMember(TMember& m) {
    m.reader.reset();
    m.decoder.reset();
    m.stream = nullptr;
}

void TCompositeConverter::SeekMember(TMember& m, double file_ms) {
    m.decoder->Seek(std::max(file_ms, 0.0));
    m.reader->Reset();
}

void TCompositeConverter::Seek(double ms) {
    // Non-finite or negative times seek to 0.
    if (!std::isfinite(ms) || ms < 0) ms = 0;
    position_ = CompositeBytes(ms);
    output_start_ = position_;
    output_.clear();
    silence_ = 0;
    ended_ = position_ >= end_bytes_;
    for (auto& m : members_) {
        CloseMember(*m);
        m->state = TMemberState::Pending;
        m->frame = 0;
        m->block_offset = 0;
        for (TEnvelope& e : m->envelopes) e.cursor = 0;
    }
    for (TEnvelope& e : master_) e.cursor = 0;
    for (auto& mp : members_) {
        TMember& m = *mp;
        const double start = m.item.time_line;
        if (ms >= start + m.length_ms) {
            m.state = TMemberState::Finished;
            continue;
        }
        // Members are sorted by start, so every later one is also beyond the look-ahead and stays
        // Pending for ProduceBlock.
        if (start > ms + kLookAheadMs) break;
        // A member that fails to open stays Pending; ProduceBlock retries it only while its start
        // still lies ahead of the position.
        if (!OpenMember(m)) continue;  // stays pending
        // A member already under way starts Active at its own offset: e.g. seeking to 5000 ms in a
        // member starting at 2000 ms with begin_time 1000 seeks its file to 4000 ms.
        if (m.start_bytes < position_) {
            m.frame = (position_ - m.start_bytes) / 4;
            SeekMember(m, ms - start + m.item.begin_time);
            m.state = TMemberState::Active;
        } else {
            SeekMember(m, m.item.begin_time);
            m.state = TMemberState::Waiting;
        }
    }
}

bool TCompositeConverter::ProduceBlock() {
    std::fill(accumulator_.begin(), accumulator_.end(), 0);
    for (auto& mp : members_) {
        TMember& m = *mp;
        // A Waiting member whose start falls within this block becomes Active, and block_offset
        // records where in the block it begins.
        if (m.state == TMemberState::Waiting && m.start_bytes < position_ + kBlockBytes) {
            m.state = TMemberState::Active;
            m.block_offset = std::max<int64_t>(m.start_bytes - position_, 0);
        }
    }
    for (auto& mp : members_) {
        TMember& m = *mp;
        if (m.state != TMemberState::Active) continue;
        const int64_t first = m.block_offset / 4;
        m.block_offset = 0;
        // A member starting mid-block reads only the frames from its start to the block's end,
        // written from frame first on.
        const int64_t n = kBlockFrames - first;
        bool real = false;
        try {
            real = m.reader->Read(scratch_.data(), n);
        } catch (const std::exception& e) {
            LogMessage("+++++++++++++++++++ Composite member " + m.item.file_name + ": " + e.what());
        }
        bool over = false;
        for (int64_t k = 0; k < n; ++k) {
            double g;
            if (!Gain(m.envelopes, m.frame + k, g)) {
                over = true;
                break;
            }
            // Near-silent gains add nothing to the mix.
            if (g <= 1e-5) continue;
            int64_t* acc = &accumulator_[size_t(first + k) * 2];
            const int16_t* s = &scratch_[size_t(k) * 2];
            if (g >= 0.99 && g < 1.01) {
                acc[0] += s[0];
                acc[1] += s[1];
            } else {
                acc[0] += int64_t(std::nearbyint(g * s[0]));
                acc[1] += int64_t(std::nearbyint(g * s[1]));
            }
        }
        m.frame += n;
        // A member ends when its decoder has no more real data or all its envelopes are over, and
        // it is closed at once.
        if (!real || over) {
            m.state = TMemberState::Finished;
            CloseMember(m);
        }
    }
    const size_t at = output_.size();
    output_.resize(at + size_t(kBlockBytes));
    int16_t* out = reinterpret_cast<int16_t*>(output_.data() + at);
    // Master envelopes run on composite frames, not on member frames.
    const int64_t base = position_ / 4;
    for (int64_t k = 0; k < kBlockFrames; ++k) {
        double d = 1.0;
        if (!master_.empty()) {
            // A master envelope that is over keeps its last gain.
            for (TEnvelope& e : master_) {
                const double g = At(e, base + k);
                if (!Unity(g)) d *= g;
            }
            d = std::min(d, kMaxGain);
        }
        for (int c = 0; c < 2; ++c) {
            int64_t s = accumulator_[size_t(k) * 2 + size_t(c)];
            // Master gains below 0.001 mute the sample outright.
            if (!Unity(d)) s = d < 0.001 ? 0 : int64_t(std::nearbyint(d * double(s)));
            out[k * 2 + c] = Clamp16(s);
        }
    }
    position_ += kBlockBytes;
    // After the block, members starting within the look-ahead window are opened and sought early,
    // so they are Waiting when their block comes.
    const int64_t ahead = position_ + CompositeBytes(kLookAheadMs);
    for (auto& mp : members_) {
        TMember& m = *mp;
        if (m.state != TMemberState::Pending || m.start_bytes < position_ || m.start_bytes >= ahead) continue;
        if (!OpenMember(m)) continue;
        SeekMember(m, m.item.begin_time);
        m.state = TMemberState::Waiting;
    }
    // Every member is closed at the end; Fill then pads with zeros.
    if (position_ >= end_bytes_) {
        output_.resize(at);  // the block that reaches the end is not handed on
        ended_ = true;
        for (auto& m : members_) CloseMember(*m);
        return false;
    }
    return true;
}

// Produces blocks until bytes are buffered; at the end it zero-pads to exactly bytes and adds the
// padding to silence_. Returns true while any buffered byte is real.
bool TCompositeConverter::Fill(size_t bytes) {
    while (output_.size() < bytes) {
        if (ended_ || !ProduceBlock()) {
            const bool real = output_.size() > silence_;
            silence_ += bytes - output_.size();
            output_.resize(bytes, 0);
            return real;
        }
    }
    return output_.size() > silence_;
}

void TCompositeConverter::Consume(size_t bytes) {
    bytes = std::min(bytes, output_.size());
    // Real bytes sit before the padding, so only the part of bytes beyond them reduces silence_;
    // e.g. 1000 buffered with silence_ 400, consuming 800 removes 200 of padding.
    const size_t real = output_.size() - std::min(output_.size(), silence_);
    if (bytes > real) silence_ -= std::min(silence_, bytes - real);
    output_.erase(output_.begin(), output_.begin() + std::ptrdiff_t(bytes));
    output_start_ += int64_t(bytes);
}

double TCompositeConverter::CurrentTime() const {
    // output_start_ is the byte position of the next byte handed out; 176400 bytes make one
    // second, so 88200 bytes is 500 ms.
    return double(output_start_) * 1000.0 / 176400.0;
}

int32_t TCompositeConverter::CountIn(TMemberState state) const {
    return int32_t(std::count_if(members_.begin(), members_.end(), [&](const auto& m) { return m->state == state; }));
}

}  // namespace kv
