// Undefined behaviour on purpose, for "scripts/fuzz.sh --self-test": a signed overflow on
// the first input with a byte in it. The fuzz run must fail on it; if it does not, findings
// of this kind would pass unseen in the real targets.
#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    volatile int value = INT_MAX;
    int sum = value + (data[0] | 1);  // overflows: undefined
    return sum == 0 ? 1 : 0;
}
