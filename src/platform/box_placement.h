#pragma once
// The place and the keyboard focus of a message box. Without a window manager (a kiosk, a
// virtual display) nobody gives a new box the keyboard, and Enter and Esc would go
// elsewhere; and SDL's own placement misses the player's window there. While the box is
// being shown, a helper finds its window on the X server, centres it over the owner's
// window (unless it already stands over it, centred across) and gives it the keyboard.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kv {

class TBoxPlacement {
public:
    // Notes the windows that stand already; the box is the new one with this title (any
    // new one for an empty title). owner: the X window to centre the box over (0: none).
    // Does nothing without an X display.
    TBoxPlacement(std::string title, uint64_t owner);
    // Stops looking (the box is gone).
    ~TBoxPlacement();
    TBoxPlacement(const TBoxPlacement&) = delete;
    TBoxPlacement& operator=(const TBoxPlacement&) = delete;

private:
    void Run();
    void CentreOverOwner(void* display, unsigned long box);

    std::string title_;
    uint64_t owner_ = 0;
    void* display_ = nullptr;  // the helper's own connection (Display*)
    std::vector<unsigned long> before_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kv
