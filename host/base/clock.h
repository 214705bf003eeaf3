#pragma once

#include <chrono>
#include <cstdint>

namespace sound {

// The monotonic clock in nanoseconds since an arbitrary start (the steady clock's): the radar's
// snapshot times and their freshness are measured on it. Any thread; never allocates.
inline std::int64_t monotonicNanoseconds() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace sound
