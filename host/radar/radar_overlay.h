#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/dsp/spectrum.h"
#include "host/platform/screen_rect.h"
#include "host/radar/radar_result.h"

namespace sound {

// The overlay panel's layout canvas in design units; the window is this size scaled by the game
// window's DPI, and painting scales every design coordinate by the client width / 252.
inline constexpr std::int32_t kOverlayDesignWidth = 252;
inline constexpr std::int32_t kOverlayDesignHeight = 170;
// Gap between the panel and the edges of the game's visible client area, design units.
inline constexpr std::int32_t kOverlayDesignMargin = 18;
// The DPI at which one design unit is one pixel; also assumed when a window reports none.
inline constexpr std::uint32_t kOverlayBaseDpi = 96;
// Opacity used when the requested one is not a finite number.
inline constexpr double kOverlayDefaultOpacity = 0.82;
// Lowest spectrum bar in design units (a band at -68 dB or below, or no valid spectrum).
inline constexpr std::int32_t kOverlayMinBarHeight = 2;
// Highest spectrum bar in design units (a band at 0 dB).
inline constexpr std::int32_t kOverlayMaxBarHeight = 36;
// Upper-layer level (linear RMS) from which the panel reports sound above the player.
inline constexpr float kOverlaySoundAboveLevel = 0.0025f;

// What the window system reports about the game's window for one overlay update. A query that
// failed is left empty, which hides the overlay.
struct OverlayPlacementInput {
    std::optional<ScreenRect> client;   // the game window's client area in screen pixels
    std::optional<ScreenRect> monitor;  // the monitor nearest the game window
    std::uint32_t dpi = 0;              // the game window's DPI, 0 when it reports none
    std::int32_t corner = 0;            // 0 top right, 1 top left, 2 bottom right, 3 bottom left
    // The screen the overlay window itself shows on, when the window system tells: the game's
    // report of its monitor may not be the screen under it (a replayed game, a desktop whose
    // monitors the game query cannot tell apart).
    std::optional<ScreenRect> screen;
};

// Where the overlay window goes, in screen pixels.
struct OverlayBounds {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t margin = 0;  // gap kept from the visible client area's edges

    friend bool operator==(const OverlayBounds&, const OverlayBounds&) = default;
};

// Clamps a requested corner to 0..3 (0 top right, 1 top left, 2 bottom right, 3 bottom left).
std::int32_t clampOverlayCorner(std::int32_t corner) noexcept;

// The layered alpha for an opacity: non-finite reads as 0.82, then clamped to 0.25..1 and
// scaled to 0..255 with rounding (0.1 → 64, 0.82 → 209, 1 → 255).
std::uint8_t overlayAlpha(double opacity) noexcept;

// A design length in pixels at a DPI (0 reads as 96), rounded to nearest like the window
// system's MulDiv: 252 at 144 DPI is 378.
std::int32_t scaleForDpi(std::int32_t designUnits, std::uint32_t dpi) noexcept;

// Places the panel in the chosen corner of the part of the game's client area that lies on its
// monitor and on the overlay's screen, so it never leaves the screen. Empty when a query failed,
// the area is off the monitor or the screen, or the area is too small to hold the panel with its
// margins on both sides: the overlay then hides.
std::optional<OverlayBounds> placeOverlay(const OverlayPlacementInput& input) noexcept;

// Everything the panel draws; two equal pictures paint the same pixels. Direction levels are not
// part of it because the panel does not draw them.
struct OverlayPicture {
    std::string gameName;
    std::array<std::int32_t, kBandCount> barHeights{};  // design units, 2..36
    bool surround = false;
    bool height = false;
    std::int32_t strongest = direction::kNone;  // a direction index, kOverhead included
    bool strongestAbove = false;
    std::int32_t step = direction::kNone;  // a direction index, kOverhead included
    bool stepAbove = false;
    bool soundAbove = false;  // upper level at least 0.0025, or the strongest sound or step above
    bool stepShown = false;   // a step's confidence is above 0

    friend bool operator==(const OverlayPicture&, const OverlayPicture&) = default;
};

// Spectrum bar heights in design units: round((max(left, right) + 72) × 0.5) clamped to 2..36
// per band when the spectrum is valid, otherwise all 2.
std::array<std::int32_t, kBandCount> overlayBarHeights(const SpectrumResult& spectrum,
                                                       bool spectrumValid) noexcept;

// The picture for one radar snapshot of the named game.
OverlayPicture makeOverlayPicture(std::string_view gameName, const RadarResult& result,
                                  const SpectrumResult& spectrum, bool spectrumValid);

// The overlay window as it stands before an update is applied.
struct OverlayWindowState {
    bool visible = false;
    ScreenRect rect;  // current window rectangle in screen pixels; a new window is 0,0 and 0 × 0
};

// The rounded window shape: (0, 0) to (right, bottom) with a corner ellipse of ellipse × ellipse.
struct OverlayRegion {
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t ellipse = 0;

    friend bool operator==(const OverlayRegion&, const OverlayRegion&) = default;
};

// The window operations one update asks for, in this order.
struct OverlayChanges {
    std::optional<std::uint8_t> alpha;   // apply this layered alpha (it differs from the last)
    std::optional<OverlayRegion> shape;  // the size changed: give the window this region
    bool place = false;                  // move, size and show it topmost without activating
    bool repaint = false;                // invalidate the whole window without erasing
};

// The overlay's remembered state and the decisions of an update, apart from the window itself.
// The platform window calls placeOverlay, makes sure its window exists, then apply; it hides the
// window whenever either step fails. Control thread only.
class RadarOverlayModel {
  public:
    // Records the new picture and alpha and says what the window must do: set the alpha when it
    // changed, reshape when the size changed, place when hidden, resized or moved, repaint when
    // the picture changed or the window was hidden or resized.
    OverlayChanges apply(const OverlayBounds& bounds, double opacity, OverlayPicture picture,
                         const OverlayWindowState& window);

    // The picture last recorded: what a paint draws. Kept while the window is hidden.
    const OverlayPicture& picture() const noexcept { return picture_; }

    // The layered alpha last applied, 0 before the first update.
    std::uint8_t alpha() const noexcept { return alpha_; }

  private:
    OverlayPicture picture_;
    std::uint8_t alpha_ = 0;
};

// Text for a direction index: the name ("FRONT" .. "FRONT LEFT", "OVERHEAD"), with "HIGH " in
// front when above is set and the index is a horizontal direction.
std::string overlayDirectionText(std::int32_t index, bool above);

}  // namespace sound
