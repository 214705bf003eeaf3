#pragma once

#include <string>
#include <vector>

namespace cli {

// game-radar --replay FILE.wav --game NAME [--overlay] [--seconds S]: runs the "gameRadar" method
// through a SoundController against a replayed capture, with NAME's game counted as in front,
// polling every 115 ms and printing each reply as one JSON line.
int runGameRadar(const std::vector<std::string>& words);

}  // namespace cli
