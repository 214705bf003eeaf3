#pragma once

#include <cstdint>

namespace sound {

// One stereo frame of the demo signal, before the processing chain.
struct DemoFrame {
    float left;
    float right;
};

// The built-in four-second demo pattern: a 65 Hz kick every half second, a 220 Hz tone that
// turns to 330 Hz after two seconds, and a 3200 Hz tick every quarter second.
class DemoSignal {
  public:
    // Frame `frame` of the pattern at `rate` Hz; pure, so any frame can be produced on its own.
    static DemoFrame at(std::uint64_t frame, std::uint32_t rate) noexcept;
};

}  // namespace sound
