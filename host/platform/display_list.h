#pragma once

// The overlay's drawing as plain data: simple shapes in design units that each platform's window
// paints in order, scaled by its client width over the design width. Colours are 0xRRGGBB.

#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace sound {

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

using DisplayList = std::vector<OverlayShape>;

// A design coordinate or font size in pixels at `scale` pixels per design unit, rounded half away
// from zero. Every painter uses this one rule, so each edge lands on the same pixel everywhere.
inline std::int32_t scaleDesignUnits(std::int32_t units, double scale) noexcept {
    return static_cast<std::int32_t>(std::lround(units * scale));
}

}  // namespace sound
