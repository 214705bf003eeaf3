#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/radar/radar_overlay.h"

namespace sound {

// The overlay's drawing as a list of simple shapes in design units (a 252 × 170 canvas), so the
// Windows and the Linux window paint the same panel. A painter scales every coordinate and font
// size by its client width / 252 and draws the list in order. Colours are 0xRRGGBB.

// Font family of every overlay text.
inline constexpr std::string_view kOverlayFontFamily = "Segoe UI";

// Pixels per design unit for a window of this client width, for x and y alike.
inline double overlayPaintScale(std::int32_t clientWidth) noexcept {
    return static_cast<double>(clientWidth) / kOverlayDesignWidth;
}

// A filled rectangle; right and bottom are exclusive.
struct OverlayFill {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::uint32_t colour = 0;

    friend bool operator==(const OverlayFill&, const OverlayFill&) = default;
};

// A circle outline with a one-pixel solid pen and no fill.
struct OverlayRing {
    std::int32_t centreX = 0;
    std::int32_t centreY = 0;
    std::int32_t radius = 0;
    std::uint32_t colour = 0;

    friend bool operator==(const OverlayRing&, const OverlayRing&) = default;
};

// A filled ellipse without outline inside the box; right and bottom are exclusive.
struct OverlayDot {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::uint32_t colour = 0;

    friend bool operator==(const OverlayDot&, const OverlayDot&) = default;
};

// One line of text with its top-left corner at (x, y) on a transparent background.
struct OverlayText {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t size = 0;    // character height in design units (a negative font height in GDI)
    std::int32_t weight = 0;  // 400 regular, 600 semibold
    std::uint32_t colour = 0;
    std::string text;  // UTF-8

    friend bool operator==(const OverlayText&, const OverlayText&) = default;
};

using OverlayShape = std::variant<OverlayFill, OverlayRing, OverlayDot, OverlayText>;

// The panel for a picture: background and accent bar, game name and radar mode, the direction
// disc with its eight dots and labels, the overhead square, the dominant direction, the step or
// spectrum line, ten spectrum bars and the above/below boxes, back to front.
std::vector<OverlayShape> drawOverlay(const OverlayPicture& picture);

}  // namespace sound
