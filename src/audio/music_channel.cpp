/*
 * Runs one playback pipeline from decoder to mixer ring. Open builds the stream, decoder and
 * common-format reader. Prefill (or Start) decodes the first three quarters of the ring, and Start
 * writes them through the fade-in, adds the ring to the mixer and starts a pump thread that calls
 * PumpStep. Stop turns the fade around, and once nothing more is written ScheduleDisposal hands
 * the pipeline to the killer, which later calls Retire and so Free. fill_lock_ guards decoding and
 * fade state and schedule_lock_ the disposal fields; where both are held, fill_lock_ is taken
 * first.
 */
#include "audio/music_channel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/audio_stream_gate.h"
#include "audio/channel_killer.h"
#include "audio/composite_converter.h"
#include "audio/output_core.h"
#include "audio/volume_level.h"
#include "foundation/log.h"

namespace kv {

namespace {

// The common format runs at 44100 frames per second.
constexpr double kFramesPerMs = 44100.0 / 1000.0;

int64_t FadeFrames(double fade_ms) {
    const double frames = std::nearbyint(fade_ms * kFramesPerMs);
    // A fade is at least 1 frame, so step_ = 1 / fade never divides by 0 and a zero, negative or
    // NaN fade completes within one frame. The value is capped before the cast so a huge one
    // cannot overflow int64. For example, 250 ms gives 11025 frames and a step of about 0.0000907.
    return std::isfinite(frames) ? std::clamp<int64_t>(int64_t(std::min(frames, 1e12)), 1, int64_t(1) << 40) : 1;
}

}  // namespace

TMusicChannel::TMusicChannel(std::shared_ptr<TOutputCore> core, std::weak_ptr<TChannelState> owner,
                             std::string name, const TMediaInfo& info)
    : core_(std::move(core)),
      owner_(std::move(owner)),
      name_(std::move(name)),
      info_(info),
      ring_(std::make_shared<TAudioRing>(kRingFrames)) {}

TMusicChannel::~TMusicChannel() {
    Free();
}

bool TMusicChannel::Open() {
    std::lock_guard<std::mutex> guard(fill_lock_);
    const TAudioDecoderRegistry& registry = core_->Registry();
    TRef<TStream> source;
    // A streamless name gets no stream: source stays null and the registry builds the decoder from
    // the name.
    if (!registry.IsStreamless(name_)) {
        stream_ = core_->OpenStream(name_);
        if (!stream_) return false;
        // MPEG audio behind a tag is read through a view that starts at the audio; every
        // read goes through the decoders' gate.
        source = TStreamWrapperClass::ForDecoder(stream_, info_);
    }
    {
        // A composite opens its members through this output's opener.
        std::weak_ptr<TOutputCore> core = core_;
        // The core is captured weakly; if the output is gone when a member is opened, the member
        // gets a null stream.
        TCompositeOpenerScope scope([core](const std::string& name) -> TRef<TStream> {
            std::shared_ptr<TOutputCore> c = core.lock();
            return c ? c->OpenStream(name) : nullptr;
        });
        decoder_ = registry.Create(source, name_, info_);
    }
    if (!decoder_) return false;
    // Our own decoders deliver the common format themselves (their resampler); the others
    // are converted as they are read.
    decoder_->SetTargetFormat(kCommonAudioFormat);
    // The format is checked after the target format is set, since that may change what the decoder
    // outputs.
    if (!TCommonFormatReader::CanRead(decoder_->OutputFormat())) {
        LogMessage("+++++++++++++++++++ " + name_ + ": the decoder's output format cannot be played");
        decoder_.reset();
        return false;
    }
    reader_ = std::make_unique<TCommonFormatReader>(*decoder_);
    return true;
}

bool TMusicChannel::ReadFrames(int16_t* out, int64_t frames) {
    // out always receives frames * 2 interleaved samples. A false result means silence was
    // written, which PumpStep takes as the end of the data.
    if (!reader_ || end_of_data_) {
        std::fill(out, out + frames * 2, int16_t(0));
        return false;
    }
    try {
        return reader_->Read(out, frames);
    } catch (const std::exception& e) {
        // A decoder that fails mid-stream ends the data there.
        LogMessage("+++++++++++++++++++ " + name_ + ": " + e.what());
        std::fill(out, out + frames * 2, int16_t(0));
        return false;
    }
}

void TMusicChannel::PrefillLocked(double ms) {
    start_offset_ = ms;
    end_of_data_ = false;
    if (decoder_) {
        try {
            // A seek that throws ends the data, so the prefill and everything after it are
            // silence.
            decoder_->Seek(ms);
        } catch (const std::exception& e) {
            LogMessage("+++++++++++++++++++ " + name_ + ": " + e.what());
            end_of_data_ = true;
        }
    }
    if (reader_) reader_->Reset();
    // The prefill always spans kPrefillFrames frames. What a short or failed read leaves is zeros.
    prefill_.assign(size_t(kPrefillFrames) * 2, 0);
    if (!ReadFrames(prefill_.data(), kPrefillFrames)) end_of_data_ = true;
    prefilled_ = true;
}

void TMusicChannel::Prefill(double ms) {
    std::lock_guard<std::mutex> guard(fill_lock_);
    // Once started, a pipeline ignores Prefill. Negative positions start from 0.
    if (state_.load() != TState::NotStarted) return;
    PrefillLocked(std::max(ms, 0.0));
}

int64_t TMusicChannel::ApplyFade(int16_t* samples, int64_t frames) {
    // The result is how many frames to keep. While fading in, every frame is kept and scaling
    // stops once the gain reaches 1. While fading out, the frames after the one where the gain
    // reached 0 are to be dropped.
    if (!fading_in_ && !fading_out_) return frames;
    for (int64_t i = 0; i < frames; ++i) {
        const float g = g_;
        samples[i * 2] = int16_t(std::lrint(g * float(samples[i * 2])));
        samples[i * 2 + 1] = int16_t(std::lrint(g * float(samples[i * 2 + 1])));
        if (fading_in_) {
            g_ += step_;
            if (g_ >= 1.0f) {
                g_ = 1.0f;
                fading_in_ = false;
                return frames;  // the rest is copied unchanged
            }
        } else {
            g_ -= step_;
            if (!(g_ > 0.0f)) {
                g_ = 0.0f;
                // With a fade of 4 frames from g = 1, the frames get 1, 0.75, 0.5 and 0.25, g
                // reaches 0 after the fourth, and 4 is returned.
                return i + 1;
            }
        }
    }
    return frames;
}

bool TMusicChannel::Start(double fade_ms, int64_t start_at) {
    {
        std::lock_guard<std::mutex> guard(fill_lock_);
        if (state_.load() != TState::NotStarted) return false;
        // Start without an earlier Prefill plays from the source's beginning.
        if (!prefilled_) PrefillLocked(0);
        const int64_t fade = FadeFrames(fade_ms);
        // The fade-in starts at gain 0, so the first frame heard is silent.
        g_ = 0.0f;
        step_ = 1.0f / float(fade);
        fading_in_ = true;
        fading_out_ = false;
        state_.store(TState::Playing);
        // The first fill: the prefill through the fade-in.
        const int64_t kept = ApplyFade(prefill_.data(), kPrefillFrames);
        ring_->Write(prefill_.data(), kept);
        // Swapping with an empty vector releases the prefill's memory, not just its contents.
        std::vector<int16_t>().swap(prefill_);
        // A start_at of -1 reaches the ring as 0.
        ring_->SetStartAt(std::max<int64_t>(start_at, 0));
        // The ring is added only after the prefill is in it, so the mixer's first read finds data.
        core_->Mixer().Add(ring_);
    }
    if (core_->PumpThreads()) {
        // The thread holds the pipeline weakly, so it does not keep the pipeline alive and it ends
        // once the pipeline is gone. When the core runs no pump threads, nothing here calls
        // PumpStep.
        std::weak_ptr<TMusicChannel> self = weak_from_this();
        pump_ = StartAudioThread(
            [self](TAudioThread& thread) {
                while (!thread.Terminated()) {
                    if (std::shared_ptr<TMusicChannel> pipeline = self.lock())
                        pipeline->PumpStep();
                    else
                        break;
                    // Stop calls Wake, so a stop is handled before the 100 ms wait runs out.
                    thread.WaitWake(100);
                }
            },
            "TMusicChannel pump (" + name_ + ")");
    }
    return true;
}

int64_t TMusicChannel::Stop(double fade_ms) {
    int64_t heard_at;
    bool silent;
    {
        std::lock_guard<std::mutex> guard(fill_lock_);
        if (state_.load() != TState::Playing) return -1;
        // g_ is not reset: a stop during a fade-in fades out from the gain reached so far.
        const int64_t fade = FadeFrames(fade_ms);
        fading_in_ = false;
        fading_out_ = true;
        step_ = 1.0f / float(fade);
        state_.store(TState::Stopped);
        {
            std::lock_guard<std::mutex> schedule(schedule_lock_);
            // This makes the next ScheduleDisposal recompute its delay even when the data had
            // already ended and disposal was scheduled.
            reschedule_ = true;
        }
        // What the mixer has not taken yet fades in place.
        heard_at = ring_->FadeInPlace(core_->StopLead(), [this](int16_t* s, int64_t n) { return ApplyFade(s, n); });
        // When the gain reached 0 within what the ring already holds, nothing more is written and
        // disposal is scheduled at once. Otherwise the woken pump continues the fade from the
        // write point.
        silent = !(g_ > 0.0f);
        if (silent) finished_ = true;
    }
    if (silent) ScheduleDisposal(0);
    if (pump_) pump_->Wake();
    return heard_at;
}

void TMusicChannel::SetVolume(float volume) {
    ring_->SetGain(VolumeGain(volume));
}

double TMusicChannel::Position() {
    double ms = start_offset_.load();
    // start_offset_ is atomic, so this reads without fill_lock_. For example, sought to 10000 ms
    // with a read point of 44100 frames gives 11000 ms.
    ms += double(ring_->ReadPoint()) / kFramesPerMs;
    if (info_.duration > 0) ms = std::min(ms, info_.duration);
    return ms;
}

void TMusicChannel::PumpStep() {
    bool schedule = false;
    {
        std::lock_guard<std::mutex> guard(fill_lock_);
        if (state_.load() == TState::NotStarted || !decoder_) return;
        // After the end, a step only schedules again, and only when a stop asked for it or nothing
        // was scheduled yet.
        if (finished_) {
            std::lock_guard<std::mutex> s(schedule_lock_);
            schedule = reschedule_ || !scheduled_;
        } else if (end_of_data_) {
            ring_->EndAtWritePoint();
            finished_ = true;
            schedule = true;
        } else {
            // When the ring is full, n is 0 and the step writes nothing.
            const int64_t n = std::min(kChunkFrames, ring_->FreeFrames());
            if (n > 0) {
                chunk_.resize(size_t(n) * 2);
                const bool real = ReadFrames(chunk_.data(), n);
                if (!real) {
                    // Only silence is left: the data ends where it was written up to.
                    end_of_data_ = true;
                    ring_->EndAtWritePoint();
                    finished_ = true;
                    schedule = true;
                } else {
                    const int64_t kept = ApplyFade(chunk_.data(), n);
                    ring_->Write(chunk_.data(), kept);
                    // kept < n means the fade-out reached 0 inside the chunk. The gain test also
                    // catches 0 reached exactly on its last frame, where kept == n.
                    if (kept < n || !(g_ > 0.0f)) {
                        ring_->EndAtWritePoint();
                        finished_ = true;
                        schedule = true;
                    }
                }
            }
        }
    }
    // Called outside fill_lock_, since ScheduleDisposal takes schedule_lock_ and may hand the
    // pipeline to the killer.
    if (schedule) ScheduleDisposal(0);
}

void TMusicChannel::ScheduleDisposal(int64_t extra_frames) {
    bool hand_over = false;
    {
        std::lock_guard<std::mutex> guard(schedule_lock_);
        if (freed_) return;
        if (scheduled_ && !reschedule_) return;
        // The delay covers what the mixer still has to play. For example, 22050 remaining frames
        // give 500 ms and a delay of 520 ms. An empty ring gives 0 + 2000 + 20 = 2020 ms.
        double delay = std::nearbyint(double(extra_frames + ring_->Remaining()) / kFramesPerMs);
        if (!(delay > 0)) delay += 2000;
        delay_ms_ = delay + 20;
        scheduled_at_ = core_->Now();
        reschedule_ = false;
        // Only the first call hands the pipeline over. Later calls only move the timestamp and
        // delay that DisposalDue reads.
        hand_over = !scheduled_;
        scheduled_ = true;
    }
    if (!hand_over) return;
    // Without a disposal thread the output is going away and frees its pipelines itself.
    if (TChannelKiller* killer = core_->Killer()) killer->Add(shared_from_this());
}

bool TMusicChannel::DisposalDue() {
    // now is read before the lock so the core is not called while schedule_lock_ is held.
    const double now = core_->Now();
    std::lock_guard<std::mutex> guard(schedule_lock_);
    return scheduled_ && now - scheduled_at_ >= delay_ms_;
}

double TMusicChannel::DisposalDelay() {
    std::lock_guard<std::mutex> guard(schedule_lock_);
    return delay_ms_;
}

void TMusicChannel::Retire() {
    if (std::shared_ptr<TChannelState> owner = owner_.lock()) {
        std::lock_guard<std::mutex> guard(owner->lock);
        // The owner's lock is held for the search and erase. Free runs only after that lock is
        // released.
        auto it = std::find(owner->pipelines.begin(), owner->pipelines.end(), shared_from_this());
        if (it != owner->pipelines.end()) {
            // A pipeline whose data ran out leaves the handle at its end. One that was
            // stopped does not move it: Stop saved where it stood, and a later pipeline may
            // already stand elsewhere.
            if (it + 1 == owner->pipelines.end() && state_.load() == TState::Playing)
                owner->saved_position = Position();
            owner->pipelines.erase(it);
        }
    }
    Free();
}

void TMusicChannel::Free() {
    {
        std::lock_guard<std::mutex> guard(schedule_lock_);
        if (freed_) return;
        // freed_ makes every later Free, and every later ScheduleDisposal, return at once.
        freed_ = true;
    }
    // The pump is stopped before the ring leaves the mixer and before the decoder is freed.
    StopAudioThread(pump_, "TMusicChannel pump (" + name_ + ")");
    core_->Mixer().Remove(ring_.get());
    TRef<TStream> stream;
    {
        std::lock_guard<std::mutex> guard(fill_lock_);
        reader_.reset();
        decoder_.reset();
        std::vector<int16_t>().swap(prefill_);
        // The stream is taken out under the lock and closed outside it, so the closer runs without
        // fill_lock_.
        stream = std::move(stream_);
    }
    core_->CloseStream(std::move(stream));
}

}  // namespace kv
