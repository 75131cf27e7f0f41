/*
 * Takes a tick count from the steady clock and the local calendar time from the system clock; only
 * the second follows changes to the system's time.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>

namespace kestrin::platform {

uint32_t TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits. An unsigned difference stays right across one wrap: 5 -
    // 4294967290 gives 11 ms.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

LocalDateTime LocalTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    // Taken from the same now as the seconds, so both parts belong to one moment.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // std::tm counts years from 1900 and months from 0.
    return LocalDateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,       parts.tm_hour,
                         parts.tm_min,         parts.tm_sec,     static_cast<int>(ms)};
}

} // namespace kestrin::platform
