#pragma once

// Which supported game is in front: the table of game executables, detection of the foreground
// window's game, and the tracking that keeps a game selected while the host's own window is in
// front and drops it when its process closes or restarts.
//
// Threads: control thread only (the radar method is the one caller).

#include <cstdint>
#include <string>
#include <string_view>

#include "host/platform/foreground.h"

namespace sound {

// A supported game, as the radar reply names it and the analyser tunes for it.
struct SupportedGame {
    std::string_view displayName;
    std::int32_t gameId = 0;  // 1..4; 0 means no supported game
};

// A game found behind a window.
struct GameMatch {
    std::string displayName;
    std::int32_t gameId = 0;
    std::uint32_t processId = 0;
    platform::WindowHandle window = platform::kNoWindow;  // the window in front when it was found
    bool found = false;

    friend bool operator==(const GameMatch&, const GameMatch&) = default;
};

// The foreground tracking kept between radar calls: the window last seen in front and the game
// currently selected.
struct ForegroundTracking {
    platform::WindowHandle lastForeground = platform::kNoWindow;
    GameMatch match;
};

// The part of an executable path after its last backslash or slash (the whole path without one).
std::string_view executableFileName(std::string_view imagePath) noexcept;

// The supported game whose executable is `fileName` (compared ignoring ASCII case, the whole name),
// or game id 0 with an empty display name.
SupportedGame findSupportedGame(std::string_view fileName) noexcept;

// The first executable name of the supported game named `name` (its display name or one of its
// executable names, ignoring ASCII case); empty when no supported game has that name.
std::string_view gameExecutableFor(std::string_view name) noexcept;

// The supported game behind `window`: not found when the window is none, its process id or its
// executable path cannot be read, or the executable is not in the table.
GameMatch detectGameForWindow(platform::ForegroundQuery& query, platform::WindowHandle window);

// The supported game behind the foreground window.
GameMatch detectForegroundGame(platform::ForegroundQuery& query);

// Follows the foreground window and returns the current game. Detection runs only when the
// window in front changes, and not for the host's own window, which leaves the previous game
// selected. Disabled, the window in front counts as none and the game is dropped. A game whose
// window no longer belongs to its process (closed, restarted) is dropped even while another
// window is in front. `tracking.lastForeground` is the window in front afterwards.
GameMatch trackForegroundGame(ForegroundTracking& tracking, platform::ForegroundQuery& query,
                              bool enabled, platform::WindowHandle hostWindow);

}  // namespace sound
