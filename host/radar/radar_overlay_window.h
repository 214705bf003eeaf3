#pragma once

#include <cstdint>
#include <memory>

#include "host/platform/foreground.h"
#include "host/platform/overlay_surface.h"
#include "host/radar/game_detection.h"
#include "host/radar/radar_capture.h"
#include "host/radar/radar_overlay.h"

namespace sound {

// The radar overlay over a corner of the game's window: asks the window system where the game's
// client area lies, decides placement, opacity, shape and picture with the portable model, and has
// the platform's surface carry it out. Driven only by the radar method; control thread only.
class RadarOverlay {
  public:
    RadarOverlay(platform::ForegroundQuery& query,
                 std::unique_ptr<platform::OverlaySurface> surface);

    // Places and shows the panel for the game with this snapshot (corner 0..3, any opacity), and
    // repaints it when the picture changed; hides it when the game's window cannot be measured, is
    // too small, or the window cannot be made.
    void update(const GameMatch& match, const RadarSnapshot& snapshot, std::int32_t corner,
                double opacity);
    // Hides the panel when it exists and is visible; nothing else changes.
    void hide();
    // Destroys the window (the controller's teardown).
    void destroy();

    const platform::OverlaySurface& surface() const noexcept { return *surface_; }

  private:
    platform::ForegroundQuery& query_;  // not owned; outlives the overlay
    std::unique_ptr<platform::OverlaySurface> surface_;
    RadarOverlayModel model_;
};

}  // namespace sound
