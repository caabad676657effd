#pragma once
// Load throttling: every stream that a file source hands out calls LoadThrottleCallback after
// each piece it reads. The engine switches the process-wide mode:
//   0  nothing;
//   1  yield the processor when more than 5 ms passed since the last yield;
//   2  sleep 1 ms under the same condition, and run the process at raised priority while
//      the mode is on (the earlier priority comes back when it is left);
//   3  abort: reads on a thread inside a TAbortableLoad scope (the slide loader building a
//      slide) raise the silent EAbort, so a long decode gives up at its next piece; other
//      threads (the user interface, the music) read on undisturbed.

namespace kv {

void SetLoadThrottleMode(int mode);
int LoadThrottleMode();
// Paces or aborts the calling reader as the mode says; may raise EAbort (mode 3).
void LoadThrottleCallback();
// True while mode 3 is set: loaders check it between pieces of work.
bool LoadAbortRequested();

// Marks the calling thread as a loader that mode 3 may abort, for the scope's lifetime.
class TAbortableLoad {
public:
    TAbortableLoad();
    ~TAbortableLoad();
    TAbortableLoad(const TAbortableLoad&) = delete;
    TAbortableLoad& operator=(const TAbortableLoad&) = delete;

private:
    bool outer_;
};

}  // namespace kv
