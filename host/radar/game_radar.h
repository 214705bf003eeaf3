#pragma once

#include <memory>

#include "host/channel/value.h"
#include "host/platform/foreground.h"
#include "host/platform/overlay_surface.h"
#include "host/platform/process_loopback.h"
#include "host/radar/game_detection.h"
#include "host/radar/radar_capture.h"
#include "host/radar/radar_overlay_window.h"

namespace sound {

// The platform services the radar uses; a missing one switches its part off (no foreground query:
// no game is ever current; no loopback: nothing is captured; no surface: no overlay).
struct GameRadarPlatform {
    std::shared_ptr<platform::ProcessLoopback> loopback;
    std::unique_ptr<platform::ForegroundQuery> foreground;
    std::unique_ptr<platform::OverlaySurface> overlay;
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
    // overlay and returns the reply map (empty when the radar is off or no game is current).
    // `hostWindow` is the program's own main window, which keeps the game selected when in front.
    ValueMap handle(platform::WindowHandle hostWindow, const ValueMap& arguments);

    // The controller's teardown, in its order: the overlay window first, then the capture.
    void destroyOverlay();
    void stopCapture();

    const ForegroundTracking& tracking() const noexcept { return tracking_; }

  private:
    GameRadarPlatform platform_;
    ForegroundTracking tracking_;
    std::unique_ptr<RadarCapture> capture_;  // present when the platform has process loopback
    std::unique_ptr<RadarOverlay> overlay_;  // present when it has a foreground query and surface
};

}  // namespace sound
