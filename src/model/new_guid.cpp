/*
 * Formats 128 random bits as upper-case hex groups of 8, 4, 4, 4 and 12 digits in braces. The bits
 * come from a per-thread 64-bit Mersenne Twister, seeded once per thread from std::random_device.
 */
#include "model/new_guid.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace kv {

std::string NewGuid() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    const uint64_t a = rng(), b = rng();
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", unsigned(a >> 32), unsigned((a >> 16) & 0xFFFF),
                  unsigned(a & 0xFFFF), unsigned(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

}  // namespace kv
