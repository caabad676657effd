#pragma once
// TInputHandler: what the main window does with the keys, mouse events and wheel turns of
// its form: the start-up screen's Enter, Esc for an open dialog, the show's input mapping,
// going on from a barrier, mouse clicks through the engine's hit test, and seeking with
// the wheel.
//
//   TInputHandler input(host, dispatcher);
//   input.SetMapping(BuildInputMapping(*project));   // on every open
//   void TMainForm::OnKey(TForm&, const TKeyEvent& e) { input.Key(e); }
//
// User-interface thread only.

#include <cstdint>

#include "foundation/ref_ptr.h"
#include "platform/input_events.h"
#include "viewer/action_dispatcher.h"
#include "viewer/action_host.h"
#include "viewer/input_mapping.h"

namespace kv {

class TInputHandler {
public:
    // Mouse buttons right after the window appears are the click that started the player.
    static constexpr uint64_t kIgnoreButtonsMs = 1000;
    // One wheel notch seeks this far.
    static constexpr int32_t kWheelStepMs = 700;

    TInputHandler(TActionHost& host, TActionDispatcher& dispatcher) : host_(host), dispatcher_(dispatcher) {}

    void SetMapping(TRef<TInputMappingClass> mapping) { mapping_ = std::move(mapping); }
    TInputMappingClass* Mapping() const { return mapping_.get(); }

    void Key(const TKeyEvent& event);
    void Mouse(const TMouseEvent& event);
    void Wheel(const TWheelEvent& event);

private:
    TActionHost& host_;
    TActionDispatcher& dispatcher_;
    TRef<TInputMappingClass> mapping_;
};

}  // namespace kv
