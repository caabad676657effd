#pragma once
// The input mapping of a show: which action a key, a mouse button or a mouse movement
// gives, built from the options of the project's section "Main". The main window keeps
// one per open show and asks it for every key and mouse notification of its form.
//
//   TRef<TInputMappingClass> map = BuildInputMapping(*project);
//   if (const TKeyMap* b = map->MapKey(shift, vk::Right, TKeyEventKind::Pressed)) ...b->Action
//   TKvlActionInfo a = map->MapMouse(event);            // kind 0 when the event means nothing
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/ref_ptr.h"
#include "model/action.h"
#include "platform/input_events.h"

namespace kv {

class TIniFile;

// One key binding. Bindings of one key code form a chain, the one added last first.
class TKeyMap : public TRefObject {
public:
    TKeyMap(TShiftState mask, TShiftState value, TKeyEventKind kind, TKvlActionInfo action)
        : Mask(mask), Value(value), Kind(kind), Action(std::move(action)) {}

    TRef<TKeyMap> Next;  // the binding added before this one for the same key code
    TShiftState Mask;    // shift bits that matter
    TShiftState Value;   // what those bits must be
    TKeyEventKind Kind;
    TKvlActionInfo Action;

    // The event's kind matches and its shift state, masked, equals Value.
    bool Matches(TShiftState shift, TKeyEventKind kind) const { return kind == Kind && (shift & Mask) == Value; }
};

// Notices a pointer that moved away: the first position is recorded, and any later one
// more than kThreshold pixels away (|dx| + |dy|) counts as a move and becomes the new
// reference.
class TMouseMoveDetector : public TRefObject {
public:
    static constexpr int64_t kThreshold = 5;
    // Both coordinates equal to this mean that the pointer left the window: not a position.
    static constexpr int32_t kOutside = 2147483647;

    // True when the position is a move beyond the threshold.
    bool Moved(int32_t x, int32_t y);
    int32_t RecordedCount() const { return count_; }

private:
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t count_ = 0;
};

// What "opt_leftmouse", "opt_rightmouse" and "opt_dblclick" say, compared exactly:
// "Exit", "Next slide", "Prev. slide", "Help", "Pause", "Go to first"; anything else
// (for example "None") gives no action.
TKvlActionInfo MouseOptionAction(std::string_view text);

class TInputMappingClass : public TRefObject {
public:
    static constexpr int kKeyCount = 256;

    // Adds a binding in front of the key's chain (it wins over older ones). Key codes of
    // 256 and above cannot be bound and are ignored.
    void AddKey(uint16_t key, TShiftState mask, TShiftState value, TKeyEventKind kind, TKvlActionInfo action);

    // The binding of a key event, or null. In screen-saver mode every key event gives the
    // catch-all exit binding.
    const TKeyMap* MapKey(TShiftState shift, uint16_t key, TKeyEventKind kind) const;
    // The action of a mouse event; kind 0 for none. Changes the move detector's reference.
    TKvlActionInfo MapMouse(const TMouseEvent& event);

    TKvlActionInfo LeftClick, RightClick, DoubleClick;
    // Made in screen-saver mode and with "opt_exitonmove"; null otherwise.
    TRef<TMouseMoveDetector> MoveDetector;
    bool SynchPermitControl = true;
    bool ScreenSaver = false;
    // The mouse wheel seeks unless the show locks it ("opt_lockwheel").
    bool WheelEnabled = true;

protected:
    void Dispose() override;

private:
    std::array<TRef<TKeyMap>, kKeyCount> keys_;
    TRef<TKeyMap> exit_all_;

    friend TRef<TInputMappingClass> BuildInputMapping(const TIniFile& project);
};

// The mapping of a show: its mouse options, screen-saver and exit-on-move modes, and the
// default key bindings (Esc exits; with "opt_synchpermitcontrol" the navigation keys; F1
// for help unless "opt_lockf1").
TRef<TInputMappingClass> BuildInputMapping(const TIniFile& project);

}  // namespace kv
