#pragma once

#include <string>
#include <vector>

namespace cli {

// Commands that drive the live host through a SoundController, the method channel and its codec:
// the same path the desktop program's calls take. Each prints its JSON and returns the exit
// status; errors are raised with the message main prints.

// devices
int runDevices(const std::vector<std::string>& words);
// default --id ID [--capture]
int runDefault(const std::vector<std::string>& words);
// run [--input ID] [--output ID] [--file PATH] [--demo] [--microphone] [--settings FILE]
//     [--seconds S] [--every MS]
int runRoute(const std::vector<std::string>& words);

}  // namespace cli
