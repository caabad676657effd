/*
 * Decodes MPEG audio with mpg123 as a TWavConverter. Open checks the header at audio_start, keeps
 * it as first_ and opens a feed decoder; Convert hands raw_'s bytes to the decoder and emits each
 * decoded 16-bit frame. Seek restarts the decoder at a frame chosen before the target and decodes
 * forward to it: it walks frame headers when a VBR header gave a frame count, else estimates a
 * byte offset from the average rate and syncs forward. Every frame search matches the kind of
 * first_.
 */
#include "audio/mpeg_converter.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "foundation/log.h"

namespace kv {

namespace {

constexpr double kPreRollMs = 100;
// Fills of a tenth of a second the pre-roll may take at most.
constexpr int32_t kPreRollFills = 30;
constexpr int32_t kScanWindow = 65536;
// Layer III frames may take their data from up to 511 bytes before their header: the
// pre-roll starts at least this many bytes before the frame asked for, so that the frames
// that follow decode whole.
constexpr int64_t kReservoirBytes = 1536;

// mpg123_init runs once per process, even when converters are opened from several threads.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

TMpegConverter::TMpegConverter(TRef<TStream> stream) : TWavConverter(std::move(stream)) {}

TMpegConverter::~TMpegConverter() {
    if (handle_) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }
}

TAudioFormat TMpegConverter::DecodedFormat() const {
    return {info_.source.rate, info_.source.channels, 16, false};
}

bool TMpegConverter::ResetDecoder() {
    // Closing an existing handle ends its feed so the reopen below starts with no buffered data;
    // the handle is created and configured only once.
    if (handle_) {
        mpg123_close(handle_);
    } else {
        InitLibrary();
        int error = 0;
        handle_ = mpg123_new(nullptr, &error);
        if (!handle_) {
            LogMessage(std::string("+++++++++++++++++++ mpg123_new: ") + mpg123_plain_strerror(error));
            return false;
        }
        mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // Samples are counted from the first frame, as the duration is.
        mpg123_param(handle_, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
        // Accepts only signed 16-bit output, mono or stereo, at every rate the library supports,
        // matching DecodedFormat.
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    // Feed mode: the decoder takes bytes through mpg123_feed instead of reading the stream.
    return mpg123_open_feed(handle_) == MPG123_OK;
}

bool TMpegConverter::Open(const TMediaInfo& info) {
    info_ = info;
    if (!stream_) return false;
    uint8_t head[4] = {};
    stream_->SetPosition(info.audio_start);
    // A valid header must sit exactly at audio_start; it becomes the pattern for every later frame
    // search.
    if (stream_->Read(head, 4) != 4 || !ParseMpegHeader(head, first_)) return false;
    if (!ResetDecoder()) return false;
    return TWavConverter::Open(info);
}

bool TMpegConverter::Convert() {
    // A rejected feed drops its bytes and returns true, so the caller goes on with the next read.
    if (mpg123_feed(handle_, raw_.Data(), raw_.Size()) != MPG123_OK) {
        raw_.Clear();
        return true;  // a decoding error counts as nothing decoded
    }
    raw_.Clear();
    for (;;) {
        off_t frame = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int result = mpg123_decode_frame(handle_, &frame, &audio, &bytes);
        // Needing more input ends the loop until the next feed; any error other than a format
        // change also stops this call without failing it.
        if (result == MPG123_NEED_MORE || result == MPG123_DONE) break;
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
        if (bytes == 0 || !audio) continue;
        long rate = 0;
        int channels = 0, encoding = 0;
        // Frames in another encoding are skipped rather than emitted.
        if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_SIGNED_16)
            continue;
        // Each frame carries the rate and channel count the decoder reports, so a format change
        // mid-stream reaches Emit.
        if (!Emit(audio, bytes, {int32_t(rate), channels, 16, false})) return false;
    }
    return true;
}

// Returns the first header of first_'s kind that is followed by another such header, or that is
// the last frame before the end; -1 when none is found.
int64_t TMpegConverter::FindFrame(int64_t pos) {
    std::vector<uint8_t> window(kScanWindow);
    const int64_t end = AudioEnd();
    while (pos + 4 <= end) {
        stream_->SetPosition(pos);
        const int32_t got = stream_->Read(window.data(), int32_t(std::min<int64_t>(kScanWindow, end - pos)));
        if (got < 4) return -1;
        for (int32_t i = 0; i + 4 <= got; ++i) {
            TMpegHeader h, next;
            if (window[size_t(i)] != 0xFF || !ParseMpegHeader(&window[size_t(i)], h) || !h.SameKind(first_)) continue;
            const int64_t at = i + int64_t(h.FrameLength());
            // The following header is checked in the window when it fits, accepted outright when
            // it would lie past the end, else read from the stream.
            if (at + 4 <= got) {
                if (ParseMpegHeader(&window[size_t(at)], next) && next.SameKind(first_)) return pos + i;
            } else if (pos + at + 4 > end) {
                return pos + i;  // the last frame of the data
            } else {
                uint8_t b[4];
                stream_->SetPosition(pos + at);
                if (stream_->Read(b, 4) == 4 && ParseMpegHeader(b, next) && next.SameKind(first_)) return pos + i;
            }
        }
        if (got < kScanWindow) return -1;
        // The next window starts 3 bytes back, so a header that begins in the last 3 bytes of this
        // window is checked whole: a full window moves pos by 65533.
        pos += got - 3;
    }
    return -1;
}

// Records each frame's position and start time up to the frame holding ms, then steps back to
// leave room for the pre-roll and the bit reservoir.
int64_t TMpegConverter::WalkFrames(double ms, double preroll, double& landed_ms) {
    struct TFrameAt {
        int64_t pos;
        double ms;
    };
    std::vector<TFrameAt> frames;
    // The first frame holds the header, not audio.
    int64_t pos = info_.audio_start + first_.FrameLength();
    double at = 0;
    const int64_t end = AudioEnd();
    std::vector<uint8_t> window(kScanWindow);
    int64_t window_pos = -1;
    int32_t window_size = 0;
    while (pos + 4 <= end) {
        if (window_pos < 0 || pos < window_pos || pos + 4 > window_pos + window_size) {
            stream_->SetPosition(pos);
            window_size = stream_->Read(window.data(), kScanWindow);
            window_pos = pos;
            if (window_size < 4) break;
        }
        TMpegHeader h;
        if (!ParseMpegHeader(&window[size_t(pos - window_pos)], h)) {
            // Damage between frames: go on at the next good pair.
            const int64_t next = FindFrame(pos + 1);
            if (next < 0) break;
            pos = next;
            // FindFrame moved the stream, so the window is forced to refill at the new position.
            window_pos = -1;
            continue;
        }
        frames.push_back({pos, at});
        // Stops at the frame whose span contains ms.
        if (at + h.FrameMs() > ms) break;
        pos += h.FrameLength();
        at += h.FrameMs();
    }
    // No frame parsed: the time reached and the position, clamped to the end.
    if (frames.empty()) {
        landed_ms = at;
        return std::min(pos, end);
    }
    // Back from the frame that holds ms by the pre-roll and the bytes a frame may borrow.
    const TFrameAt target = frames.back();
    size_t k = frames.size() - 1;
    while (k > 0 && (frames[k].ms > target.ms - preroll || target.pos - frames[k].pos < kReservoirBytes)) --k;
    landed_ms = frames[k].ms;
    return frames[k].pos;
}

int64_t TMpegConverter::EstimateFrame(double ms, double preroll, double& landed_ms) {
    // Without a duration the rate is unknown, so the seek starts at the beginning.
    if (info_.duration <= 0) {
        landed_ms = 0;
        return info_.audio_start;
    }
    // 4,000,000 bytes over 250000 ms are 16 bytes per ms: ms 10000 with a 100 ms pre-roll guesses
    // 158400 - 1536 = 156864 bytes past audio_start.
    const int64_t guess = std::max(
        info_.audio_start,
        info_.audio_start + int64_t(std::llround(double(info_.audio_size) / info_.duration * (ms - preroll))) -
            kReservoirBytes);
    const int64_t found = FindFrame(std::min(guess, AudioEnd()));
    if (found < 0) {
        // No frame after the guess: positioned at the end, landing at the full duration.
        landed_ms = info_.duration;
        return AudioEnd();
    }
    // The frame found is converted back to a time in proportion to its byte offset; the max keeps
    // an empty size from dividing by 0.
    landed_ms = double(found - info_.audio_start) * info_.duration / std::max<int64_t>(1, info_.audio_size);
    return found;
}

void TMpegConverter::Seek(double ms) {
    // Buffered data from before the seek is discarded first.
    ResetBuffers();
    ms = std::max(0.0, ms);
    // Without a decoder the stream is parked at the end so nothing more is decoded, but time_
    // still reports the requested position.
    if (!handle_ || !ResetDecoder()) {
        stream_->SetPosition(AudioEnd());
        time_ = ms;
        return;
    }
    // A seek to 0 needs no pre-roll and restarts at the first frame.
    if (ms <= 0) {
        stream_->SetPosition(info_.audio_start);
        time_ = 0;
        return;
    }
    // The pre-roll never reaches before the start: a seek to 40 ms uses 40 ms.
    const double preroll = std::min(ms, kPreRollMs);
    double landed = 0;
    const int64_t pos = info_.has_vbr_header && info_.frame_count > 0 ? WalkFrames(ms, preroll, landed)
                                                                      : EstimateFrame(ms, preroll, landed);
    stream_->SetPosition(pos);
    // time_ is where decoding resumes, before ms; DropUntil then decodes and discards up to ms.
    time_ = landed;
    // Decode and drop what lies before ms.
    DropUntil(ms, kPreRollFills);
}

}  // namespace kv
