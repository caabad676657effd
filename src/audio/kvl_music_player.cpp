/*
 * Keeps a show's soundtrack in step with the show clock. Play items are slide comments, each with
 * one channel, and playlist sequences, which hold many channels. Schedule creates the items for a
 * window ahead of the position, up to horizon_, and every new channel is sent to the loader. The
 * loader opens the channel off the player thread and answers with kChannelReceived. Each Cycle
 * handles messages, reads the clock, extends the window, lets the items start or stop channels,
 * plays the queued ones and drops disposed items. The clock is running_ and stored_ under
 * clock_lock_. While running, stored_ is the device time minus the position; while halted, it is
 * the position itself.
 */
#include "audio/kvl_music_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/offline_mix.h"
#include "audio/silent_clock.h"
#include "foundation/assertion.h"
#include "foundation/clock.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "package/file_accessor.h"

namespace kv {

namespace {

constexpr const char* kSource = "KvlLib2\\KvlViewer\\KvlMusicPlayer";
// Names with this prefix are opened by OpenByName as disk paths; the rest of the name is the path.
constexpr std::string_view kDiskPrefix = "LoadFromDisk:";
// A show far shorter than its soundtrack must not make thousands of sequences per window.
constexpr int64_t kMaxPassesPerWindow = 64;
// Entries preloaded per advance of a repeating playlist whose entries are tiny.
constexpr int32_t kMaxPreloadPerAdvance = 64;
constexpr int64_t kMaxSlidesPerWindow = 4096;

// Rounds to the nearest whole value for log lines, e.g. 12.5 gives "13".
std::string Ms(double v) {
    return std::to_string(int64_t(std::llround(v)));
}

double Elapsed(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The first bytes of a name, for log lines (a composite description is long).
std::string Short(const std::string& name) {
    // A 100-character name logs as its first 80 characters followed by "...".
    return name.size() <= 80 ? name : name.substr(0, 80) + "...";
}

}  // namespace

// ---- channels

void TKvlChannel::Dispose() {
    if (handle) {
        // A channel its owner already stopped is not stopped a second time.
        if (playing && !stopped_by_owner) handle->Stop(TKvlMusicPlayer::kFadeMs);
        handle = nullptr;
        LogMessage("+++++++++++++++++++ Destroy Channel " + Short(name));
    }
    TRefObject::Dispose();
}

void TKvlMusicPlayer::StartChannel(TKvlChannel& c) {
    // Only a received channel that is not already playing is queued. The real Play waits until
    // Cycle has synced every item.
    if (!c.received || c.playing) return;
    c.playing = true;
    start_queue_.push_back(TRef<TKvlChannel>::Share(&c));
}

void TKvlMusicPlayer::StopChannel(TKvlChannel& c) {
    if (!c.playing) return;
    c.playing = false;
    auto it = std::find_if(start_queue_.begin(), start_queue_.end(), [&](const auto& q) { return q.get() == &c; });
    // A channel still in the start queue was never played, so removing it from the queue is
    // enough; no Stop is sent.
    if (it != start_queue_.end()) {
        start_queue_.erase(it);
        return;
    }
    if (c.handle) c.handle->Stop(kFadeMs);
    LogMessage("+++++++++++++++++++ Channel " + Short(c.name) + " Stop Time " + Ms(DeviceNow()));
    // This marks the stop as done, so Dispose does not send another fade.
    c.stopped_by_owner = true;
}

void TKvlMusicPlayer::ReleaseChannel(TRef<TKvlChannel> c) {
    // The loader holds no reference once it has answered; the last one goes here.
    c = nullptr;
}

TRef<TKvlChannel> TKvlMusicPlayer::NewChannel(int32_t owner, const std::string& name, int64_t file_position,
                                              double start, double end) {
    auto c = MakeRef<TKvlChannel>();
    c->owner = owner;
    c->name = name;
    c->file_position = file_position;
    c->start = start;
    c->end = end;
    // The channel is returned unreceived. Its handle arrives later through the loader and a
    // kChannelReceived message.
    PostLoader(TMessage(kOpenChannel, c));
    return c;
}

// ---- comments

TPlayComment::TPlayComment(TKvlMusicPlayer& player, int32_t id, TRef<TKvlChannel> channel)
    : TPlayItem(player, id), channel_(std::move(channel)) {}

TPlayComment::~TPlayComment() {
    Dispose(true);
    // Runs when Cycle erases the item, so the player's current comment never points to a freed
    // object.
    if (player_.current_comment_ == this) {
        player_.current_comment_ = nullptr;
        LogMessage("Clear CurComment !!!!!!!!!!!");
    } else {
        LogMessage("Dispose noncurrent channel !!!!!!!!!!!");
    }
}

void TPlayComment::Dispose(bool) {
    if (disposed_) return;
    disposed_ = true;
    if (!channel_) return;
    if (channel_->playing) player_.StopChannel(*channel_);
    else channel_->owner = -1;
    player_.ReleaseChannel(std::move(channel_));
}

void TPlayComment::ChannelReceived(TKvlChannel* channel) {
    KV_ASSERT(channel == channel_.get(), "Assertion failure", kSource);
    ready_ = true;
}

void TPlayComment::Sync(bool running, double x) {
    if (disposed_ || !ready_) return;
    TKvlChannel& c = *channel_;
    // The comment ends kFadeMs before the channel's end, so the fade finishes by the end. When the
    // show halts, the channel is stopped; it can start again once running with x at or past start.
    if (x >= c.end - TKvlMusicPlayer::kFadeMs) {
        Dispose(false);
    } else if (c.playing) {
        if (!running) player_.StopChannel(c);
    } else if (running && x >= c.start) {
        player_.StartChannel(c);
        player_.current_comment_ = this;
    }
}

// ---- sequences

TPlaySequence::TPlaySequence(TKvlMusicPlayer& player, int32_t id, const TPlayList& list, bool free_running,
                             double start, double offset)
    : TPlayItem(player, id), list_(list), free_running_(free_running), start_(start), offset_(offset) {
    // An empty list has no channel to wait for, so the sequence is ready at once.
    ready_ = list.Count() == 0;
}

TPlaySequence::~TPlaySequence() {
    Dispose(true);
    if (player_.current_sequence_ == this) {
        player_.current_sequence_ = nullptr;
        LogMessage("Clear CurSequence");
    }
    LogMessage("TPlaySequence.Disposed");
}

void TPlaySequence::Dispose(bool force) {
    // Disposal that is not forced, as from Seek, leaves a free-running sequence alone; only forced
    // disposal ends it.
    if (disposed_ || (free_running_ && !force)) return;
    disposed_ = true;
    LogMessage("Finally sequence stop " + Ms(player_.DeviceNow() - clock_at_start_));
    for (TRef<TKvlChannel>& c : channels_) {
        if (c->playing) {
            LogMessage("Stop Channel: " + Short(c->name));
            player_.StopChannel(*c);
        } else {
            c->owner = -1;
        }
        player_.ReleaseChannel(std::move(c));
    }
    channels_.clear();
}

void TPlaySequence::ChannelReceived(TKvlChannel* channel) {
    KV_ASSERT(std::any_of(channels_.begin(), channels_.end(), [&](const auto& c) { return c.get() == channel; }),
              "Assertion failure", kSource);
    // The sequence is ready only when every channel it holds has been received.
    ready_ = std::all_of(channels_.begin(), channels_.end(), [](const auto& c) { return c->received; });
}

void TPlaySequence::Sync(bool running, double x) {
    if (disposed_) return;
    if (started_) {
        // When the show halts, a synced sequence stops its channels and becomes unstarted again. A
        // free-running one keeps going on the device clock.
        if (!running && !free_running_) {
            for (TRef<TKvlChannel>& c : channels_) player_.StopChannel(*c);
            started_ = false;
        }
        // Time inside the playlist: for a synced sequence it is x - start_ + offset_, e.g. start_
        // 60000, offset_ 0 and x 61500 give 1500. For a free-running one it is the device time
        // since it started plus offset_.
        if (started_) Advance(free_running_ ? player_.DeviceNow() - clock_at_start_ + offset_ : x - start_ + offset_);
        return;
    }
    if (x >= start_) {
        if (running) {
            started_ = true;
            if (free_running_) clock_at_start_ = player_.DeviceNow();
            LogMessage("Sequence started at abs Time " + Ms(x));
        }
        Advance(free_running_ ? offset_ : x - start_ + offset_);
        if (disposed_) return;
        // On starting, the sequence becomes current and force-disposes the previous current one. A
        // free-running sequence reached while halted does not take over.
        if (running || !free_running_) {
            TPlaySequence* current = player_.current_sequence_;
            if (current && current != this) current->Dispose(true);
            player_.current_sequence_ = this;
        }
        return;
    }
    // Before its start the sequence only preloads from offset_, so its first channels are ready
    // when the start comes.
    Advance(offset_);
}

void TPlaySequence::Advance(double a) {
    const bool repeat = list_.Repeat();
    if (repeat) {
        // A repeating list needs entries and a positive total length. A non-repeating list past
        // its end disposes the sequence.
        if (list_.Count() == 0 || list_.TotalLength() <= 0) return;
    } else if (a > list_.TotalLength()) {
        Dispose(true);
        return;
    }
    // next_preload_ carries over between calls. Entries skipped as already over also advance it,
    // so no entry is preloaded twice.
    int32_t i = next_preload_;
    for (int32_t n = 0; n < kMaxPreloadPerAdvance; ++i, ++n) {
        if (!repeat && i >= list_.Count()) break;
        const TMusicItemInfo e = list_.Item(i);
        // Preloading stops at the first entry that starts at or beyond kHorizonMs ahead of a, and
        // at most kMaxPreloadPerAdvance entries are handled per call.
        if (e.start >= a + TKvlMusicPlayer::kHorizonMs) break;
        if (a >= e.start + e.duration) continue;
        LogMessage("Preload " + Short(e.name));
        LogMessage("Preload to time start " + Ms(e.start));
        // An entry reached late starts partway in, e.g. start 10000, begin 500, duration 30000 and
        // a = 12000 give late 2000, file position 2500, channel start 12000 and end 40000.
        const double late = std::max(a - e.start, 0.0);
        channels_.push_back(player_.NewChannel(id_, e.name, int64_t(std::nearbyint(late + e.begin)),
                                               e.start + late, e.start + e.duration));
        ready_ = false;
    }
    next_preload_ = i;
    // Channels are started and released only once the sequence has started.
    if (!started_) return;
    const auto since = std::chrono::steady_clock::now();
    for (size_t k = 0; k < channels_.size();) {
        TKvlChannel& c = *channels_[k];
        // k advances only for kept channels, because erasing shifts the next channel into slot k.
        if (a < c.end) {
            if (c.received && !c.playing && a >= c.start) {
                LogMessage("Start Channel: " + Short(c.name) + "   IntTime: " + Ms(a));
                player_.StartChannel(c);
            }
            ++k;
            continue;
        }
        if (c.playing) {
            player_.StopChannel(c);
            LogMessage("Stop Channel: " + Short(c.name) + "   IntTime: " + Ms(a));
        } else {
            c.owner = -1;
        }
        player_.ReleaseChannel(std::move(channels_[k]));
        channels_.erase(channels_.begin() + std::ptrdiff_t(k));
        LogMessage("Release Channel Time " + Ms(Elapsed(since)));
    }
    if (Elapsed(since) >= 2) LogMessage("|||||||||||||||||||||||||| Watch Synch Time " + Ms(Elapsed(since)));
    if (std::all_of(channels_.begin(), channels_.end(), [](const auto& c) { return c->received; })) ready_ = true;
}

// ---- the player

TKvlMusicPlayer::TKvlMusicPlayer(TRef<TKvlSource> source, TSettings settings)
    : settings_(std::move(settings)) {
    // A player without a source is not built, so music_ is never null after construction.
    if (!source) throw TCommonException("No KvlSource for KvlMusicPlayer");
    music_ = MakeRef<TKvlMusicSource>(std::move(source));
    output_ = settings_.output;
    if (output_) {
        // The output opens streams through OpenByName. Closing a stream needs no action from the
        // player.
        output_->SetStreamOpener([this](const std::string& name) { return OpenByName(name); });
        output_->SetStreamCloser([](TRef<TStream>) {});
    }
    // Free mode: the one sequence, from show time 0 on the device clock.
    if (music_->Enabled() && !music_->SyncMode() && music_->MainPlayList().Count() > 0)
        items_.push_back(std::make_unique<TPlaySequence>(*this, NextId(), music_->MainPlayList(), true, 0, 0));
    // Halts the clock at 0 and schedules the first window without disposing anything.
    Seek(0, false);
}

TKvlMusicPlayer::~TKvlMusicPlayer() {
    Stop();
}

TRef<TStream> TKvlMusicPlayer::OpenByName(const std::string& name) {
    try {
        TFileAccessor* files = music_ ? music_->Source().Files() : nullptr;
        if (std::string_view(name).starts_with(kDiskPrefix)) {
            const std::string path = name.substr(kDiskPrefix.size());
            if (files) return files->OpenDiskFile(path);
            // Without the source's file accessor, a disk accessor opens the path.
            return TFileAccessor::ForDiskFiles(nullptr)->OpenDiskFile(path);
        }
        // Exceptions from either accessor are logged and produce a null stream.
        return files ? files->OpenStream(name) : nullptr;
    } catch (const std::exception& e) {
        LogMessage("+++++++++++++++++++ Open " + name + ": " + e.what());
        return nullptr;
    }
}

double TKvlMusicPlayer::DeviceNow() const {
    // The clock comes from settings first, then the output's clock, then TickCount.
    if (settings_.clock) return settings_.clock();
    if (output_) return output_->Clock();
    return double(TickCount());
}

int32_t TKvlMusicPlayer::NextId() {
    const int32_t id = id_counter_;
    // Ids wrap from INT32_MAX to 0 and are never negative, so an owner of -1 always means no
    // owner.
    id_counter_ = id_counter_ == INT32_MAX ? 0 : id_counter_ + 1;
    return id;
}

void TKvlMusicPlayer::Start() {
    // Threads are started only when the settings ask for them, and only once.
    if (!settings_.threads || player_thread_.joinable()) return;
    ending_ = false;
    loader_thread_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(queue_lock_);
        while (!ending_) {
            // The loader wakes on a message, on ending, or after 10 ms. It serves the queue with
            // the lock released.
            loader_cv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return ending_ || !loader_queue_.empty(); });
            lock.unlock();
            ServeLoader();
            lock.lock();
        }
    });
    player_thread_ = std::thread([this] {
        {
            std::lock_guard<std::mutex> guard(queue_lock_);
            // The player thread records its id so that SetTime called from Cycle does not wait on
            // itself.
            player_thread_id_ = std::this_thread::get_id();
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(queue_lock_);
                if (ending_) break;
            }
            try {
                // An exception from a cycle is logged and the loop goes on with the next cycle.
                Cycle();
            } catch (const std::exception& e) {
                LogMessage(std::string("TKvlMusicPlayer: ") + e.what());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kCycleMs));
        }
    });
}

void TKvlMusicPlayer::Stop() {
    {
        std::lock_guard<std::mutex> guard(queue_lock_);
        // Queued messages are marked done, so a SetTime caller waiting on one returns.
        ending_ = true;
        for (TMessage& m : queue_)
            if (m.done) *m.done = true;
    }
    loader_cv_.notify_all();
    queue_cv_.notify_all();
    if (loader_thread_.joinable()) loader_thread_.join();
    if (player_thread_.joinable()) player_thread_.join();
    // Items are cleared after both threads have joined, so no cycle can still be touching them.
    items_.clear();
    start_queue_.clear();
    {
        std::lock_guard<std::mutex> guard(queue_lock_);
        queue_.clear();
        loader_queue_.clear();
    }
    if (output_) {
        // The output's threads must not reach into a player that is going.
        output_->SetStreamOpener(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(settings_.threads ? 15 : 0));
        output_ = nullptr;
    }
}

void TKvlMusicPlayer::Post(TMessage m) {
    {
        std::lock_guard<std::mutex> guard(queue_lock_);
        queue_.push_back(std::move(m));
    }
    queue_cv_.notify_all();
}

void TKvlMusicPlayer::PostLoader(TMessage m) {
    {
        std::lock_guard<std::mutex> guard(queue_lock_);
        loader_queue_.push_back(std::move(m));
    }
    loader_cv_.notify_all();
}

void TKvlMusicPlayer::ServeLoader() {
    for (;;) {
        TMessage m;
        {
            std::lock_guard<std::mutex> guard(queue_lock_);
            if (loader_queue_.empty()) return;
            // Each message is taken under the lock and opened without it, so posting is not
            // blocked by a slow open.
            m = std::move(loader_queue_.front());
            loader_queue_.pop_front();
        }
        if (m.id == kOpenChannel) {
            LoaderOpen(*m.channel);
            // The answer is posted even when the open was skipped or failed, so the owner sees the
            // channel as received, possibly with no handle.
            Post(TMessage(kChannelReceived, std::move(m.channel)));
        }
    }
}

void TKvlMusicPlayer::LoaderOpen(TKvlChannel& c) {
    // An orphaned channel, whose owner is -1, is not opened at all.
    if (c.owner.load() == -1 || !output_) return;
    TRef<TChannel> handle;
    try {
        handle = output_->CreateChannel(c.name, double(c.file_position));
    } catch (const std::exception& e) {
        LogMessage(std::string("+++++++++++++++++++ ") + e.what());
    }
    if (!handle) {
        LogMessage("+++++++++++++++++++ Channel Create ERROR");
        return;
    }
    // Show time at which the file runs out, e.g. length 180000, file position 20000 and start
    // 50000 give 210000. The handle is kept in loaded until the player thread installs it.
    c.loaded_end = handle->Length() - double(c.file_position) + c.start;
    c.loaded = std::move(handle);
}

void TKvlMusicPlayer::HandleMessages() {
    for (;;) {
        TMessage m;
        {
            std::lock_guard<std::mutex> guard(queue_lock_);
            if (queue_.empty()) return;
            m = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            Handle(m);
        } catch (...) {
            // done is set even when Handle throws, so a waiting SetTime caller is released before
            // the exception goes on.
            if (m.done) {
                std::lock_guard<std::mutex> guard(queue_lock_);
                *m.done = true;
                queue_cv_.notify_all();
            }
            throw;
        }
        if (m.done) {
            std::lock_guard<std::mutex> guard(queue_lock_);
            *m.done = true;
            queue_cv_.notify_all();
        }
    }
}

void TKvlMusicPlayer::Handle(TMessage& m) {
    switch (m.id) {
        case kChannelReceived: {
            TKvlChannel& c = *m.channel;
            LogMessage("Receive Channel: " + Short(c.name));
            c.received = true;
            if (c.loaded) {
                // The channel's end is clipped to where its file runs out, and the handle is
                // installed here on the player thread.
                c.end = std::min(c.end, c.loaded_end);
                c.handle = std::move(c.loaded);
            }
            const int32_t owner = c.owner.load();
            if (owner == -1) return;
            // The answer goes only to the live item whose id matches the owner.
            for (auto& item : items_)
                if (item->Id() == owner && !item->Disposed()) {
                    item->ChannelReceived(&c);
                    break;
                }
            return;
        }
        case kRun:
        case kHalt: {
            std::lock_guard<std::mutex> guard(clock_lock_);
            const bool run = m.id == kRun;
            if (running_ == run) return;
            // The same formula converts both ways. Halted at 5000, a run at device time 100000
            // gives stored_ 95000, and the position continues from 5000. A halt at 102000 gives
            // stored_ 7000.
            stored_ = DeviceNow() - stored_;
            running_ = run;
            return;
        }
        case kSetTime:
            LogMessage("Set Time " + Ms(m.position));
            if (m.barrier >= 0) {
                std::lock_guard<std::mutex> guard(clock_lock_);
                barrier_ = m.barrier;
            }
            // A negative position changes only the barrier. A position seeks and disposes the
            // current items.
            if (m.position >= 0) Seek(m.position, true);
            return;
        default:
            throw TCommonException("Unknown EventID");
    }
}

void TKvlMusicPlayer::Seek(double p, bool dispose) {
    {
        std::lock_guard<std::mutex> guard(clock_lock_);
        // A seek always leaves the clock halted at p.
        running_ = false;
        stored_ = p;
    }
    // A cycle that ran while the request was on its way may have found the old items
    // ready: nothing is ready here until this cycle has looked at the new ones.
    ready_ = false;
    if (dispose)
        for (auto& item : items_) item->Dispose(false);
    horizon_ = p + kHorizonMs;
    // Schedules the first window [p, p + kHorizonMs], reaching back for items that began before p.
    Schedule(p, p + kHorizonMs, true);
}

void TKvlMusicPlayer::Schedule(double b, double a, bool first) {
    if (!music_->Enabled()) return;
    const TKvlSource& source = music_->Source();
    const double pass = source.Duration();
    const bool repeats = source.RepeatMode() == TRepeatMode::kRepeat && pass > 0;
    if (music_->SyncMode() && music_->MainPlayList().Count() > 0) {
        // A show of length 0 has one pass.
        int64_t i0 = 0, i1 = 0;
        if (pass > 0) {
            // With pass 60000 and b 130000, a first window starts at pass 2. A later window starts
            // at the pass after b's pass, because passes up to b were made before. Without repeat,
            // i1 is 0, so only pass 0 can be made.
            i0 = int64_t(b / pass) + (first ? 0 : 1);
            i1 = repeats ? int64_t(a / pass) : 0;
        } else if (!first) {
            i0 = 1;
        }
        i1 = std::min(i1, i0 + kMaxPassesPerWindow - 1);
        for (int64_t i = i0; i <= i1; ++i) {
            const double pass_start = double(i) * pass;
            const bool ahead = b < pass_start;
            items_.push_back(std::make_unique<TPlaySequence>(*this, NextId(), music_->MainPlayList(), false,
                                                             ahead ? pass_start : b, ahead ? 0 : b - pass_start));
        }
    }
    const int32_t count = music_->SlideCount();
    if (count == 0) return;
    const int64_t last_index = repeats ? INT32_MAX / 2 : count - 1;
    auto start_of = [&](int64_t k) {
        return double(k / count) * pass + music_->SlideInfo(int32_t(k % count)).start;
    };
    // The last index whose start is at or before t (0 before the first): found directly,
    // so a seek far into a repeating show does not step through every slide on the way.
    auto index_at = [&](double t) -> int64_t {
        // Repeats are folded into one cycle first. For example, slides at 0, 1000 and 5000 with
        // pass 8000 and t 17500 give cycle 2, t 1500 and slide 1, so the index is 7.
        int64_t cycle = 0;
        if (repeats && t >= pass) {
            cycle = std::min<int64_t>(int64_t(t / pass), last_index / count - 1);
            t -= double(cycle) * pass;
        }
        int32_t lo = 0, hi = count - 1;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo + 1) / 2;
            if (music_->SlideInfo(mid).start <= t) lo = mid;
            else hi = mid - 1;
        }
        // The cycle is capped so that the index never exceeds last_index.
        return std::min<int64_t>(cycle * count + lo, last_index);
    };
    const int64_t n = index_at(b);
    cached_slide_ = int32_t(std::min<int64_t>(n, INT32_MAX / 2));
    // A first window reaches one whole cycle of slides back, so a sound that began before b but
    // still plays joins late. Later windows go on after the last slide already scheduled.
    const int64_t from = first ? std::max<int64_t>(n - count, 0) : n + 1;
    // A window crosses a bounded number of slides (a show of tiny slides must not stall the cycle).
    const int64_t to = std::min<int64_t>(index_at(a), from + kMaxSlidesPerWindow);
    for (int64_t k = from; k <= to; ++k) {
        const TSlideMusicInfo& info = music_->SlideInfo(int32_t(k % count));
        if (info.sound.empty()) continue;
        const double s = start_of(k);
        LogMessage("New Comment begin " + Short(info.sound));
        const double late = std::max(b - s, 0.0);
        const double start = std::max(b, s);
        // A sound that is already over at b is not made; a running one starts late ms into its
        // file.
        if (late >= info.sound_length) continue;
        LogMessage("~~~~~~~~~~~~~~~~~~~~~~~New Comment params " + Ms(late) + ", " + Ms(start) + ", " +
                   Ms(s + info.sound_length));
        const int32_t id = NextId();
        items_.push_back(std::make_unique<TPlayComment>(
            *this, id, NewChannel(id, info.sound, int64_t(std::nearbyint(late)), start, s + info.sound_length)));
    }
}

void TKvlMusicPlayer::Cycle() {
    const auto began = std::chrono::steady_clock::now();
    if (!settings_.threads) ServeLoader();
    HandleMessages();
    double t, barrier;
    bool running;
    {
        std::lock_guard<std::mutex> guard(clock_lock_);
        running = running_;
        barrier = barrier_;
    }
    t = GetPosition();
    // The position is held at least 1 ms below the barrier, e.g. a barrier of 30000 gives at most
    // 29999.
    if (t >= barrier - 1) t = barrier - 1;
    if (running) {
        // Only the part of the window beyond horizon_ is scheduled, so nothing is made twice.
        if (t + kHorizonMs > horizon_) Schedule(horizon_, t + kHorizonMs, false);
        horizon_ = std::max(horizon_, t + kHorizonMs);
    }
    if (Elapsed(began) >= 2) LogMessage("+++++++++++++++++++ Main Synch Time " + Ms(Elapsed(began)));
    const auto sync_began = std::chrono::steady_clock::now();
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i]->Disposed()) items_[i]->Sync(running, t);
    if (Elapsed(sync_began) >= 2) LogMessage("+++++++++++++++++++ Total Synch Time " + Ms(Elapsed(sync_began)));
    for (TRef<TKvlChannel>& c : start_queue_) {
        // A channel whose open failed has no handle and is skipped, though it stays marked as
        // playing.
        if (!c->handle) continue;
        c->handle->Play(kFadeMs);
        c->stopped_by_owner = false;
        LogMessage("+++++++++++++++++++ Play Channel " + Short(c->name) + " Time " + Ms(DeviceNow()));
    }
    start_queue_.clear();
    const auto free_began = std::chrono::steady_clock::now();
    // Disposed items are destroyed here, which clears the player's current comment or sequence if
    // it pointed to them.
    std::erase_if(items_, [](const std::unique_ptr<TPlayItem>& item) { return item->Disposed(); });
    // While running, the player always counts as ready. While halted, every remaining item must be
    // ready.
    ready_ = running || std::all_of(items_.begin(), items_.end(), [](const auto& item) { return item->Ready(); });
    if (Elapsed(free_began) >= 2)
        LogMessage("+++++++++++++++++++ Total Free and Pack Time " + Ms(Elapsed(free_began)));
}

void TKvlMusicPlayer::SetPlaying(bool playing) {
    {
        std::lock_guard<std::mutex> guard(engine_lock_);
        // A repeated request is dropped, so kRun and kHalt are posted only on a change.
        if (playing == requested_playing_) return;
        requested_playing_ = playing;
    }
    Post(TMessage(playing ? kRun : kHalt));
}

void TKvlMusicPlayer::SetTime(double barrier, double position) {
    {
        std::lock_guard<std::mutex> guard(engine_lock_);
        // A new position halts the clock in Seek, so the requested state follows; a later
        // SetPlaying(true) then posts kRun.
        if (position >= 0) requested_playing_ = false;
        if (barrier >= 0) last_barrier_ = barrier;
    }
    // Only a new position needs preparing again; a barrier alone changes nothing prepared.
    if (position >= 0) ready_ = false;
    auto done = std::make_shared<bool>(false);
    TMessage m(kSetTime);
    m.position = position;
    m.barrier = barrier;
    m.done = done;
    Post(std::move(m));
    std::unique_lock<std::mutex> lock(queue_lock_);
    const bool threaded = player_thread_.joinable() && !ending_ && std::this_thread::get_id() != player_thread_id_;
    // Without a player thread, or when called from it, the queue is handled inline, because
    // waiting on the player thread there would never end.
    if (!threaded) {
        lock.unlock();
        HandleMessages();
        return;
    }
    queue_cv_.wait(lock, [&] { return *done || ending_; });
}

double TKvlMusicPlayer::GetPosition() {
    std::lock_guard<std::mutex> guard(clock_lock_);
    // While running, e.g. device time 102000 with stored_ 95000 gives 7000. The result is never
    // past the barrier.
    const double v = running_ ? DeviceNow() - stored_ : stored_;
    return std::min(v, barrier_);
}

bool TKvlMusicPlayer::Running() {
    std::lock_guard<std::mutex> guard(clock_lock_);
    return running_;
}

double TKvlMusicPlayer::Barrier() {
    std::lock_guard<std::mutex> guard(clock_lock_);
    return barrier_;
}

bool TKvlMusicPlayer::IsReady() {
    return ready_;
}

float TKvlMusicPlayer::GetVolume() {
    return output_ ? output_->GetVolume() : silent_volume_.load();
}

void TKvlMusicPlayer::SetVolume(float volume) {
    // Without an output, the volume is only stored so that GetVolume can return it.
    if (output_) output_->SetVolume(volume);
    else silent_volume_ = volume;
}

TRef<TMusicClock> MakeShowClock(TRef<TKvlSource> source) {
    TRef<TMusicClock> clock;
    try {
        if (ShowHasSound(source)) {
            TKvlMusicPlayer::TSettings settings;
            settings.output = OpenMusicOutput();
            // An output that is not available is dropped, and the player then runs on its other
            // clocks.
            if (settings.output && !settings.output->IsAvailable()) settings.output = nullptr;
            clock = MakeRef<TKvlMusicPlayer>(source, std::move(settings));
        }
    } catch (const std::exception& e) {
        LogMessage(std::string("The soundtrack is left out: ") + e.what());
    }
    // Without sound, or when building the player failed, a silent clock stands in. Either clock is
    // started and paused before it is returned.
    if (!clock) clock = MakeRef<TSilentClock>();
    clock->Start();
    clock->SetPlaying(false);
    return clock;
}

}  // namespace kv
