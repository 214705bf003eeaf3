// Long runs of the live route, driven as the desktop program drives it: a SoundController on the
// platform's audio system behind a messenger, reached only through the method channel and codec.
//
// Soak (--seconds S): routes INPUT to OUTPUT for S seconds, pushing "settings" every 20 ms (one
// band dragged back and forth, as a slider would be) and polling "status" with detail every
// 105 ms. A run that has ended is counted by its error text and started again once "devices"
// lists the output again. Prints one JSON line: runs, endings by error text, calls, the slowest
// call of each method, and the process's resident memory at start and at the end, in KiB: the most
// seen at any status poll in the minute after the warm-up (--warm-up S, default 30) and in the last
// minute. A run's buffers and its share of the sound server's memory come and go with every run, so
// a single reading would depend on where in a run it falls; a minute holds several runs.
//
// Cycles (--cycles N): N times settings, start, rounds of 10 ms with a settings push and a status
// poll until four rounds have passed since a poll first saw the route play (a peak above zero;
// at most a second), stop. A cycle is clean when every reply succeeds and the stopped engine
// reports no error. Prints one JSON line with the cycles, the clean ones, those that played, the
// error texts and the wall time; fails unless every cycle is clean. Meant for the tsan tree.
//
// Usage: route_soak --input ID --output ID (--seconds S [--warm-up S] | --cycles N)
// (bench/route-soak.sh runs both against the test sound server)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "channel/json.h"
#include "channel/messenger.h"
#include "host/controller/sound_controller.h"
#include "host/platform/audio_system.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sound::Value;
using sound::ValueMap;

constexpr auto kSettingsEvery = 20ms;   // a dragged slider's pushes
constexpr auto kStatusEvery = 105ms;    // the studio's status poll
constexpr auto kDevicesEvery = 100ms;   // looking for the output while it is gone
constexpr int kPlayingRounds = 4;       // rounds of a cycle once its route plays
constexpr int kMostRounds = 100;        // rounds of a cycle whose route never plays
constexpr auto kCycleRoundTime = 10ms;  // pause before each round of a cycle
constexpr auto kMemoryWindow = 60s;     // resident memory: the most seen in such a window

// The command line: --name value pairs.
struct Options {
    std::string input;
    std::string output;
    std::optional<long> seconds;
    long warmUp = 30;
    std::optional<long> cycles;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--input") {
            options.input = value;
        } else if (name == "--output") {
            options.output = value;
        } else if (name == "--seconds") {
            options.seconds = std::stol(value);
        } else if (name == "--warm-up") {
            options.warmUp = std::stol(value);
        } else if (name == "--cycles") {
            options.cycles = std::stol(value);
        } else {
            throw std::invalid_argument("unknown option " + name);
        }
    }
    if (argc % 2 == 0 || options.input.empty() || options.output.empty() ||
        options.seconds.has_value() == options.cycles.has_value()) {
        throw std::invalid_argument(
            "Usage: route_soak --input ID --output ID (--seconds S [--warm-up S] | --cycles N)");
    }
    return options;
}

// VmRSS of this process in KiB.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    throw std::runtime_error("no VmRSS in /proc/self/status");
}

const Value& field(const ValueMap& map, const char* key) {
    static const Value missing;
    const auto found = map.find(Value(key));
    return found == map.end() ? missing : found->second;
}

// The settings a user sends while dragging the equaliser's bands one after another: each band
// sweeps -12 .. +12 dB and back in 0.5 dB steps, one step per push.
class SliderDrag {
  public:
    ValueMap next() {
        constexpr int kSteps = 48;  // -12 .. +12 dB in 0.5 dB steps
        const int position = step_ % (2 * kSteps);
        const int level = position < kSteps ? position : 2 * kSteps - position;
        const std::size_t band = (step_ / (2 * kSteps)) % gains_.size();
        gains_[band] = -12.0 + 0.5 * level;
        ++step_;
        sound::ValueList gains(gains_.begin(), gains_.end());
        return ValueMap{{Value("gains"), Value(std::move(gains))},
                        {Value("preamp"), Value(-3.0)},
                        {Value("width"), Value(1.0)},
                        {Value("limiter"), Value(true)}};
    }

  private:
    std::array<double, sound::kBandCount> gains_{};
    int step_ = 0;
};

// The desktop program's host half, reached through the channel; counts the calls of each method
// and keeps the slowest, which the program's UI thread would have waited for.
class Host {
  public:
    Value call(std::string_view method, const Value& arguments = Value()) {
        const auto began = Clock::now();
        Value reply = channel_.invoke(method, arguments);
        Calls& calls = calls_[std::string(method)];
        calls.slowest = std::max(calls.slowest, Clock::now() - began);
        ++calls.count;
        return reply;
    }

    long calls(const std::string& method) const {
        const auto found = calls_.find(method);
        return found == calls_.end() ? 0 : found->second.count;
    }

    // Method name to its slowest call in milliseconds.
    ValueMap slowestMs() const {
        ValueMap slowest;
        for (const auto& [method, calls] : calls_) {
            slowest[Value(method)] =
                std::chrono::duration<double, std::milli>(calls.slowest).count();
        }
        return slowest;
    }

  private:
    struct Calls {
        long count = 0;
        Clock::duration slowest{};
    };

    sound::InProcessMessenger messenger_;
    sound::SoundController controller_{messenger_, sound::platform::createAudioSystem()};
    sound::MethodChannel channel_{messenger_, std::string(sound::kSoundChannelName)};
    std::map<std::string, Calls> calls_;
};

ValueMap routeArguments(const Options& options) {
    return ValueMap{{Value("input"), Value(options.input)},
                    {Value("output"), Value(options.output)}};
}

ValueMap statusArguments() {
    return ValueMap{{Value("detail"), Value(true)}};
}

bool listsDevice(const Value& devices, const std::string& id) {
    for (const Value& device : devices.as<sound::ValueList>()) {
        const Value& deviceId = field(device.as<ValueMap>(), "id");
        if (deviceId.is<std::string>() && deviceId.as<std::string>() == id) return true;
    }
    return false;
}

ValueMap countsValue(const std::map<std::string, long>& counts) {
    ValueMap value;
    for (const auto& [text, count] : counts)
        value[Value(text)] = static_cast<std::int64_t>(count);
    return value;
}

Value kibValue(std::optional<long> kib) {
    return kib ? Value(static_cast<std::int64_t>(*kib)) : Value();
}

void printLine(const Value& value) {
    std::string line;
    sound::appendJson(line, value);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int soak(const Options& options) {
    Host host;
    SliderDrag drag;
    const ValueMap route = routeArguments(options);
    const ValueMap detail = statusArguments();
    std::map<std::string, long> endings;  // error text -> runs it ended
    long runs = 0;
    std::optional<long> residentAtStart;  // the most in the window after the warm-up
    std::optional<long> residentAtEnd;    // the most in the last window

    const auto began = Clock::now();
    const auto warmedUp = began + std::chrono::seconds(options.warmUp);
    const auto deadline = began + std::chrono::seconds(*options.seconds);
    host.call("settings", drag.next());
    host.call("start", route);
    ++runs;
    bool waitingForOutput = false;
    auto nextSettings = began + kSettingsEvery;
    auto nextStatus = began + kStatusEvery;
    auto nextDevices = began;
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        if (now >= nextSettings) {
            host.call("settings", drag.next());
            nextSettings = std::max(nextSettings + kSettingsEvery, now);
        }
        if (now >= nextStatus) {
            const ValueMap status = host.call("status", detail).as<ValueMap>();
            const bool active = field(status, "active").as<bool>();
            if (!active && !waitingForOutput) {
                ++endings[field(status, "error").as<std::string>()];
                waitingForOutput = true;
                nextDevices = now;
            }
            const long resident = residentKiB();
            if (now >= warmedUp && now < warmedUp + kMemoryWindow) {
                residentAtStart = std::max(residentAtStart.value_or(0), resident);
            }
            if (now >= deadline - kMemoryWindow) {
                residentAtEnd = std::max(residentAtEnd.value_or(0), resident);
            }
            nextStatus = std::max(nextStatus + kStatusEvery, now);
        }
        if (waitingForOutput && now >= nextDevices) {
            if (listsDevice(host.call("devices"), options.output)) {
                host.call("start", route);
                ++runs;
                waitingForOutput = false;
            }
            nextDevices = now + kDevicesEvery;
        }
        auto wake = std::min(nextSettings, nextStatus);
        if (waitingForOutput) wake = std::min(wake, nextDevices);
        std::this_thread::sleep_until(std::min(wake, deadline));
    }
    host.call("stop");

    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    printLine(ValueMap{
        {Value("seconds"), Value(seconds)},
        {Value("runs"), Value(static_cast<std::int64_t>(runs))},
        {Value("endings"), Value(countsValue(endings))},
        {Value("settingsCalls"), Value(static_cast<std::int64_t>(host.calls("settings")))},
        {Value("statusCalls"), Value(static_cast<std::int64_t>(host.calls("status")))},
        {Value("slowestMs"), Value(host.slowestMs())},
        {Value("rssStartKiB"), kibValue(residentAtStart)},
        {Value("rssEndKiB"), kibValue(residentAtEnd)},
    });
    return residentAtStart && residentAtEnd ? 0 : 1;
}

int cycles(const Options& options) {
    Host host;
    SliderDrag drag;
    const ValueMap route = routeArguments(options);
    const ValueMap detail = statusArguments();
    std::map<std::string, long> errors;  // error text -> cycles it spoiled
    long clean = 0;
    long played = 0;  // cycles whose route had sound on its way out before the stop

    const auto began = Clock::now();
    for (long cycle = 0; cycle < *options.cycles; ++cycle) {
        try {
            host.call("settings", drag.next());
            host.call("start", route);
            int playingRounds = 0;
            for (int round = 0; round < kMostRounds && playingRounds < kPlayingRounds; ++round) {
                std::this_thread::sleep_for(kCycleRoundTime);
                host.call("settings", drag.next());
                const ValueMap status = host.call("status", detail).as<ValueMap>();
                if (playingRounds > 0 || field(status, "peak").as<double>() > 0.0) ++playingRounds;
            }
            played += playingRounds > 0 ? 1 : 0;
            host.call("stop");
            const ValueMap status = host.call("status", detail).as<ValueMap>();
            const std::string error = field(status, "error").as<std::string>();
            if (field(status, "active").as<bool>()) {
                ++errors["still active after stop"];
            } else if (!error.empty()) {
                ++errors[error];
            } else {
                ++clean;
            }
        } catch (const std::exception& error) {
            ++errors[error.what()];
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    printLine(ValueMap{
        {Value("cycles"), Value(static_cast<std::int64_t>(*options.cycles))},
        {Value("clean"), Value(static_cast<std::int64_t>(clean))},
        {Value("played"), Value(static_cast<std::int64_t>(played))},
        {Value("errors"), Value(countsValue(errors))},
        {Value("seconds"), Value(seconds)},
        {Value("slowestMs"), Value(host.slowestMs())},
    });
    return clean == *options.cycles ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parseOptions(argc, argv);
        return options.cycles ? cycles(options) : soak(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "route_soak: %s\n", error.what());
        return 2;
    }
}
