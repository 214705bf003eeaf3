#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/platform/foreground.h"
#include "host/platform/overlay_surface.h"
#include "host/platform/process_loopback.h"
#include "host/radar/game_detection.h"
#include "host/radar/radar_capture.h"
#include "host/radar/radar_overlay_window.h"
#include "host/radar/radar_result.h"

namespace sound {

// The platform services the radar uses; a missing one switches its part off (no foreground query:
// no game is ever current; no loopback, or no stop event from it: nothing is captured; no
// surface: no overlay).
struct GameRadarPlatform {
    std::shared_ptr<platform::ProcessLoopback> loopback;
    std::unique_ptr<platform::ForegroundQuery> foreground;
    std::unique_ptr<platform::OverlaySurface> overlay;
};

// One "gameRadar" request.
struct RadarRequest {
    bool enabled = false;                     // false switches the radar off
    bool overlay = false;                     // show the overlay over the game while it is in front
    bool detail = true;                       // report the direction fields
    bool spectrum = true;                     // with detail: report the game's spectrum
    double opacity = kOverlayDefaultOpacity;  // a non-finite value reads as the default
    std::int32_t corner = 0;                  // the overlay's corner, clamped to 0..3
};

// One "gameRadar" reply. Without a current game it is empty (`game` unset).
struct RadarReply {
    std::optional<std::string> game;  // the current game's display name
    bool ready = false;               // the snapshot is fresh
    bool detail = false;              // the fields below are part of the reply
    bool failed = false;
    std::string error;  // why the capture failed (see RadarReading); empty when none
    std::int32_t outputChannels = 0;
    RadarResult result;
    std::optional<SpectrumResult> spectrum;  // asked for, and the snapshot holds one
};

// The host's game radar: the foreground tracking record, the capture and the overlay, driven by
// the "gameRadar" method. Control thread only (the capture thread lives inside RadarCapture).
class GameRadar {
  public:
    explicit GameRadar(GameRadarPlatform platform);
    // Destroys the overlay window, then stops the capture and joins its thread.
    ~GameRadar();
    GameRadar(const GameRadar&) = delete;
    GameRadar& operator=(const GameRadar&) = delete;

    // "gameRadar": follows the foreground game, starts or stops its capture, updates or hides the
    // overlay and returns the reply (empty when the radar is off or no game is current).
    // `hostWindow` is the program's own main window, which keeps the game selected when in front.
    RadarReply handle(platform::WindowHandle hostWindow, const RadarRequest& request);

    // The controller's teardown, in its order: the overlay window first, then the capture.
    void destroyOverlay();
    void stopCapture();

    const ForegroundTracking& tracking() const noexcept { return tracking_; }

  private:
    GameRadarPlatform platform_;
    ForegroundTracking tracking_;
    // Present when the platform has process loopback and could make the capture's stop event.
    std::unique_ptr<RadarCapture> capture_;
    std::unique_ptr<RadarOverlay> overlay_;  // present when it has a foreground query and surface
};

}  // namespace sound
