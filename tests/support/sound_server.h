#pragma once

// Helpers for tests against the private PulseAudio server of scripts/start-sound-server: running
// pactl and friends, unique names so tests running at once do not collide, and modules that are
// unloaded when the test ends.

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

namespace sound::fixtures {

// Runs a shell command; its standard output, or nothing when it failed.
inline std::optional<std::string> runCommand(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
        output += chunk;
    if (pclose(pipe) != 0) return std::nullopt;
    return output;
}

// "<prefix>_<pid>_<n>_<what>": unique in this process and across processes.
inline std::string uniqueName(const std::string& prefix, const char* what) {
    static int counter = 0;
    return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" + what;
}

// A server module loaded for one test and unloaded at its end (or earlier, by unload()).
class LoadedModule {
  public:
    explicit LoadedModule(const std::string& arguments) {
        if (const auto output = runCommand("pactl load-module " + arguments)) {
            index_ = std::stoi(*output);
        }
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule() { unload(); }

    bool loaded() const { return index_ >= 0; }
    void unload() {
        if (index_ >= 0) runCommand("pactl unload-module " + std::to_string(index_));
        index_ = -1;
    }

  private:
    int index_ = -1;
};

}  // namespace sound::fixtures
