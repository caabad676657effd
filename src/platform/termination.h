#pragma once
// The end of the program by SIGINT or SIGTERM. Normally a signal asks the main form to
// close, and the program ends through its ordinary way down. While a message box is open
// the user-interface thread is inside the box and cannot take that request: the program
// then ends at once, after the last words installed with SetEmergencyExit (the log's
// stop banner, the removal of temporary files), with exit code 128 + signal. No box
// outlives the player: a box that SDL shows from a forked child process is killed with it.

#include <functional>

namespace kv {

// Installs the handlers for SIGINT and SIGTERM (once per process; later calls do nothing).
// quit_request: how a signal asks the program to end while no box is open (called on a
// watcher thread); without one, or when it returns false, the program ends at once.
void InstallTerminationSignals(std::function<bool()> quit_request);

// What must still be done when the program ends at once (called on the watcher thread).
void SetEmergencyExit(std::function<void()> last_words);

// The signal that asked the program to end; 0 while none did.
int TerminationSignal();

// A message box is open from construction to destruction; signals end the program at
// once meanwhile. A dismissable box is one that EndDismissableBoxes may end.
class TModalBoxScope {
public:
    explicit TModalBoxScope(bool dismissable = false);
    ~TModalBoxScope();
    TModalBoxScope(const TModalBoxScope&) = delete;
    TModalBoxScope& operator=(const TModalBoxScope&) = delete;

private:
    int slot_ = -1;
    int previous_slot_ = -1;
};

// With true: ends the dismissable boxes open now (the child process showing each is
// killed, and the box's caller goes on as if it had been answered), and any that opens
// from now on at once. With false, such boxes stay open again until answered.
void EndDismissableBoxes(bool end);
// EndDismissableBoxes(true) holds.
bool BoxesDismissed();

}  // namespace kv
