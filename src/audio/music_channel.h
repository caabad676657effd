#pragma once
// TMusicChannel: one pipeline of a channel handle: a decoder feeding one ring of the mixer,
// with the fades. A handle makes a new pipeline for each Play after a Stop and for each
// Seek while playing; the old one fades out and is retired by the disposal thread.
//
// States: not started -> playing -> stopped. Before it starts a pipeline is prefilled:
// three quarters of its ring are decoded ahead (Prefill). Start writes them through the
// fade-in and hands the ring to the mixer; from then on its pump thread keeps the ring
// filled, waking at least every 100 ms and writing at most half a second at a time. Stop
// fades out in place what was already written from 1/40 s after the mixer's read point (or
// the output's own stop lead) and the pump goes on fading from there. When the fade
// reaches silence, or the decoder's data runs out, the pipeline is scheduled for disposal
// once its tail has played.
//
// Fades are per frame: every sample of a frame is multiplied by the gain g (rounded), then
// g moves by 1 / fade frames towards 1 (fading in) or 0 (fading out).
//
// Threads and locks: the owner handle calls Prefill, Start, Stop and SetVolume under its
// own lock; the pump thread runs PumpStep; the disposal thread asks DisposalDue and calls
// Retire. One fill lock guards the decoder and the fade; the ring has its own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_ring.h"
#include "audio/audio_thread.h"
#include "audio/common_format_reader.h"

namespace kv {

class TOutputCore;

// The part of a handle its pipelines share: its list of pipelines (newest last) and the
// position it keeps while none plays.
struct TChannelState {
    std::mutex lock;
    std::vector<std::shared_ptr<class TMusicChannel>> pipelines;
    double saved_position = 0;
};

class TMusicChannel : public std::enable_shared_from_this<TMusicChannel> {
public:
    enum class TState { NotStarted, Playing, Stopped };

    // Frames of the ring: two seconds of the common format.
    static constexpr int64_t kRingFrames = 88200;
    // The prefill: three quarters of the ring.
    static constexpr int64_t kPrefillFrames = kRingFrames * 3 / 4;
    // At most half a second per pump step.
    static constexpr int64_t kChunkFrames = 22050;
    // A stop fades what is written from this far after the read point (1/40 s) unless
    // the output says otherwise (TOutputCore::StopLead).
    static constexpr int64_t kStopLeadFrames = 44100 / 40;

    TMusicChannel(std::shared_ptr<TOutputCore> core, std::weak_ptr<TChannelState> owner, std::string name,
                  const TMediaInfo& info);
    ~TMusicChannel();
    TMusicChannel(const TMusicChannel&) = delete;
    TMusicChannel& operator=(const TMusicChannel&) = delete;

    // Opens the source and its decoder; false when it cannot be decoded.
    bool Open();

    // Not started only: decodes the prefill from ms on.
    void Prefill(double ms);
    // Starts playing with a fade-in of fade_ms (prefilling from 0 when nothing was), first
    // heard at mixer frame start_at (-1: at once). False when it had started before.
    bool Start(double fade_ms, int64_t start_at = -1);
    // Playing only: fades out over fade_ms. Result: the mixer frame at which the fade-out
    // is first heard; -1 when it was not playing.
    int64_t Stop(double fade_ms);
    void SetVolume(float volume);

    TState State() const { return state_.load(); }
    // ms in the source: where it was sought to plus what the mixer has taken.
    double Position();
    const std::shared_ptr<TAudioRing>& Ring() const { return ring_; }

    // One fill of the ring (the pump thread's step; tests call it directly).
    void PumpStep();

    // Disposal: hands the pipeline to the disposal thread with a delay of its remaining
    // frames plus extra_frames (when that is not above 0 it is 2000 ms), plus 20 ms. A
    // later call only recomputes the delay after a stop asked for it.
    void ScheduleDisposal(int64_t extra_frames);
    bool DisposalDue();
    double DisposalDelay();
    // Takes the pipeline out of its handle's list and frees it. The newest pipeline, when
    // its data ran out, leaves its position to the handle.
    void Retire();
    // Frees the pump thread, the ring's place in the mixer, the decoder and the stream.
    // Idempotent; never from the pump thread.
    void Free();

private:
    void PrefillLocked(double ms);
    int64_t ApplyFade(int16_t* samples, int64_t frames);
    bool ReadFrames(int16_t* out, int64_t frames);

    const std::shared_ptr<TOutputCore> core_;
    const std::weak_ptr<TChannelState> owner_;
    const std::string name_;
    TMediaInfo info_;
    const std::shared_ptr<TAudioRing> ring_;

    std::mutex fill_lock_;
    TRef<TStream> stream_;
    std::unique_ptr<TAudioDecoder> decoder_;
    std::unique_ptr<TCommonFormatReader> reader_;
    std::vector<int16_t> prefill_;
    std::vector<int16_t> chunk_;
    bool prefilled_ = false;
    bool end_of_data_ = false;
    bool finished_ = false;  // nothing more is written: silence reached or data ended
    std::atomic<double> start_offset_{0};
    float g_ = 1.0f;
    float step_ = 0.0f;
    bool fading_in_ = false;
    bool fading_out_ = false;
    std::atomic<TState> state_{TState::NotStarted};

    std::mutex schedule_lock_;
    bool scheduled_ = false;
    bool reschedule_ = false;
    double delay_ms_ = -1;
    double scheduled_at_ = 0;
    bool freed_ = false;

    TRef<TAudioThread> pump_;
};

}  // namespace kv
