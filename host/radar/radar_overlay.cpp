#include "host/radar/radar_overlay.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sound {

namespace {

// Opacity limits of the overlay: below a quarter the panel is too faint to read.
constexpr double kMinOpacity = 0.25;
constexpr double kMaxOpacity = 1.0;
// Spectrum levels are dB in -72..0; bars grow half a design unit per dB above the floor.
constexpr double kSpectrumFloorDb = 72.0;
constexpr double kBarUnitsPerDb = 0.5;
// The window's rounded corners: the corner ellipse is a fourteenth of the window's width.
constexpr std::int32_t kCornerEllipseDivisor = 14;

// a × b / c rounded to nearest, halves away from zero (the window system's MulDiv rule).
std::int32_t mulDiv(std::int32_t a, std::int32_t b, std::int32_t c) noexcept {
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = c / 2;
    return static_cast<std::int32_t>(product >= 0 ? (product + half) / c : (product - half) / c);
}

// The part two rectangles share (empty when they share none).
ScreenRect intersection(const ScreenRect& a, const ScreenRect& b) noexcept {
    return ScreenRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
}

}  // namespace

std::int32_t clampOverlayCorner(std::int32_t corner) noexcept {
    return std::clamp(corner, 0, 3);
}

std::uint8_t overlayAlpha(double opacity) noexcept {
    if (!std::isfinite(opacity)) opacity = kOverlayDefaultOpacity;
    opacity = std::clamp(opacity, kMinOpacity, kMaxOpacity);
    return static_cast<std::uint8_t>(std::lround(opacity * 255.0));  // 255: fully opaque
}

std::int32_t scaleForDpi(std::int32_t designUnits, std::uint32_t dpi) noexcept {
    if (dpi == 0) dpi = kOverlayBaseDpi;
    return mulDiv(designUnits, static_cast<std::int32_t>(dpi),
                  static_cast<std::int32_t>(kOverlayBaseDpi));
}

std::optional<OverlayBounds> placeOverlay(const OverlayPlacementInput& input) noexcept {
    if (!input.client || !input.monitor) return std::nullopt;
    // Only the part of the client area on the game's own monitor can carry the panel.
    ScreenRect visible = intersection(*input.client, *input.monitor);
    if (input.screen) visible = intersection(visible, *input.screen);
    if (visible.empty()) return std::nullopt;

    OverlayBounds bounds;
    bounds.width = scaleForDpi(kOverlayDesignWidth, input.dpi);
    bounds.height = scaleForDpi(kOverlayDesignHeight, input.dpi);
    bounds.margin = scaleForDpi(kOverlayDesignMargin, input.dpi);
    if (visible.width() < bounds.width + 2 * bounds.margin ||
        visible.height() < bounds.height + 2 * bounds.margin) {
        return std::nullopt;
    }

    const std::int32_t corner = clampOverlayCorner(input.corner);
    const bool left = corner == 1 || corner == 3;
    const bool bottom = corner == 2 || corner == 3;
    bounds.x = left ? visible.left + bounds.margin : visible.right - bounds.margin - bounds.width;
    bounds.y =
        bottom ? visible.bottom - bounds.margin - bounds.height : visible.top + bounds.margin;
    return bounds;
}

std::array<std::int32_t, kBandCount> overlayBarHeights(const SpectrumResult& spectrum,
                                                       bool spectrumValid) noexcept {
    std::array<std::int32_t, kBandCount> heights;
    heights.fill(kOverlayMinBarHeight);
    if (!spectrumValid) return heights;
    for (std::size_t band = 0; band < kBandCount; ++band) {
        const double level = std::max(spectrum.left[band], spectrum.right[band]);
        // A level that is not a number would make the rounding undefined: draw the floor.
        if (!std::isfinite(level)) continue;
        const double units = std::round((level + kSpectrumFloorDb) * kBarUnitsPerDb);
        heights[band] =
            static_cast<std::int32_t>(std::clamp(units, static_cast<double>(kOverlayMinBarHeight),
                                                 static_cast<double>(kOverlayMaxBarHeight)));
    }
    return heights;
}

OverlayPicture makeOverlayPicture(std::string_view gameName, const RadarResult& result,
                                  const SpectrumResult& spectrum, bool spectrumValid) {
    OverlayPicture picture;
    picture.gameName = std::string(gameName);
    picture.barHeights = overlayBarHeights(spectrum, spectrumValid);
    picture.surround = result.surround;
    picture.height = result.height;
    picture.strongest = result.strongest;
    picture.strongestAbove = result.strongestAbove;
    picture.step = result.step;
    picture.stepAbove = result.stepAbove;
    picture.soundAbove =
        result.upperLevel >= kOverlaySoundAboveLevel || result.strongestAbove || result.stepAbove;
    picture.stepShown = result.confidence > 0.0f;
    return picture;
}

OverlayChanges RadarOverlayModel::apply(const OverlayBounds& bounds, double opacity,
                                        OverlayPicture picture, const OverlayWindowState& window) {
    OverlayChanges changes;
    const std::uint8_t alpha = overlayAlpha(opacity);
    if (alpha != alpha_) {
        changes.alpha = alpha;
        alpha_ = alpha;
    }

    const bool pictureChanged = picture != picture_;
    picture_ = std::move(picture);

    const bool resized =
        window.rect.width() != bounds.width || window.rect.height() != bounds.height;
    if (resized) {
        changes.shape = OverlayRegion{bounds.width + 1, bounds.height + 1,
                                      bounds.width / kCornerEllipseDivisor};
    }
    const bool moved = window.rect.left != bounds.x || window.rect.top != bounds.y;
    changes.place = !window.visible || resized || moved;
    changes.repaint = pictureChanged || !window.visible || resized;
    return changes;
}

std::string overlayDirectionText(std::int32_t index, bool above) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "FRONT",     "FRONT RIGHT", "RIGHT",      "REAR RIGHT", "REAR",
        "REAR LEFT", "LEFT",        "FRONT LEFT", "OVERHEAD"};
    if (index < direction::kFront || index > direction::kOverhead) return {};
    const std::string name(kNames[static_cast<std::size_t>(index)]);
    // Overhead is above by definition; only horizontal directions carry the prefix.
    return above && index != direction::kOverhead ? "HIGH " + name : name;
}

}  // namespace sound
