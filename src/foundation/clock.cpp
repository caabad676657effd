/*
 * Reads the monotonic clock in micro- and milliseconds, formats local wall time, and records the
 * process start once. The start record is a function-local static, built on the first call that
 * needs it.
 */
#include "foundation/clock.h"

#include <sys/time.h>
#include <time.h>

#include <cstdio>

namespace kv {

uint64_t TickCount() { return TickCountMicro() / 1000; }

uint64_t TickCountMicro() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Example: 2 s and 500000 ns give 2000500 microseconds.
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

std::string FormatLocalDateTimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm local{};
    localtime_r(&secs, &local);
    char buf[64];
    // tm counts months from 0 and years from 1900; milliseconds come from the nanoseconds.
    snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d.%03d", local.tm_mday, local.tm_mon + 1,
             local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, int(ts.tv_nsec / 1000000));
    return buf;
}

namespace {
struct StartTime {
    uint64_t tick = TickCount();
    std::string date_time = FormatLocalDateTimeNow();
};
StartTime& Start() {
    // Initialised once, with the C++ guarantee that concurrent first calls wait for that one
    // initialisation.
    static StartTime start;
    return start;
}
}  // namespace

uint64_t StartTick() { return Start().tick; }
const std::string& StartDateTime() { return Start().date_time; }
// Forces the start record so that later calls report this moment.
void RecordStartTime() { (void)Start(); }

}  // namespace kv
