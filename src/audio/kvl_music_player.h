#pragma once
// TKvlMusicPlayer: plays a show's soundtrack model (audio/music_source.h) in step with the
// show and is the show's clock while it runs. It keeps a position clock (the position
// while halted, device clock - position while running), schedules play items 5000 ms
// ahead (a TPlaySequence for the main soundtrack, a TPlayComment per slide sound), has
// their channels opened by a loader ahead of time, and starts and stops them on the music
// output with 10 ms fades.
//
// Sync mode: one sequence per pass of the show, on show time, so a repeating show restarts
// its music; halts stop it and runs resume it, seeks rebuild it. Free mode: one sequence
// from show time 0 that counts on the device clock from the first time the show runs,
// untouched by halts, seeks and passes. Slide sounds follow show time in both.
//
// Threads: with threads (the program), a player thread cycles every 5 ms and a loader
// thread opens the channels, so the cycle never waits for a disk. Without (offline mixing,
// tests), whoever drives the player calls Cycle, which first serves the loader's
// requests: with a virtual device clock every run is the same. The engine's calls
// (TMusicClock) may come from any one thread; the position clock has its own lock.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/music_clock.h"
#include "audio/music_output.h"
#include "audio/music_source.h"

namespace kv {

class TKvlMusicPlayer;

// One scheduled playback of a name, opened by the loader. Owner -1 marks it cancelled.
class TKvlChannel : public TRefObject {
public:
    std::atomic<int32_t> owner{0};
    std::string name;
    int64_t file_position = 0;  // ms into the source
    double start = 0, end = 0;  // on the owner's timeline
    TRef<TChannel> handle;      // null until the loader opened it (or when it could not)
    // Written by the loader, taken over by the player when the answer arrives.
    TRef<TChannel> loaded;
    double loaded_end = 0;
    bool received = false;
    bool playing = false;
    bool stopped_by_owner = false;

protected:
    void Dispose() override;
};

class TPlayItem {
public:
    TPlayItem(TKvlMusicPlayer& player, int32_t id) : player_(player), id_(id) {}
    virtual ~TPlayItem() = default;
    int32_t Id() const { return id_; }
    bool Ready() const { return ready_; }
    bool Disposed() const { return disposed_; }
    virtual void Dispose(bool force) = 0;
    virtual void ChannelReceived(TKvlChannel* channel) = 0;
    virtual void Sync(bool running, double time) = 0;

protected:
    TKvlMusicPlayer& player_;
    const int32_t id_;
    bool ready_ = false;
    bool disposed_ = false;
};

class TPlayComment : public TPlayItem {
public:
    TPlayComment(TKvlMusicPlayer& player, int32_t id, TRef<TKvlChannel> channel);
    ~TPlayComment() override;
    void Dispose(bool force) override;
    void ChannelReceived(TKvlChannel* channel) override;
    void Sync(bool running, double time) override;

private:
    TRef<TKvlChannel> channel_;
};

class TPlaySequence : public TPlayItem {
public:
    // start: show time at which its timeline begins; offset: its own time then.
    TPlaySequence(TKvlMusicPlayer& player, int32_t id, const TPlayList& list, bool free_running, double start,
                  double offset);
    ~TPlaySequence() override;
    void Dispose(bool force) override;
    void ChannelReceived(TKvlChannel* channel) override;
    void Sync(bool running, double time) override;

private:
    void Advance(double own_time);

    const TPlayList& list_;
    std::vector<TRef<TKvlChannel>> channels_;
    int32_t next_preload_ = 0;
    bool started_ = false;
    const bool free_running_;
    double clock_at_start_ = 0;
    const double start_;
    const double offset_;
};

class TKvlMusicPlayer : public TMusicClock {
public:
    using DeviceClock = std::function<double()>;

    struct TSettings {
        // The music output (null: silent, timed by the tick counter).
        TRef<TMusicPlayer> output;
        // The device clock in ms; default: the output's clock, else the tick counter.
        DeviceClock clock;
        // False: no threads of its own; the caller drives Cycle.
        bool threads = true;
    };

    static constexpr double kHorizonMs = 5000;
    static constexpr double kFadeMs = 10;
    static constexpr int kCycleMs = 5;

    // Builds the model and sets position 0. Raises "No KvlSource for KvlMusicPlayer"
    // without a source.
    TKvlMusicPlayer(TRef<TKvlSource> source, TSettings settings);
    ~TKvlMusicPlayer() override;

    // TMusicClock
    void Start() override;
    void SetPlaying(bool playing) override;
    void SetTime(double barrier, double position) override;
    double GetPosition() override;
    double Barrier() override;
    bool IsReady() override;
    float GetVolume() override;
    void SetVolume(float volume) override;

    // Stops the threads, frees the play items and the output.
    void Stop();
    // One cycle (offline: also serves the loader first).
    void Cycle();

    const TKvlMusicSource& Music() const { return *music_; }
    double DeviceNow() const;
    bool Running();
    // Play items alive, for tests.
    size_t ItemCount() const { return items_.size(); }

private:
    friend class TPlayComment;
    friend class TPlaySequence;

    enum : int32_t { kOpenChannel = 1, kChannelReceived = 2, kReleaseChannel = 3, kRun = 10, kHalt = 11, kSetTime = 12 };
    struct TMessage {
        TMessage() = default;
        explicit TMessage(int32_t i, TRef<TKvlChannel> c = nullptr) : id(i), channel(std::move(c)) {}
        int32_t id = 0;
        TRef<TKvlChannel> channel;
        double position = 0, barrier = 0;
        std::shared_ptr<bool> done;
    };

    void Post(TMessage m);
    void PostLoader(TMessage m);
    void HandleMessages();
    void Handle(TMessage& m);
    void ServeLoader();
    void LoaderOpen(TKvlChannel& channel);
    void Seek(double position, bool dispose);
    void Schedule(double from, double to, bool first);
    TRef<TKvlChannel> NewChannel(int32_t owner, const std::string& name, int64_t file_position, double start,
                                 double end);
    void StartChannel(TKvlChannel& c);
    void StopChannel(TKvlChannel& c);
    void ReleaseChannel(TRef<TKvlChannel> c);
    int32_t NextId();
    TRef<TStream> OpenByName(const std::string& name);

    TRef<TKvlMusicSource> music_;
    TSettings settings_;
    TRef<TMusicPlayer> output_;
    std::vector<std::unique_ptr<TPlayItem>> items_;
    std::vector<TRef<TKvlChannel>> start_queue_;
    TPlaySequence* current_sequence_ = nullptr;
    TPlayComment* current_comment_ = nullptr;
    int32_t id_counter_ = 0;
    int32_t cached_slide_ = 0;

    std::mutex clock_lock_;
    bool running_ = false;
    double stored_ = 0;
    double barrier_ = kNoBarrier;

    double horizon_ = 0;
    std::mutex engine_lock_;
    bool requested_playing_ = false;
    double last_barrier_ = -1;
    std::atomic<bool> ready_{false};
    std::atomic<float> silent_volume_{1.0f};

    std::mutex queue_lock_;
    std::condition_variable queue_cv_;
    std::deque<TMessage> queue_;
    std::deque<TMessage> loader_queue_;
    std::condition_variable loader_cv_;
    bool ending_ = false;
    std::thread player_thread_, loader_thread_;
    std::thread::id player_thread_id_;
};

// The clock an opened show runs on, started and halted: a soundtrack player when the show
// has anything to play, over the first sound output that is heard (none: silent, on the
// tick counter); the silent clock when it has nothing, or its soundtrack cannot be built
// (logged: the pictures still play).
TRef<TMusicClock> MakeShowClock(TRef<TKvlSource> source);

}  // namespace kv
