#pragma once

// Helpers for tests against the private PulseAudio server of scripts/start-sound-server (Linux):
// running pactl and friends, unique names so tests running at once do not collide, modules that
// are unloaded when the test ends, and a player process that plays a known tone into a sink.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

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

// Whether PULSE_SERVER names a server that answers.
inline bool soundServerAnswers() {
    return std::getenv("PULSE_SERVER") != nullptr &&
           runCommand("pactl info >/dev/null 2>&1").has_value();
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

// A pacat process playing a 1 kHz tone at 44100 Hz with one amplitude per channel into a sink;
// it ends by itself after 8 s, or at stop(). Its process id is what a process-loopback capture
// asks for.
class TonePlayer {
  public:
    static constexpr std::uint32_t kRate = 44100;  // Hz
    static constexpr double kToneHz = 1000.0;
    static constexpr double kSeconds = 8.0;  // longer than any capture of a test

    TonePlayer(const std::string& sink, const std::string& channelMap,
               const std::vector<float>& amplitudes) {
        std::string path = (std::filesystem::temp_directory_path() / "qv_tone_XXXXXX").string();
        const int fd = mkstemp(path.data());
        if (fd < 0) return;
        path_ = path;
        const auto channels = static_cast<std::uint32_t>(amplitudes.size());
        const auto frames = static_cast<std::size_t>(kSeconds * kRate);
        std::vector<float> samples(frames * channels);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            const double phase =
                2.0 * std::numbers::pi * kToneHz * static_cast<double>(frame) / kRate;
            for (std::uint32_t channel = 0; channel < channels; ++channel)
                samples[frame * channels + channel] =
                    amplitudes[channel] * static_cast<float>(std::sin(phase));
        }
        const auto bytes = static_cast<ssize_t>(samples.size() * sizeof(float));
        const bool written = write(fd, samples.data(), static_cast<std::size_t>(bytes)) == bytes;
        close(fd);
        if (!written) return;

        std::vector<std::string> args = {"pacat",
                                         "--playback",
                                         "--raw",
                                         "--device=" + sink,
                                         "--format=float32le",
                                         "--rate=" + std::to_string(kRate),
                                         "--channels=" + std::to_string(channels),
                                         "--channel-map=" + channelMap,
                                         path_};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawnp(&pid, "pacat", &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
    }
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;
    ~TonePlayer() {
        stop();
        if (!path_.empty()) std::remove(path_.c_str());
    }

    // 0 when the player could not be started.
    std::uint32_t processId() const { return pid_ > 0 ? static_cast<std::uint32_t>(pid_) : 0; }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    std::string path_;
    pid_t pid_ = -1;
};

}  // namespace sound::fixtures
