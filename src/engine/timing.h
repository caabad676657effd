#pragma once
// TTiming: the show time shared by the engine (which writes it once per pass) and the slide
// loader (which builds the slides around it).

#include <atomic>

#include "foundation/ref_object.h"

namespace kv {

class TTiming : public TRefObject {
public:
    // The time the engine last settled on, which the loader keeps slides ready for.
    double Current() const { return current_.load(std::memory_order_acquire); }
    void SetCurrent(double ms) { current_.store(ms, std::memory_order_release); }
    // The clock's raw time of this pass, before barriers and the end were applied.
    double New() const { return new_.load(std::memory_order_acquire); }
    void SetNew(double ms) { new_.store(ms, std::memory_order_release); }

private:
    std::atomic<double> current_{0};
    std::atomic<double> new_{0};
};

}  // namespace kv
