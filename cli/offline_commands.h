#pragma once

#include <string>
#include <vector>

namespace cli {

// Each command takes the words after its name, prints its JSON lines on standard output and
// returns the exit status; errors are raised as exceptions whose message main prints.

// process [--settings FILE] [--block N] IN.wav OUT.wav
int runProcess(const std::vector<std::string>& words);
// spectrum IN.wav
int runSpectrum(const std::vector<std::string>& words);
// radar [--game ID] [--mask HEX] [--no-proof] IN.wav
int runRadar(const std::vector<std::string>& words);
// demo [--seconds S] OUT.wav
int runDemo(const std::vector<std::string>& words);

}  // namespace cli
