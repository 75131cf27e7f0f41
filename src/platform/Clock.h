#pragma once
// Millisecond tick count and the local date and time.

#include <cstdint>

namespace kestrin::platform {

// Milliseconds since an arbitrary start; wraps around after 2^32 ms like a 32-bit tick counter.
uint32_t TickCount();

struct LocalDateTime {
    int Year = 0;
    int Month = 0; // 1..12
    int Day = 0;   // 1..31
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

LocalDateTime LocalTime();

} // namespace kestrin::platform
