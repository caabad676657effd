// The key and mouse mapping a hostile project makes (section "Main": mouse options,
// screen-saver and exit-on-move modes, control and F1 locks, the slide count of "Times"
// behind End), then every key code and shift state, and a run of mouse events, mapped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/ini.h"
#include "viewer/input_mapping.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto project = kv::MakeRef<kv::TIniFile>();
    if (!project->LoadFromBytes(bytes)) return 0;
    kv::TRef<kv::TInputMappingClass> map = kv::BuildInputMapping(*project);
    Check(map.get() != nullptr);
    for (uint16_t key = 0; key < 300; ++key) {
        for (kv::TShiftState shift : {0, 2, 4, 8, 15}) {
            for (kv::TKeyEventKind kind : {kv::TKeyEventKind::Pressed, kv::TKeyEventKind::Released}) {
                const kv::TKeyMap* binding = map->MapKey(shift, key, kind);
                if (key >= kv::TInputMappingClass::kKeyCount && !map->ScreenSaver) Check(binding == nullptr);
                if (binding) Check(binding->Action.Kind <= kv::kActionConsumed);
            }
        }
    }
    // Mouse events whose positions and buttons come from the input.
    for (size_t i = 0; i + 3 <= size && i < 96; i += 3) {
        kv::TMouseEvent event;
        event.kind = kv::TMouseEventKind(data[i] % 4);
        const kv::TMouseButton buttons[] = {kv::TMouseButton::None, kv::TMouseButton::Left, kv::TMouseButton::Right,
                                            kv::TMouseButton::Middle};
        event.button = buttons[data[i + 1] % 4];
        event.shift = kv::TShiftState(data[i + 1] >> 2);
        event.x = int32_t(int8_t(data[i + 2])) * 1000;
        event.y = int32_t(data[i + 2]) - 100;
        (void)map->MapMouse(event);
    }
    return 0;
}
