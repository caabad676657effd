/*
 * Holds the decoder registry, the stream opener and closer callbacks, and a channel killer that is
 * made on first use. Now counts ms from the mixer's frames when no pump threads run, so offline
 * time follows the sound; otherwise it uses the tick count. Exceptions from the callbacks are
 * logged; a failed open returns null and a failed close is dropped. Shutdown frees the killer and
 * stops a new one from being made.
 */
#include "audio/output_core.h"

#include <exception>
#include <utility>

#include "audio/channel_killer.h"
#include "foundation/clock.h"
#include "foundation/log.h"

namespace kv {

TOutputCore::TOutputCore(const TAudioDecoderRegistry& registry, bool pump_threads)
    : registry_(registry), pump_threads_(pump_threads) {}

TOutputCore::~TOutputCore() {
    // Shutdown may run twice: the second time finds no killer and frees nothing.
    Shutdown();
}

double TOutputCore::Now() {
    // 44100 mixed frames give 1000 ms.
    if (!pump_threads_) return double(mixer_.MixedFrames()) * 1000.0 / 44100.0;
    return double(TickCount());
}

void TOutputCore::SetOpener(TStreamOpener opener) {
    std::lock_guard<std::mutex> guard(opener_lock_);
    opener_ = std::move(opener);
}

void TOutputCore::SetCloser(TStreamCloser closer) {
    std::lock_guard<std::mutex> guard(opener_lock_);
    closer_ = std::move(closer);
}

TRef<TStream> TOutputCore::OpenStream(const std::string& name) {
    // The callback is copied under the lock and called outside it. A slow open then never holds
    // opener_lock_, and another thread may replace the callback meanwhile.
    TStreamOpener opener;
    {
        std::lock_guard<std::mutex> guard(opener_lock_);
        opener = opener_;
    }
    if (!opener) return nullptr;
    try {
        return opener(name);
    } catch (const std::exception& e) {
        LogMessage("+++++++++++++++++++ cannot open " + name + ": " + e.what());
        return nullptr;
    }
}

void TOutputCore::CloseStream(TRef<TStream> stream) {
    if (!stream) return;
    TStreamCloser closer;
    {
        std::lock_guard<std::mutex> guard(opener_lock_);
        closer = closer_;
    }
    if (!closer) return;
    try {
        closer(std::move(stream));
    } catch (const std::exception& e) {
        LogMessage(std::string("+++++++++++++++++++ closing a stream: ") + e.what());
    }
}

TChannelKiller* TOutputCore::Killer() {
    std::lock_guard<std::mutex> guard(killer_lock_);
    // After Shutdown this returns null, so callers must check for null.
    if (shut_down_) return nullptr;
    if (!killer_) killer_ = std::make_unique<TChannelKiller>();
    return killer_.get();
}

void TOutputCore::Shutdown() {
    std::unique_ptr<TChannelKiller> killer;
    {
        std::lock_guard<std::mutex> guard(killer_lock_);
        shut_down_ = true;
        killer = std::move(killer_);
    }
    // Ending it frees what it holds (outside the lock: freeing closes streams).
    killer.reset();
}

}  // namespace kv
