/*
 * Carries out actions by calling the host. Run switches on the action kind: it calls the host
 * directly, passes the three slide moves to Navigate, or starts programs, addresses and other
 * shows. RunFromViewer wraps Run in a guard against re-entry. RunOverlayAction handles the kinds
 * the overlay owns before Run sees the rest. Navigate works out its target times from a snapshot
 * of the open show's slide timeline.
 */
#include "viewer/action_dispatcher.h"

#include "foundation/command_line.h"
#include "foundation/log.h"
#include "model/kvl_source.h"
#include "viewer/navigation_times.h"

namespace kv {

// Only the "norun" switch is read here; every other option keeps its default.
TDispatcherOptions TDispatcherOptions::FromCommandLine() {
    TDispatcherOptions options;
    options.refuse_programs = HasSwitch("norun");
    return options;
}

TActionDispatcher::TActionDispatcher(TActionHost& host, TActionSystem& system, TDispatcherOptions options)
    : host_(host), system_(system), options_(options) {}

bool TActionDispatcher::RunFromViewer(const TKvlActionInfo& action) {
    // A second viewer action that arrives while Run is still working (a callback from inside an
    // action) is refused unhandled instead of being nested.
    if (in_action_) return false;
    in_action_ = true;
    // The destructor clears the flag on every way out of Run, exceptions included, so the
    // dispatcher never stays locked.
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{in_action_};
    return Run(action);
}

bool TActionDispatcher::RunOverlayAction(const TKvlActionInfo& action) {
    // Without an engine there is no overlay, so every kind goes unhandled and the caller may pass
    // the action on to Run.
    if (!host_.HasEngine()) return false;
    switch (action.Kind) {
        case kActionHelp:
            host_.ShowHelp();
            return true;
        case kActionOpenDialog:
            host_.OpenDialog(action.Text);
            return true;
        case kActionCloseDialog:
            // Without a dialog the action closes the player with a result (Run).
            if (!host_.HasDialog()) return false;
            host_.CloseDialog();
            return true;
        default:
            return false;
    }
}

bool TActionDispatcher::Navigate(const TKvlActionInfo& action) {
    const TKvlSource* source = host_.Source();
    // With no open show there is nothing to move in, but the action still counts as handled.
    if (!source) return true;
    const TNavigationShow show = TNavigationShow::Of(*source);
    // The pause state is read before the seek and handed back, so a slide move keeps the show
    // playing or paused as it was.
    const bool paused = host_.Paused();
    switch (action.Kind) {
        case kActionPrevSlide:
            host_.SetPositionAndPause(PrevSlideTime(show, host_.Position()), paused);
            break;
        case kActionNextSlide:
            if (host_.StoppedAtBarrier()) {
                // Standing at a barrier, "next" means: go on.
                host_.ClearStoppedAtBarrier();
                break;
            }
            // NextSlideTime also takes the pause state, so the time it picks can differ between
            // playing and paused.
            host_.SetPositionAndPause(NextSlideTime(show, host_.Position(), paused), paused);
            break;
        case kActionGotoSlide: {
            // 64 bits: "gotoslide(-2147483648)" must not overflow.
            const int64_t index =
                action.Number == -1 ? FindSlideByName(*source, action.Text) : int64_t(action.Number) - 1;
            host_.SetPosition(SlideStartTime(show, index));
            break;
        }
        default:
            break;
    }
    return true;
}

bool TActionDispatcher::Run(const TKvlActionInfo& action) {
    // Without a viewer every kind, exit included, returns false.
    if (!host_.HasViewer()) return false;
    switch (action.Kind) {
        case kActionExit:
            host_.RequestExit(0);
            return true;
        case kActionPrevSlide:
        case kActionNextSlide:
        case kActionGotoSlide:
            return Navigate(action);
        case kActionPause:
            // At a barrier "pause" means "go on" and the pause state stays as it is; otherwise it
            // toggles.
            if (host_.StoppedAtBarrier())
                host_.ClearStoppedAtBarrier();
            else
                host_.SetPaused(!host_.Paused());
            return true;
        case kActionPrint:
            // The picture arrives later through the viewer's image callback, which opens
            // the print dialog.
            host_.GrabImage();
            return true;
        case kActionSaveSlide:
            host_.SaveSlide();
            return true;
        case kActionChangePrinter:
            host_.ChangePrinter();
            return true;
        case kActionOpenWebsite:
            OpenAddress(action.Text, false);
            return true;
        case kActionWriteEmail:
            OpenAddress(action.Text, true);
            return true;
        case kActionRunApp:
            // Only a Number equal to kActionStartedByShow marks the program as the show's own
            // request, which asks the user first; any other Number counts as the user's click.
            RunCommands(action.Text, action.Number == kActionStartedByShow ? TRunOrigin::kShow : TRunOrigin::kUser);
            return true;
        case kActionRunAppAndExit:
            // CloseWindow skips the close decision, so neither the program on exit nor a return to
            // the run stack happens before these commands run.
            host_.CloseWindow();
            RunCommands(action.Text);
            return true;
        case kActionRunPresentation:
        case kActionRunPresentationAndReturn:
            // Both kinds share RunShow; only the "and return" kind keeps the current show on the
            // run stack.
            RunShow(action.Text, action.Kind == kActionRunPresentationAndReturn);
            return true;
        case kActionStop:
            // Pausing before the seek to 0 leaves the show stopped at its start rather than
            // playing from it.
            host_.SetPaused(true);
            host_.SetPosition(0);
            return true;
        case kActionCloseDialog:
            // What reaches the main window of "closedialog" closes it with result 1 (the
            // start-up screen's way of saying "do not go on").
            host_.RequestExit(1);
            return true;
        case kActionGotoTime:
            // Number is taken as a show time in ms, and the current pause state is kept.
            host_.SetPositionAndPause(action.Number, host_.Paused());
            return true;
        default:
            // None, help, open dialog, consumed.
            return false;
    }
}

void TActionDispatcher::ShowError(const std::string& text) {
    // Every error box the dispatcher shows has the same caption and the exclamation icon.
    host_.ShowMessage(kSlideshowErrorCaption, text, TMessageIcon::Exclamation);
}

}  // namespace kv
