/*
 * The commands here build a LiveHost and reach it only through its method channel, sending the
 * "devices", "windowsDefault", "settings", "start", "status" and "stop" calls. runDevices and
 * runDefault print their one reply as a JSON line. runRoute applies an optional settings file,
 * starts the route and then polls "status" with detail on a fixed period, printing each reply. The
 * polling stops when the host reports it is no longer active, when a --seconds deadline passes, or
 * when SIGINT or SIGTERM sets the shared interrupted flag. It then sends "stop" and raises any
 * error text the last status carried.
 */
#include "cli/live_commands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "channel/json.h"
#include "cli/arguments.h"
#include "cli/live_host.h"
#include "cli/settings_file.h"

namespace cli {

namespace {

// Set by Ctrl-C so that `run` stops the engine and exits cleanly.
std::atomic<bool> interrupted{false};

// Only stores the flag. The polling loop in runRoute checks it between short sleeps, so the
// handler itself does nothing else.
extern "C" void onInterrupt(int) {
    interrupted = true;
}

// Flushes after every line, so a program reading through a pipe sees each reply as soon as it is
// printed, not when the buffer fills.
void printJson(const sound::Value& value) {
    std::string line;
    sound::appendJson(line, value);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// A missing key yields a reference to one static default Value, so callers can chain is<>() checks
// without a null test. The static lives until the program ends, so the reference never dangles.
const sound::Value& field(const sound::ValueMap& map, const char* key) {
    static const sound::Value missing;
    const auto found = map.find(sound::Value(key));
    return found == map.end() ? missing : found->second;
}

}  // namespace

int runDevices(const std::vector<std::string>& words) {
    const CommandLine line(words, {}, {});
    line.expectPositional(0, "Usage: quorvane-cli devices");
    LiveHost host;
    printJson(host.channel.invoke("devices"));
    return 0;
}

int runDefault(const std::vector<std::string>& words) {
    const CommandLine line(words, {"id"}, {"capture"});
    line.expectPositional(0, "Usage: quorvane-cli default --id ID [--capture]");
    LiveHost host;
    sound::ValueMap arguments;
    // Without --id an empty text is sent in the "id" field.
    arguments[sound::Value("id")] = line.value("id").value_or("");
    arguments[sound::Value("capture")] = line.flag("capture");
    printJson(host.channel.invoke("windowsDefault", arguments));
    return 0;
}

int runRoute(const std::vector<std::string>& words) {
    const CommandLine line(words, {"input", "output", "file", "settings", "seconds", "every"},
                           {"demo", "microphone"});
    line.expectPositional(
        0,
        "Usage: quorvane-cli run [--input ID] [--output ID] [--file PATH] [--demo] "
        "[--microphone] [--settings FILE] [--seconds S] [--every MS]");
    // Without --seconds the run goes on until it ends by itself (or Ctrl-C).
    const bool limited = line.value("seconds").has_value();
    // Accepts 0 up to a year of seconds. With --seconds 0 the deadline equals the start, so the
    // first status is printed and the loop ends at the deadline check.
    const std::uint64_t seconds = limited ? parseWholeNumber(*line.value("seconds"), 0, 86400 * 365,
                                                             "--seconds takes a whole number")
                                          : 0;
    // The poll period defaults to 105 ms and must be from 1 to 60000 ms.
    const std::uint64_t every =
        parseWholeNumber(line.value("every").value_or("105"), 1, 60000,
                         "--every takes a whole number of milliseconds from 1");
    std::optional<sound::ValueMap> settings;
    // The settings file is read before the LiveHost is built, so a bad file fails before any audio
    // device is touched.
    if (line.value("settings")) settings = readSettingsArguments(*line.value("settings"));

    LiveHost host;
    if (settings) host.channel.invoke("settings", *settings);

    sound::ValueMap start;
    start[sound::Value("input")] = line.value("input").value_or("");
    start[sound::Value("output")] = line.value("output").value_or("");
    start[sound::Value("file")] = line.value("file").value_or("");
    start[sound::Value("demo")] = line.flag("demo");
    start[sound::Value("microphone")] = line.flag("microphone");
    host.channel.invoke("start", start);

    // The handlers are installed only after "start" has returned, so an interrupt before that gets
    // the default behaviour.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    sound::ValueMap detail;
    detail[sound::Value("detail")] = true;
    const auto began = std::chrono::steady_clock::now();
    const auto deadline = began + std::chrono::seconds(seconds);
    std::string error;
    // next advances in fixed steps from the start rather than from when a reply arrives, so the
    // period does not drift. With --every 105 the polls fall at 0, 105, 210 ms even if each status
    // call takes 20 ms.
    for (auto next = began;;) {
        const sound::Value reply = host.channel.invoke("status", detail);
        printJson(reply);
        const sound::ValueMap& status = reply.as<sound::ValueMap>();
        // A reply whose "active" is missing or not a bool counts as inactive and also ends the
        // run.
        if (!field(status, "active").is<bool>() || !field(status, "active").as<bool>()) {
            if (field(status, "error").is<std::string>())
                error = field(status, "error").as<std::string>();
            break;
        }
        next += std::chrono::milliseconds(every);
        // With --seconds 1 and --every 105 the polls fall at 0, 105, … 945 ms, ten in all. next
        // then becomes 1050, which is past the deadline, so the loop sleeps until 1000 ms and
        // stops.
        if (limited && next > deadline) {
            std::this_thread::sleep_until(deadline);
            break;
        }
        // Slices of at most 50 ms keep Ctrl-C prompt without waking the process needlessly.
        while (!interrupted) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= next) break;
            // Never sleeps past next; otherwise it sleeps at most 50 ms before looking at the flag
            // again.
            std::this_thread::sleep_until(std::min(next, now + std::chrono::milliseconds(50)));
        }
        if (interrupted) break;
    }
    // Sent however the loop ended. The error is thrown only afterwards, so the host is stopped
    // before main prints the message.
    host.channel.invoke("stop");
    if (!error.empty()) throw std::runtime_error(error);
    return 0;
}

}  // namespace cli
