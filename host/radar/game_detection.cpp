#include "host/radar/game_detection.h"

#include <array>
#include <cstddef>
#include <string>

namespace sound {

namespace {

// One executable name of a supported game.
struct GameExecutable {
    std::string_view name;
    SupportedGame game;
};

constexpr std::string_view kWarzone = "Warzone / Call of Duty";
constexpr std::string_view kCounterStrike = "Counter-Strike 2";
constexpr std::string_view kDota = "Dota 2";
constexpr std::string_view kDeadlock = "Deadlock";

// Tested in this order. Outside Windows the native builds of two games run without an ".exe"
// (games run through a Windows compatibility layer are reported under their Windows name).
constexpr std::array kGameExecutables = {
    GameExecutable{"cod.exe", {kWarzone, 1}},
    GameExecutable{"cod22.exe", {kWarzone, 1}},
    GameExecutable{"cod23.exe", {kWarzone, 1}},
    GameExecutable{"cs2.exe", {kCounterStrike, 2}},
#if !defined(_WIN32)
    GameExecutable{"cs2", {kCounterStrike, 2}},
#endif
    GameExecutable{"dota2.exe", {kDota, 3}},
#if !defined(_WIN32)
    GameExecutable{"dota2", {kDota, 3}},
#endif
    GameExecutable{"deadlock.exe", {kDeadlock, 4}},
    GameExecutable{"project8.exe", {kDeadlock, 4}},
};

constexpr char lowerAscii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Equal ignoring ASCII case; `lowerName` is already lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerName) noexcept {
    if (text.size() != lowerName.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lowerAscii(text[i]) != lowerName[i]) return false;
    }
    return true;
}

}  // namespace

std::string_view executableFileName(std::string_view imagePath) noexcept {
    const std::size_t separator = imagePath.find_last_of("\\/");
    return separator == std::string_view::npos ? imagePath : imagePath.substr(separator + 1);
}

std::string_view gameExecutableFor(std::string_view name) noexcept {
    for (const GameExecutable& executable : kGameExecutables) {
        std::string lowerDisplay(executable.game.displayName);
        for (char& c : lowerDisplay)
            c = lowerAscii(c);
        if (equalsIgnoringCase(name, executable.name) || equalsIgnoringCase(name, lowerDisplay)) {
            return executable.name;
        }
    }
    return {};
}

SupportedGame findSupportedGame(std::string_view fileName) noexcept {
    for (const GameExecutable& executable : kGameExecutables) {
        if (equalsIgnoringCase(fileName, executable.name)) return executable.game;
    }
    return {};
}

GameMatch detectGameForWindow(platform::ForegroundQuery& query, platform::WindowHandle window) {
    if (window == platform::kNoWindow) return {};
    std::uint32_t processId = 0;
    if (failed(query.windowProcessId(window, processId))) return {};
    std::string imagePath;
    if (failed(query.processImagePath(processId, imagePath))) return {};
    const SupportedGame game = findSupportedGame(executableFileName(imagePath));
    if (game.gameId == 0) return {};
    return GameMatch{std::string(game.displayName), game.gameId, processId, window, true};
}

GameMatch detectForegroundGame(platform::ForegroundQuery& query) {
    return detectGameForWindow(query, query.foregroundWindow());
}

GameMatch trackForegroundGame(ForegroundTracking& tracking, platform::ForegroundQuery& query,
                              bool enabled, platform::WindowHandle hostWindow) {
    const platform::WindowHandle front = enabled ? query.foregroundWindow() : platform::kNoWindow;
    if (front != tracking.lastForeground) {
        tracking.lastForeground = front;
        // Detection looks at the window just taken, not at a second reading of the front window,
        // so that a change in between cannot pair this window with another one's game. No window
        // in front is never taken for the host's own window, even before that one exists.
        if (front == platform::kNoWindow || front != hostWindow) {
            tracking.match = detectGameForWindow(query, front);
        }
    }
    if (!enabled) {
        tracking.match.found = false;
    } else if (tracking.match.found) {
        std::uint32_t processId = 0;
        if (failed(query.windowProcessId(tracking.match.window, processId)) ||
            processId != tracking.match.processId) {
            tracking.match.found = false;
        }
    }
    return tracking.match;
}

}  // namespace sound
