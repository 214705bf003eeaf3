#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/platform/display_list.h"
#include "host/radar/radar_overlay.h"

namespace sound {

// The overlay's drawing as a list of simple shapes in design units (a 252 × 170 canvas), so the
// Windows and the Linux window paint the same panel. A painter scales every coordinate and font
// size by its client width / 252 and draws the list in order. Colours are 0xRRGGBB.

// Pixels per design unit for a window of this client width, for x and y alike.
inline double overlayPaintScale(std::int32_t clientWidth) noexcept {
    return static_cast<double>(clientWidth) / kOverlayDesignWidth;
}

// The panel for a picture: background and accent bar, game name and radar mode, the direction
// disc with its eight dots and labels, the overhead square, the dominant direction, the step or
// spectrum line, ten spectrum bars and the above/below boxes, back to front.
std::vector<OverlayShape> drawOverlay(const OverlayPicture& picture);

}  // namespace sound
