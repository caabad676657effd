#include "viewer/input_mapping.h"

#include <cstdlib>

#include "config/ini.h"
#include "platform/virtual_keys.h"

namespace kv {

namespace {

TKvlActionInfo Action(TKvlActionKind kind, int32_t number = 0) {
    TKvlActionInfo a;
    a.Kind = kind;
    a.Number = number;
    return a;
}

}  // namespace

bool TMouseMoveDetector::Moved(int32_t x, int32_t y) {
    if (x == kOutside && y == kOutside) return false;
    if (count_ == 0) {
        x_ = x;
        y_ = y;
        count_ = 1;
        return false;
    }
    // 64 bits: positions far outside the window must not overflow the distance.
    const int64_t distance = std::llabs(int64_t(x) - x_) + std::llabs(int64_t(y) - y_);
    if (distance <= kThreshold) return false;
    x_ = x;
    y_ = y;
    ++count_;
    return true;
}

TKvlActionInfo MouseOptionAction(std::string_view text) {
    if (text == "Exit") return Action(kActionExit);
    if (text == "Next slide") return Action(kActionNextSlide);
    if (text == "Prev. slide") return Action(kActionPrevSlide);
    if (text == "Help") return Action(kActionHelp);
    if (text == "Pause") return Action(kActionPause);
    if (text == "Go to first") return Action(kActionGotoSlide, 0);
    return {};
}

void TInputMappingClass::AddKey(uint16_t key, TShiftState mask, TShiftState value, TKeyEventKind kind,
                                TKvlActionInfo action) {
    if (key >= kKeyCount) return;
    auto binding = MakeRef<TKeyMap>(mask, value, kind, std::move(action));
    binding->Next = std::move(keys_[key]);
    keys_[key] = std::move(binding);
}

const TKeyMap* TInputMappingClass::MapKey(TShiftState shift, uint16_t key, TKeyEventKind kind) const {
    if (ScreenSaver) return exit_all_.get();
    if (key >= kKeyCount) return nullptr;
    for (const TKeyMap* b = keys_[key].get(); b; b = b->Next.get())
        if (b->Matches(shift, kind)) return b;
    return nullptr;
}

TKvlActionInfo TInputMappingClass::MapMouse(const TMouseEvent& event) {
    if (ScreenSaver && event.shift != 0) return Action(kActionExit);
    if (MoveDetector && MoveDetector->Moved(event.x, event.y)) return Action(kActionExit);
    if (event.kind == TMouseEventKind::Released) {
        if (event.button == TMouseButton::Left) return LeftClick;
        if (event.button == TMouseButton::Right) return RightClick;
    } else if (event.kind == TMouseEventKind::DoubleClick && event.button == TMouseButton::Left) {
        return DoubleClick;
    }
    return {};
}

void TInputMappingClass::Dispose() {
    // Chains are released front to back, so a long chain does not recurse deeply.
    for (TRef<TKeyMap>& head : keys_) {
        while (head) head = TRef<TKeyMap>(head->Next);
    }
    exit_all_.reset();
    MoveDetector.reset();
    TRefObject::Dispose();
}

TRef<TInputMappingClass> BuildInputMapping(const TIniFile& project) {
    auto map = MakeRef<TInputMappingClass>();
    const TIniSection* main = project.Section("Main");
    const TIniSection* times = project.Section("Times");
    auto text = [&](std::string_view key) { return main ? main->ReadText(key) : std::string(); };
    auto flag = [&](std::string_view key, bool def) { return main ? main->ReadFlag(key, def) : def; };

    map->LeftClick = MouseOptionAction(text("opt_leftmouse"));
    map->RightClick = MouseOptionAction(text("opt_rightmouse"));
    map->DoubleClick = MouseOptionAction(text("opt_dblclick"));
    map->ScreenSaver = flag("opt_ssaver", false);
    if (map->ScreenSaver)
        map->exit_all_ = MakeRef<TKeyMap>(0, 0, TKeyEventKind::Pressed, Action(kActionExit));
    if (map->ScreenSaver || flag("opt_exitonmove", false)) map->MoveDetector = MakeRef<TMouseMoveDetector>();
    map->SynchPermitControl = flag("opt_synchpermitcontrol", true);
    map->WheelEnabled = !flag("opt_lockwheel", false);

    constexpr TShiftState kMods = shift::Shift | shift::Alt | shift::Ctrl;
    auto bind = [&](uint16_t key, TKvlActionInfo action, TShiftState value = 0) {
        map->AddKey(key, kMods, value, TKeyEventKind::Pressed, std::move(action));
    };
    bind(vk::Escape, Action(kActionExit));
    if (map->SynchPermitControl) {
        for (uint16_t key : {vk::Space, vk::Pause, vk::MediaPlayPause}) bind(key, Action(kActionPause));
        bind(vk::Letter('P'), Action(kActionPause), shift::Ctrl);
        bind(vk::MediaStop, Action(kActionStop));
        for (uint16_t key : {vk::Left, vk::PageUp, vk::BrowserBack, vk::MediaPrevTrack, vk::Up})
            bind(key, Action(kActionPrevSlide));
        for (uint16_t key : {vk::Right, vk::PageDown, vk::BrowserForward, vk::MediaNextTrack, vk::Down})
            bind(key, Action(kActionNextSlide));
        bind(vk::Home, Action(kActionGotoSlide, 0));
        bind(vk::End, Action(kActionGotoSlide, times ? times->ReadInteger("opt_slidescount", 0) : 0));
    }
    if (!flag("opt_lockf1", false)) bind(vk::F1, Action(kActionHelp));
    return map;
}

}  // namespace kv
