/*
 * game-radar drives the live host's game radar from a WAV replay. The radar's loopback is a
 * ReplayProcessLoopback over the file, and its foreground query is a ReplayForegroundQuery for the
 * named game's executable. An overlay surface is added only when --overlay is given. The command
 * polls the "gameRadar" method every 115 ms for the replay's length plus 300 ms, or for --seconds,
 * and prints each reply as a JSON line. It then turns the radar off. Window events are processed
 * between polls so the overlay can paint.
 */
#include "cli/radar_command.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "channel/json.h"
#include "cli/arguments.h"
#include "cli/live_host.h"
#include "host/base/errors.h"
#include "host/base/wav_source.h"
#include "host/platform/main_thread.h"
#include "host/platform/overlay_surface.h"
#include "host/platform/replay/replay_foreground.h"
#include "host/platform/replay/replay_process_loopback.h"
#include "host/radar/game_detection.h"

namespace cli {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(115);  // the app's poll while a game plays
constexpr auto kTail = std::chrono::milliseconds(300);          // polls after the replay ends

// The replay's length, from its header (any channel count the replay takes).
std::chrono::milliseconds replayLength(const std::string& path) {
    const sound::WavSource source = sound::openWavWith(path, [](const sound::WaveFormatHeader& h) {
        const sound::SourceFormat format = sound::describeWaveFormat(h);
        sound::checkFrameSize(h, format);
        // A zero sample rate is rejected here because the length below divides by it.
        if (format.sampleRate == 0) throw sound::SoundError("Invalid audio frame size");
        return format;
    });
    // The length is truncated to whole milliseconds. For example, 96000 frames at 48000 Hz give
    // 2000 ms.
    return std::chrono::milliseconds(source.framesRemaining * 1000 / source.format.sampleRate);
}

}  // namespace

int runGameRadar(const std::vector<std::string>& words) {
    const CommandLine line(words, {"replay", "game", "seconds"}, {"overlay"});
    const std::string usage =
        "Usage: quorvane-cli game-radar --replay FILE.wav --game NAME [--overlay] [--seconds S]";
    line.expectPositional(0, usage);
    if (!line.value("replay") || !line.value("game")) throw std::runtime_error(usage);
    const std::string replay = *line.value("replay");
    const std::string executable(sound::gameExecutableFor(*line.value("game")));
    // An empty executable name from gameExecutableFor means the game name is not known.
    if (executable.empty()) {
        throw std::runtime_error("Not a supported game: " + *line.value("game"));
    }
    // With --seconds 0 one poll is made, since the loop also runs when next - begin equals the
    // duration. A 2000 ms replay plus the 300 ms tail gives polls at 0, 115, … 2300 ms, 21 in all.
    const auto duration =
        line.value("seconds")
            ? std::chrono::milliseconds(1000 * parseWholeNumber(*line.value("seconds"), 0, 86400,
                                                                "--seconds takes a whole number"))
            : replayLength(replay) + kTail;

    sound::GameRadarPlatform radar;
    radar.loopback = std::make_shared<sound::platform::ReplayProcessLoopback>(replay);
    radar.foreground = std::make_unique<sound::platform::ReplayForegroundQuery>(executable);
    if (line.flag("overlay")) radar.overlay = sound::platform::createOverlaySurface();

    LiveHost host(std::move(radar));

    sound::ValueMap arguments;
    // The same argument map is sent on every poll.
    arguments[sound::Value("enabled")] = true;
    arguments[sound::Value("overlay")] = line.flag("overlay");
    arguments[sound::Value("detail")] = true;
    arguments[sound::Value("spectrum")] = true;
    arguments[sound::Value("corner")] = std::int32_t{0};
    arguments[sound::Value("opacity")] = 0.82;

    const auto begin = std::chrono::steady_clock::now();
    // The first poll is made at once. next then moves in fixed steps, so the time spent in the
    // calls does not stretch the period.
    for (auto next = begin; next - begin <= duration; next += kPollInterval) {
        // The overlay window paints and answers the window system between polls.
        sound::platform::processWindowEventsUntil(next);
        std::string out;
        sound::appendJson(out, host.channel.invoke("gameRadar", arguments));
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    // Sent before the host is destroyed, with only "enabled" set to false.
    sound::ValueMap off;
    off[sound::Value("enabled")] = false;
    host.channel.invoke("gameRadar", off);
    return 0;
}

}  // namespace cli
